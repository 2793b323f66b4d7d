#pragma once

#include <juce_graphics/juce_graphics.h>

namespace cmn
{
/** Pictures that editor parts draw at sizes of their own, carried in the program's data apart from the
    numbered resource table. */
enum class EditorImage
{
    faderBar = 1,    // 540 x 14, the level faders' bar
    faderThumb = 2,  // 63 x 74, the level faders' thumb
    statusThumb = 3, // 63 x 74, the status-bar slider's thumb
};

/** The stored PNG bytes (valid for the life of the process), or null; size gets their count. */
const void* getEditorImageData (EditorImage image, size_t& size);

/** The decoded picture, cached; a null image when it is missing or cannot be decoded. */
juce::Image loadEditorImage (EditorImage image);
} // namespace cmn
