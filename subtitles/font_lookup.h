#pragma once

#include <QColor>
#include <QFont>
#include <QJsonValue>
#include <QString>
#include <QStringList>

namespace velmo {

// Gives `font` a size of `pixels` logical pixels, fractions kept. The player's
// sizes are points of a 1x screen, that is logical pixels, while a Qt point is
// 1/72 inch and comes out a third larger on a 96-dpi screen; QFont takes a
// pixel size only as a whole number, so the size is set as the point size that
// Qt turns back into these pixels at the screen's logical resolution.
void setLogicalPixelSize(QFont& font, double pixels);

// The logical size in pixels `font` is drawn at on the screen (see above).
double logicalPixelSize(const QFont& font);

// The subtitle fonts offered to the user; the first seven are the Persian
// fallbacks, in order.
const QStringList& fontChoices();

// The font for a subtitle font name, looked up in this order: a face whose
// PostScript or full name is `name`, the regular face of the family `name`,
// for the common Latin names of fontChoices() the face fontconfig substitutes
// for them, the first Persian fallback that is available (one equal to `name`
// skipped), the system font. The empty name gives the system font. Names compare without
// regard to letter case, as the style panel's font list does. Never fails.
//
// A size that is not above 0 cannot be held as a point size; the font then
// carries a pixel size instead, so that pointSizeF() is -1 and the overlay
// draws nothing with it rather than text at the default size.
QFont ResolveFont(const QString& name, double pointSize);

// The PostScript (name ID 6) and full (name ID 4) names an sfnt "name" table
// holds, in the order of its records. Malformed or truncated tables yield what
// could be read safely.
QStringList sfntFaceNames(const QByteArray& nameTable);

} // namespace velmo
