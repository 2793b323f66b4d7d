#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstddef>

namespace cmn
{
/** Decodes PNG data into the picture JUCE's own PNG reader makes of it, pixel for pixel (ARGB with its
    colours premultiplied when the file has alpha or a transparent colour, else RGB), with half the work:
    the rows go straight into the picture and are premultiplied while they are still in the cache, where
    JUCE decodes into a second buffer of the picture's size and converts it pixel by pixel. The editor's
    knob strips are tens of megabytes, and decoding them is most of what opening the first editor waits for.
    A null image when the data is not a complete, well-formed PNG. Touches nothing shared. [any thread] */
juce::Image decodePngImage (const void* data, size_t size);

/** Whether the data starts with the eight bytes every PNG file starts with. */
bool hasPngSignature (const void* data, size_t size) noexcept;
} // namespace cmn
