#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace orvix::test
{
/** One PNG chunk as the strip reader sees it: length, type, data and a CRC. */
void appendPngChunk (juce::MemoryOutputStream& out, const char* type, const void* data, size_t size);

/** The image as PNG with "frame_w=" / "frame_h=" text chunks (when above 0) before the first IDAT, or after it. */
juce::MemoryBlock encodeStripPng (const juce::Image& image, int frameWidth, int frameHeight, bool chunksAfterImageData = false);

/** A vertical strip whose frame i is filled with stripFrameColour (i). */
juce::Image makeColourCodedStrip (int frameWidth, int frameHeight, int numFrames);
juce::Colour stripFrameColour (int frame);
} // namespace orvix::test
