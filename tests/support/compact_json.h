#pragma once

// Whether a line the player wrote is compact JSON text: no white space outside
// strings and no line end anywhere. Header-only, for the end-to-end programs and
// the fuzz targets alike.

#include <QByteArray>

namespace velmo::test {

inline bool isCompactJson(const QByteArray& line) {
    bool inString = false;
    bool escaped = false;
    for (const char c : line) {
        if (inString) {
            if (c == '\n' || c == '\r')
                return false;
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            return false;
        }
    }
    return !inString;
}

} // namespace velmo::test
