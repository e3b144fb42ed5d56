/*
 * Paints the slider from a pixmap kept between paints and asks the style to draw again only when
 * the option built by option() differs from the last one drawn (sameLook compares it field by
 * field) or the device pixel ratio changed. With jumping on, a left press off the knob first sets
 * the value under the pointer and only then reaches QSlider.
 */
#include "ui/cached_slider.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

namespace velmo {

namespace {

// Everything in the option that the style's slider drawing reads.
bool sameLook(const QStyleOptionSlider& a, const QStyleOptionSlider& b) {
    // A field left out of this comparison would let a change to it keep showing the old pixmap:
    // rect covers a resize, state covers hover and press, the values cover every move.
    return a.rect == b.rect && a.state == b.state && a.direction == b.direction &&
           a.palette == b.palette && a.minimum == b.minimum && a.maximum == b.maximum &&
           a.sliderPosition == b.sliderPosition && a.sliderValue == b.sliderValue &&
           a.upsideDown == b.upsideDown && a.orientation == b.orientation &&
           a.tickPosition == b.tickPosition && a.tickInterval == b.tickInterval &&
           a.pageStep == b.pageStep && a.singleStep == b.singleStep &&
           a.subControls == b.subControls && a.activeSubControls == b.activeSubControls;
}

} // namespace

CachedSlider::CachedSlider(Qt::Orientation orientation, QWidget* parent)
    : QSlider(orientation, parent) {}

QStyleOptionSlider CachedSlider::option() const {
    // As QSlider::paintEvent sets it up.
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    // The same subControls are compared in sameLook, so turning tick marks on or off forces a new
    // drawing.
    opt.subControls = QStyle::SC_SliderGroove | QStyle::SC_SliderHandle;
    if (tickPosition() != NoTicks)
        opt.subControls |= QStyle::SC_SliderTickmarks;
    return opt;
}

void CachedSlider::paintEvent(QPaintEvent*) {
    const QStyleOptionSlider opt = option();
    const qreal dpr = devicePixelRatioF();
    // A null cache means the first paint. The pixmap is sized in device pixels and tagged with the
    // ratio: a 100x20 slider at ratio 1.5 gets 150x30 pixels, drawn back at 100x20 logical.
    if (cache_.isNull() || cachedDpr_ != dpr || !sameLook(opt, cachedOption_)) {
        cache_ = QPixmap((QSizeF(size()) * dpr).toSize());
        cache_.setDevicePixelRatio(dpr);
        // Cleared to transparent so the translucent bar behind shows around the groove and knob.
        cache_.fill(Qt::transparent);
        QPainter painter(&cache_);
        style()->drawComplexControl(QStyle::CC_Slider, &opt, &painter, this);
        cachedOption_ = opt;
        cachedDpr_ = dpr;
        ++drawings_;
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, cache_);
}

void CachedSlider::mousePressEvent(QMouseEvent* event) {
    if (jumpsToClick_ && event->button() == Qt::LeftButton) {
        QStyleOptionSlider opt = option();
        const QRect handle =
            style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this);
        const QPoint pos = event->position().toPoint();
        if (!handle.contains(pos)) {
            // The knob's centre goes under the pointer (mirrored in a
            // right-to-left layout); the press below then grabs it.
            const QRect groove =
                style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, this);
            const bool horizontal = orientation() == Qt::Horizontal;
            const int length = horizontal ? handle.width() : handle.height();
            const int start = horizontal ? groove.x() : groove.y();
            // end is the last position the knob's leading edge can take, so the span end - start
            // is the groove minus the knob: groove x 0..99 and a knob 10 wide give start 0 and end
            // 90. A click at x 50 gives pixel 45, half the span, so value 50 in a 0 to 100 range.
            const int end = (horizontal ? groove.right() : groove.bottom()) - length + 1;
            const int pixel = (horizontal ? pos.x() : pos.y()) - length / 2;
            setValue(QStyle::sliderValueFromPosition(minimum(), maximum(), pixel - start,
                                                     end - start, opt.upsideDown));
        }
    }
    // Presses on the knob and presses with other buttons reach the base class unchanged.
    QSlider::mousePressEvent(event);
}

} // namespace velmo
