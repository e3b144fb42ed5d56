#pragma once

// How the video view turns the engine's pictures into pixels on screen, behind
// one small interface: the raster presenter below converts each picture where
// it is painted, straight into the window's backing store, which works
// everywhere (offscreen included); a GPU presenter could keep the planes
// (FrameRing::Reader::plane) and convert in a shader where hardware OpenGL
// exists.

#include "engine/frame_convert.h"
#include "engine/frame_sink.h"

#include <QRectF>
#include <QRegion>

#include <cstdint>

class QPainter;

namespace velmo {

class VideoPresenter : public PicturePreparer {
public:
    // On the GUI thread: paints `frame` (or black, when it is empty) over the
    // whole view, `deviceSize` device pixels at `ratio` device pixels per pixel.
    virtual void paint(QPainter& painter, const FrameRing::Reader& frame, QSize deviceSize,
                       qreal ratio) = 0;
};

class RasterPresenter final : public VideoPresenter {
public:
    // Only describes the picture (its size, aspect and colours): it is
    // converted when it is painted, at the size it then takes in the view.
    bool prepare(const FrameRing::Writable& picture, const PictureInfo& info) override;
    // Converts the planes into the painter's image where the painter draws
    // straight into an RGB image and the picture lies wholly inside what is being
    // repainted; otherwise converts into a picture of its own and draws that.
    void paint(QPainter& painter, const FrameRing::Reader& frame, QSize deviceSize,
               qreal ratio) override;

    // How many bands of rows were converted into a picture of its own (the
    // roundabout way); for tests.
    int indirectConversions() const { return indirectConversions_; }

private:
    bool convertInto(QPainter& painter, const FrameRing::Reader& frame, const QRectF& target,
                     QSize size);
    static QRegion rowsToPaint(QPainter& painter, const QRectF& target, int height);

    I420Converter converter_; // GUI thread only
    RgbPicture converted_;    // the roundabout way's picture, which one it is
    std::uint64_t convertedSequence_ = 0;
    QRegion convertedRows_; // and which of its rows hold it
    int indirectConversions_ = 0;
};

} // namespace velmo
