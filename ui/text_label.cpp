#include "ui/text_label.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace velmo {

namespace {

const QChar kEllipsis(0x2026);

QString trimmedEnd(QString s) {
    while (!s.isEmpty() && (s.back().isSpace() || s.back() == QChar::LineSeparator))
        s.chop(1);
    return s;
}

// The last line when more text follows it: as much of the rest as fits, then
// the ellipsis.
QString elideTail(const QString& lineText, const QString& rest, const QFont& font, double width) {
    const QFontMetricsF metrics(font);
    QString joined = rest;
    joined.replace(QChar::LineSeparator, QLatin1Char(' '));
    const QString elided = metrics.elidedText(joined, Qt::ElideRight, width);
    if (elided != joined)
        return elided;
    // It all fits once the line breaks are gone: the break still hides text.
    return metrics.elidedText(trimmedEnd(lineText) + kEllipsis, Qt::ElideRight, width);
}

} // namespace

TextBlock textBlock(const QStringList& lines, const QFontMetricsF& metrics, double height,
                    Qt::Alignment alignment) {
    TextBlock block;
    if (lines.isEmpty())
        return block;
    const auto n = double(lines.size());
    // The font's own line, unless the lines would not fit the frame that way:
    // then they share its height.
    block.lineStep = std::min(metrics.lineSpacing(), height / n);
    // The ink the lines reach above and below their baselines.
    double above = 0;
    double below = 0;
    for (const QString& line : lines) {
        const QRectF ink = metrics.tightBoundingRect(line);
        if (ink.isEmpty())
            continue;
        above = std::max(above, -ink.top());
        below = std::max(below, ink.bottom());
    }
    if (above + below <= 0) {
        above = metrics.ascent();
        below = metrics.descent();
    }
    // Lines whose ink would still run past the frame come closer, down to
    // 0.6 of the font's line: a tall letter may then meet a deep one of the
    // line above, where the frame's edge would cut both.
    constexpr double kInkMargin = 1;
    if (n > 1 && above + (n - 1) * block.lineStep + below > height - 2 * kInkMargin)
        block.lineStep = std::max((height - 2 * kInkMargin - above - below) / (n - 1),
                                  0.6 * metrics.lineSpacing());
    const double inkHeight = above + (n - 1) * block.lineStep + below;
    double top = 0;
    if (alignment & Qt::AlignVCenter)
        top = (height - inkHeight) / 2;
    else if (alignment & Qt::AlignBottom)
        top = height - inkHeight;
    block.firstBaseline = top + above;
    return block;
}

QStringList labelLines(const QString& text, const QFont& font, double width, int maxLines) {
    QStringList lines;
    if (text.isEmpty() || maxLines < 1)
        return lines;
    QString laid = text;
    laid.replace(QStringLiteral("\r\n"), QString(QChar::LineSeparator));
    laid.replace(QLatin1Char('\n'), QChar::LineSeparator);
    laid.replace(QLatin1Char('\r'), QChar::LineSeparator);
    QTextLayout layout(laid, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(std::max(0.0, width));
        const QString lineText = laid.mid(line.textStart(), line.textLength());
        const bool more = line.textStart() + line.textLength() < laid.size();
        if (int(lines.size()) == maxLines - 1 && more) {
            lines << elideTail(lineText, laid.mid(line.textStart()), font, width);
            break;
        }
        lines << trimmedEnd(lineText);
    }
    layout.endLayout();
    return lines;
}

TextLabel::TextLabel(const QString& text, QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setText(text);
}

void TextLabel::setMaxLines(int lines) {
    maxLines_ = std::max(1, lines);
    update();
}

void TextLabel::setElides(bool elides) {
    elides_ = elides;
    update();
}

void TextLabel::setBackground(const QColor& color, double radius) {
    background_ = color;
    radius_ = radius;
    update();
}

QStringList TextLabel::shownLines() const {
    const double width = contentsRect().width();
    if (laidWidth_ != width || laidMaxLines_ != maxLines_ || laidElides_ != elides_ ||
        laidText_ != text() || laidFont_ != font()) {
        laidText_ = text();
        laidFont_ = font();
        laidWidth_ = width;
        laidMaxLines_ = maxLines_;
        laidElides_ = elides_;
        if (!elides_ && maxLines_ == 1)
            laidLines_ = laidText_.isEmpty() ? QStringList() : QStringList{laidText_};
        else
            laidLines_ = labelLines(laidText_, laidFont_, width, maxLines_);
    }
    return laidLines_;
}

void TextLabel::paintEvent(QPaintEvent*) {
    // Drawn once into a pixmap and then copied: over playing video the bars
    // repaint with every frame, and shaping the text each time is the cost.
    const qreal dpr = devicePixelRatioF();
    const QStringList lines = shownLines();
    const QColor color = palette().color(QPalette::WindowText);
    if (rendered_.isNull() || renderedDpr_ != dpr || renderedSize_ != size() ||
        renderedLines_ != lines || renderedFont_ != font() || renderedColor_ != color ||
        renderedBackground_ != background_ || renderedRadius_ != radius_ ||
        renderedAlignment_ != alignment()) {
        renderedDpr_ = dpr;
        renderedSize_ = size();
        renderedLines_ = lines;
        renderedFont_ = font();
        renderedColor_ = color;
        renderedBackground_ = background_;
        renderedRadius_ = radius_;
        renderedAlignment_ = alignment();
        rendered_ = QPixmap((QSizeF(size()) * dpr).toSize());
        rendered_.setDevicePixelRatio(dpr);
        rendered_.fill(Qt::transparent);
        QPainter painter(&rendered_);
        renderInto(painter, lines, color);
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, rendered_);
}

void TextLabel::renderInto(QPainter& painter, const QStringList& lines, const QColor& color) const {
    if (background_.alpha() > 0) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(background_);
        painter.drawRoundedRect(QRectF(rect()), radius_, radius_);
    }
    if (lines.isEmpty())
        return;
    const QRectF box = contentsRect();
    const QFontMetricsF metrics(font(), this);
    const TextBlock block = textBlock(lines, metrics, box.height(), alignment());
    const int horizontal = int(alignment() & (Qt::AlignHorizontal_Mask)) | Qt::AlignAbsolute;
    painter.setFont(font());
    painter.setPen(color);
    double baseline = box.top() + block.firstBaseline;
    for (const QString& line : lines) {
        // Each line in its own reading direction, so that a Persian line starts
        // at its right end and a mixed one orders its words as it should.
        painter.setLayoutDirection(line.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
        const double top = baseline - metrics.ascent();
        painter.drawText(QRectF(box.left(), top, box.width(), metrics.height()),
                         horizontal | Qt::AlignTop | Qt::TextSingleLine, line);
        baseline += block.lineStep;
    }
}

} // namespace velmo
