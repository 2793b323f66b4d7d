/*
 * Rescales the decoded picture to the drawn size, repacks its pixels for NanoVG and fills the area
 * with the resulting texture. The texture is kept between draws and replaced when the rounded size
 * changes. Both draw and release need the NanoVG context that owns the image id.
 */
#include "GLImageTexture.h"

#include <framework/processor/BinaryResources.h>

#include "nanovg.h"

namespace juce
{
GLImageTexture::GLImageTexture (const void* imageData, size_t numBytes)
    : source (cmn::getSharedImageFromMemory (imageData, numBytes))
{
}

void GLImageTexture::draw (NVGcontext* nvg, Rectangle<float> area, float alpha)
{
    if (nvg == nullptr)
        return;

    // Widths of 99.6 and 100.3 both round to 100, so moving between them uploads nothing.
    const auto w = roundToInt (area.getWidth()), h = roundToInt (area.getHeight());
    if (w != width || h != height)
    {
        width = w;
        height = h;
        scaled = (source.isValid() && w > 0 && h > 0)
                     ? source.rescaled (w, h, Graphics::mediumResamplingQuality).convertedToFormat (Image::ARGB)
                     : Image();
        if (! scaled.isValid())
            return;

        release (nvg);

        // Premultiplied BGRA in memory; NanoVG takes RGBA and must not multiply by alpha again.
        HeapBlock<uint8> rgba ((size_t) w * (size_t) h * 4);
        const Image::BitmapData pixels (scaled, Image::BitmapData::readOnly);
        auto* out = rgba.get();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                const auto& p = *reinterpret_cast<const PixelARGB*> (pixels.getPixelPointer (x, y));
                *out++ = p.getRed();
                *out++ = p.getGreen();
                *out++ = p.getBlue();
                *out++ = p.getAlpha();
            }

        const auto id = nvgCreateImageRGBA (nvg, w, h, NVG_IMAGE_PREMULTIPLIED, rgba.get());
        // The new size is already stored, so a failed upload is not retried on each frame: draws
        // at this size stop at the check below.
        imageId = id > 0 ? id : -1; // NanoVG reports failure as 0
    }

    if (imageId == -1)
        return;

    nvgBeginPath (nvg);
    nvgRect (nvg, area.getX(), area.getY(), area.getWidth(), area.getHeight());
    // The pattern spans the rounded size: in an area 100.4 wide it covers 100, and the last 0.4
    // takes the edge pixels.
    nvgFillPaint (nvg, nvgImagePattern (nvg, area.getX(), area.getY(), (float) w, (float) h, 0.0f, imageId, alpha));
    nvgFill (nvg);
}

void GLImageTexture::release (NVGcontext* nvg)
{
    if (imageId != -1 && nvg != nullptr)
        nvgDeleteImage (nvg, imageId);
    imageId = -1;
}
} // namespace juce
