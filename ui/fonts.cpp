/*
 * Finds and registers the bundled fonts and picks the fonts of the window's texts and time labels.
 * uiFont switches to Vazirmatn only once that family is known to the font database, so
 * registerFontsIn must have run first for it to take effect. clockFont starts from uiFont and
 * tries fallback families with hasEqualDigits until one has digits of a single width.
 */
#include "ui/fonts.h"

#include "subtitles/font_lookup.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>

namespace velmo {

QString fontsFolder() {
    const QDir exe(QCoreApplication::applicationDirPath());
    // The build-tree folder is tried first and wins when both exist; the second path is relative
    // to the executable's own folder.
    for (const QString& candidate : {exe.filePath(QStringLiteral("Fonts")),
                                     exe.filePath(QStringLiteral("../share/velmo-player/Fonts"))}) {
        if (QFileInfo(candidate).isDir())
            return QDir::cleanPath(candidate);
    }
    return {};
}

QStringList registerFontsIn(const QString& folder) {
    QStringList families;
    if (folder.isEmpty())
        return families;
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Readable);
    for (const QFileInfo& entry : entries) {
        const QString suffix = entry.suffix().toLower();
        if (suffix != QLatin1String("ttf") && suffix != QLatin1String("otf"))
            continue;
        const int id = QFontDatabase::addApplicationFont(entry.absoluteFilePath());
        if (id >= 0)
            families << QFontDatabase::applicationFontFamilies(id);
    }
    // Several files of one family (regular, bold) may each report the same family name; it is kept
    // once.
    families.removeDuplicates();
    return families;
}

QFont uiFont(double size, QFont::Weight weight) {
    QFont font = QGuiApplication::font();
    if (QFontDatabase::hasFamily(QStringLiteral("Vazirmatn")))
        font.setFamilies({QStringLiteral("Vazirmatn")});
    setLogicalPixelSize(font, size);
    font.setWeight(weight);
    return font;
}

bool hasEqualDigits(const QFont& font) {
    const QFontMetricsF metrics(font);
    const double zero = metrics.horizontalAdvance(QLatin1Char('0'));
    for (char digit = '1'; digit <= '9'; ++digit)
        if (metrics.horizontalAdvance(QLatin1Char(digit)) != zero)
            return false;
    // Digits that all advance by zero do not count as equal.
    return zero > 0;
}

QFont clockFont(double size, QFont::Weight weight) {
    QFont font = uiFont(size, weight);
    if (hasEqualDigits(font))
        return font;
    for (const char* family : {"DejaVu Sans", "Noto Sans", "Liberation Sans", "Nimbus Sans"}) {
        if (!QFontDatabase::hasFamily(QLatin1String(family)))
            continue;
        font.setFamilies({QLatin1String(family)});
        // Only the family changes here; the size and weight set by uiFont carry over.
        if (hasEqualDigits(font))
            return font;
    }
    // The system's fixed font replaces the whole font, so size and weight are set again.
    font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    setLogicalPixelSize(font, size);
    font.setWeight(weight);
    return font;
}

} // namespace velmo
