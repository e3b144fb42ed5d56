#include "engine/frame_convert.h"

#include <libyuv/scale.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>

namespace velmo {

FitRect fitPicture(int viewWidth, int viewHeight, double aspect) {
    if (viewWidth <= 0 || viewHeight <= 0)
        return {};
    if (!(aspect > 0) || !std::isfinite(aspect))
        return {0, 0, viewWidth, viewHeight};
    int width = viewWidth;
    int height = viewHeight;
    if (double(viewWidth) / viewHeight > aspect)
        width = std::clamp(static_cast<int>(std::lround(viewHeight * aspect)), 1, viewWidth);
    else
        height = std::clamp(static_cast<int>(std::lround(viewWidth / aspect)), 1, viewHeight);
    return {(viewWidth - width) / 2, (viewHeight - height) / 2, width, height};
}

double displayAspect(unsigned width, unsigned height, unsigned sarNum, unsigned sarDen) {
    if (width == 0 || height == 0)
        return 0;
    double aspect = double(width) / height;
    if (sarNum > 0 && sarDen > 0)
        aspect = aspect * sarNum / sarDen;
    return aspect;
}

ColourMatrix matrixForHeight(unsigned visibleHeight) {
    return visibleHeight > 576 ? ColourMatrix::Bt709 : ColourMatrix::Bt601;
}

I420Converter::~I420Converter() {
    sws_freeContext(context_);
}

bool I420Converter::convert(const std::uint8_t* const planes[3], const unsigned pitches[3],
                            int sourceWidth, int sourceHeight, ColourMatrix matrix, int width,
                            int height, std::uint8_t* out, int outStride, int top, int bottom) {
    if (sourceWidth <= 0 || sourceHeight <= 0 || width <= 0 || height <= 0 || out == nullptr)
        return false;
    // Whole chroma rows: the converter takes slices that start on an even row.
    top = std::clamp(top, 0, height) / 2 * 2;
    bottom = bottom < 0 ? height : std::min(height, (std::max(bottom, top) + 1) / 2 * 2);
    if (bottom <= top)
        return true;
    const std::uint8_t* y = planes[0];
    const std::uint8_t* u = planes[1];
    const std::uint8_t* v = planes[2];
    int strides[3] = {int(pitches[0]), int(pitches[1]), int(pitches[2])};
    if (width != sourceWidth || height != sourceHeight) {
        // Scaling the planes first touches a quarter of the bytes an RGB scale
        // would, and the scaler never reads past the visible size it is given.
        // Rows padded, as the engine's are: the converter reads whole groups of
        // pixels.
        const int lumaPitch = (width + 63) / 64 * 64;
        const int chromaPitch = ((width + 1) / 2 + 31) / 32 * 32;
        const int chromaHeight = (height + 1) / 2;
        const std::size_t lumaBytes = std::size_t(lumaPitch) * height;
        const std::size_t chromaBytes = std::size_t(chromaPitch) * chromaHeight;
        scaled_.resize(lumaBytes + 2 * chromaBytes);
        std::uint8_t* sy = scaled_.data();
        std::uint8_t* su = sy + lumaBytes;
        std::uint8_t* sv = su + chromaBytes;
        if (libyuv::I420Scale(y, strides[0], u, strides[1], v, strides[2], sourceWidth,
                              sourceHeight, sy, lumaPitch, su, chromaPitch, sv, chromaPitch, width,
                              height, libyuv::kFilterBilinear) != 0)
            return false;
        y = sy;
        u = su;
        v = sv;
        strides[0] = lumaPitch;
        strides[1] = strides[2] = chromaPitch;
    }
    if (context_ == nullptr || width != width_ || height != height_ || matrix != matrix_) {
        // A fresh context each time something changes: sws_getCachedContext may
        // hand back a new context at the old address, which would hide that its
        // colour details were reset to the defaults.
        sws_freeContext(context_);
        context_ = sws_getContext(width, height, AV_PIX_FMT_YUV420P, width, height,
                                  AV_PIX_FMT_RGB32, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (context_ == nullptr)
            return false;
        const int space = matrix == ColourMatrix::Bt709 ? SWS_CS_ITU709 : SWS_CS_ITU601;
        // Limited-range YUV in, full-range RGB out; brightness, contrast and
        // saturation left neutral (16.16 fixed point).
        sws_setColorspaceDetails(context_, sws_getCoefficients(space), 0,
                                 sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
        width_ = width;
        height_ = height;
        matrix_ = matrix;
    }
    // The slice's own rows in, the whole picture's first row out: the converter
    // writes the slice's rows where they belong.
    const std::uint8_t* const source[3] = {y + std::size_t(top) * strides[0],
                                           u + std::size_t(top / 2) * strides[1],
                                           v + std::size_t(top / 2) * strides[2]};
    std::uint8_t* const destination[4] = {out, nullptr, nullptr, nullptr};
    const int destinationStrides[4] = {outStride, 0, 0, 0};
    return sws_scale(context_, source, strides, top, bottom - top, destination,
                     destinationStrides) == bottom - top;
}

bool I420Converter::convert(const std::uint8_t* const planes[3], const unsigned pitches[3],
                            int sourceWidth, int sourceHeight, ColourMatrix matrix, int width,
                            int height, RgbPicture* out) {
    if (width <= 0 || height <= 0)
        return false;
    const int stride = (width * 4 + int(AlignedBuffer::kAlignment) - 1) /
                       int(AlignedBuffer::kAlignment) * int(AlignedBuffer::kAlignment);
    out->pixels.resize(std::size_t(stride) * height);
    out->width = width;
    out->height = height;
    out->stride = stride;
    return convert(planes, pitches, sourceWidth, sourceHeight, matrix, width, height,
                   out->pixels.data(), stride);
}

} // namespace velmo
