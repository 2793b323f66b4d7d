#pragma once

#include <juce_graphics/juce_graphics.h>

namespace cmn
{
/** Blends a row of premultiplied pixels over another, each as juce::PixelARGB::blend does it and to the same
    values: dest = src + dest x (256 - source alpha) / 256 per component, at most 255. Four pixels at a time
    where the processor has SSE2, and four clear ones in a row left as they are: a picture of components over
    a frame is mostly clear or thin, partly covered lines. */
void blendRowOver (juce::PixelARGB* dest, const juce::PixelARGB* src, int numPixels) noexcept;
} // namespace cmn
