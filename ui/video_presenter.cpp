#include "ui/video_presenter.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace velmo {

bool RasterPresenter::prepare(const FrameRing::Writable& picture, const PictureInfo& info) {
    RgbPicture* out = picture.output;
    out->pixels.resize(0);
    out->width = info.width;
    out->height = info.height;
    out->stride = 0;
    out->viewWidth = info.viewWidth;
    out->viewHeight = info.viewHeight;
    out->aspect = info.aspect;
    out->matrix = info.matrix;
    return info.width > 0 && info.height > 0;
}

// Writes the picture straight into the image the painter draws on, when that is
// the same as drawing it there: a raster painter on an RGB image of its own,
// no transformation beyond a move and the device pixel ratio, and the target
// wholly inside what may be painted (a partial repaint must leave the pixels
// around it, and the widgets drawn over them, alone).
bool RasterPresenter::convertInto(QPainter& painter, const FrameRing::Reader& frame,
                                  const QRectF& target, QSize size) {
    QPaintEngine* engine = painter.paintEngine();
    if (engine == nullptr || engine->type() != QPaintEngine::Raster)
        return false;
    QPaintDevice* device = engine->paintDevice();
    if (device == nullptr || device->devType() != QInternal::Image)
        return false;
    auto* image = static_cast<QImage*>(device);
    switch (image->format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        break;
    default:
        return false;
    }
    // Already detached by the painter; never detach it from under the painter.
    if (!image->isDetached())
        return false;
    const QTransform& transform = painter.deviceTransform();
    if (transform.type() > QTransform::TxScale)
        return false;
    const QRectF mapped = transform.mapRect(target);
    const QRect rect(static_cast<int>(std::lround(mapped.x())),
                     static_cast<int>(std::lround(mapped.y())), size.width(), size.height());
    if (std::abs(mapped.x() - rect.x()) > 0.01 || std::abs(mapped.y() - rect.y()) > 0.01 ||
        std::abs(mapped.width() - rect.width()) > 0.01 ||
        std::abs(mapped.height() - rect.height()) > 0.01)
        return false;
    if (!image->rect().contains(rect))
        return false;
    const QRegion system = engine->systemClip();
    if (!system.isEmpty() && !(QRegion(rect) - system).isEmpty())
        return false;
    if (painter.hasClipping() &&
        !(QRegion(target.toAlignedRect()) - painter.clipRegion()).isEmpty())
        return false;
    // libswscale's SIMD conversion writes whole groups of 8 pixels, up to 7 past
    // the width: they must lie inside the row, and what they overwrite is put
    // back.
    const int written = (rect.width() + 7) / 8 * 8;
    if (rect.x() + written > image->width())
        return false;
    const int spill = written - rect.width();
    const qsizetype stride = image->bytesPerLine();
    std::uint8_t* out = image->bits() + rect.y() * stride + qsizetype(rect.x()) * 4;
    std::vector<std::uint32_t> kept(std::size_t(spill) * rect.height());
    for (int row = 0; row < rect.height() && spill > 0; ++row)
        std::memcpy(kept.data() + std::size_t(row) * spill,
                    out + row * stride + qsizetype(rect.width()) * 4, std::size_t(spill) * 4);
    const RgbPicture& picture = frame.picture();
    const std::uint8_t* planes[3] = {frame.plane(0), frame.plane(1), frame.plane(2)};
    const bool converted =
        converter_.convert(planes, frame.layout().pitches, picture.width, picture.height,
                           picture.matrix, rect.width(), rect.height(), out, int(stride));
    for (int row = 0; row < rect.height() && spill > 0; ++row)
        std::memcpy(out + row * stride + qsizetype(rect.width()) * 4,
                    kept.data() + std::size_t(row) * spill, std::size_t(spill) * 4);
    return converted;
}

// The rows of the picture (0 at its top, as QRect(0, row, 1, rows)) that this
// paint may change: what the painter's clip and the paint engine's system clip
// leave of it.
QRegion RasterPresenter::rowsToPaint(QPainter& painter, const QRectF& target, int height) {
    const QTransform& transform = painter.deviceTransform();
    const QRect device = transform.mapRect(target).toAlignedRect();
    QRegion area(device);
    const QRegion system = painter.paintEngine()->systemClip();
    if (!system.isEmpty())
        area &= system;
    if (painter.hasClipping())
        area &= transform.map(painter.clipRegion());
    QRegion rows;
    for (const QRect& r : area) {
        const int top = std::clamp(r.top() - device.top(), 0, height);
        const int bottom = std::clamp(r.bottom() + 1 - device.top(), 0, height);
        if (bottom > top)
            rows |= QRect(0, top, 1, bottom - top);
    }
    return rows;
}

void RasterPresenter::paint(QPainter& painter, const FrameRing::Reader& frame, QSize deviceSize,
                            qreal ratio) {
    const QRectF all(0, 0, deviceSize.width() / ratio, deviceSize.height() / ratio);
    if (!frame) {
        painter.fillRect(all, Qt::black);
        return;
    }
    const RgbPicture& picture = frame.picture();
    const FitRect fit = fitPicture(deviceSize.width(), deviceSize.height(), picture.aspect);
    const QRectF target(fit.x / ratio, fit.y / ratio, fit.width / ratio, fit.height / ratio);
    // Black only around the picture, not under it.
    painter.fillRect(QRectF(0, 0, all.width(), target.top()), Qt::black);
    painter.fillRect(QRectF(0, target.bottom(), all.width(), all.height() - target.bottom()),
                     Qt::black);
    painter.fillRect(QRectF(0, target.top(), target.left(), target.height()), Qt::black);
    painter.fillRect(
        QRectF(target.right(), target.top(), all.width() - target.right(), target.height()),
        Qt::black);
    if (fit.width <= 0 || fit.height <= 0)
        return;

    if (!picture.pixels.data()) {
        if (convertInto(painter, frame, target, QSize(fit.width, fit.height)))
            return;
        // The roundabout way: only the rows being repainted are converted (the
        // bars going leave two bands to repaint), once per picture and size
        // however many partial repaints show them.
        if (convertedSequence_ != frame.sequence() || converted_.width != fit.width ||
            converted_.height != fit.height) {
            const int stride = (fit.width * 4 + int(AlignedBuffer::kAlignment) - 1) /
                               int(AlignedBuffer::kAlignment) * int(AlignedBuffer::kAlignment);
            converted_.pixels.resize(std::size_t(stride) * fit.height);
            converted_.width = fit.width;
            converted_.height = fit.height;
            converted_.stride = stride;
            convertedSequence_ = frame.sequence();
            convertedRows_ = QRegion();
        }
        const QRegion missing = rowsToPaint(painter, target, fit.height) - convertedRows_;
        const std::uint8_t* planes[3] = {frame.plane(0), frame.plane(1), frame.plane(2)};
        for (const QRect& rows : missing) {
            if (!converter_.convert(planes, frame.layout().pitches, picture.width, picture.height,
                                    picture.matrix, fit.width, fit.height, converted_.pixels.data(),
                                    converted_.stride, rows.top(), rows.bottom() + 1)) {
                convertedSequence_ = 0;
                painter.fillRect(target, Qt::black);
                return;
            }
            ++indirectConversions_;
        }
        convertedRows_ |= missing;
    }
    const RgbPicture& rgb = picture.pixels.data() ? picture : converted_;
    QImage image(rgb.pixels.data(), rgb.width, rgb.height, rgb.stride, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    if (rgb.width == fit.width && rgb.height == fit.height) {
        // Made for this size: a plain copy.
        painter.drawImage(target.topLeft(), image);
    } else {
        // Made for an earlier size: scaled until a picture of this size arrives.
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, image);
    }
}

} // namespace velmo
