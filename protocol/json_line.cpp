/*
 * Builds a JSON object as text by appending "key":value pairs to body_, opening the brace at the
 * first key and closing it in text(). Strings and arbitrary JSON values are escaped by Qt's
 * writer; numbers are written with std::to_chars. A value with no JSON text sets failed_, which
 * makes text() empty for good.
 */
#include "protocol/json_line.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <charconv>
#include <cmath>

namespace velmo {

namespace {

// to_chars without a format gives the shortest text that reads back exactly, e.g. 0.55f becomes
// "0.55".
template <typename T> QByteArray shortest(T value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return QByteArray(buffer, result.ptr - buffer);
}

// Qt's JSON writer does the string escaping; a one-element array is the
// smallest document that holds a bare string.
QByteArray quoted(const QJsonValue& value) {
    // For the string a"b the document is ["a\"b"]; mid drops the first and last character, the
    // brackets.
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

} // namespace

QByteArray shortestNumber(double value) {
    return shortest(value);
}

QByteArray shortestNumber(float value) {
    return shortest(value);
}

void JsonLine::key(const char* key) {
    // The first key opens the object and each later one adds a comma, so no comma ever trails.
    body_.append(body_.isEmpty() ? "{" : ",");
    body_.append(quoted(QString::fromUtf8(key)));
    body_.append(':');
}

JsonLine& JsonLine::add(const char* name, const QString& value) {
    key(name);
    body_.append(quoted(value));
    return *this;
}

JsonLine& JsonLine::add(const char* name, const QStringList& values) {
    QList<QByteArray> items;
    for (const QString& value : values)
        items.append(quoted(value));
    return addJson(name, jsonArray(items));
}

JsonLine& JsonLine::add(const char* name, const QJsonValue& value) {
    // A double that is not finite has no JSON number, so the line fails instead.
    if (value.isDouble() && !std::isfinite(value.toDouble()))
        failed_ = true;
    return addJson(name, quoted(value));
}

JsonLine& JsonLine::addJson(const char* name, const QByteArray& json) {
    key(name);
    // An empty part, such as a jsonArray that met a failed item, fails the line.
    if (json.isEmpty())
        failed_ = true;
    body_.append(json);
    return *this;
}

QByteArray jsonArray(const QList<QByteArray>& values) {
    QByteArray array = "[";
    for (const QByteArray& value : values) {
        // One failed item empties the whole array; no items at all gives "[]".
        if (value.isEmpty())
            return {};
        if (array.size() > 1)
            array.append(',');
        array.append(value);
    }
    return array + "]";
}

JsonLine& JsonLine::add(const char* name, bool value) {
    key(name);
    body_.append(value ? "true" : "false");
    return *this;
}

template <typename Number> JsonLine& JsonLine::addNumber(const char* name, Number value) {
    key(name);
    if (!std::isfinite(value))
        failed_ = true; // JSON has no text for it
    else
        body_.append(shortestNumber(value));
    return *this;
}

JsonLine& JsonLine::add(const char* name, double value) {
    return addNumber(name, value);
}

JsonLine& JsonLine::add(const char* name, float value) {
    return addNumber(name, value);
}

QByteArray JsonLine::text() const {
    // A line with no key at all also gives empty text, as does any line once failed_ is set.
    if (failed_ || body_.isEmpty())
        return {};
    return body_ + "}";
}

} // namespace velmo
