#pragma once

#include <juce_graphics/juce_graphics.h>

struct NVGcontext;

namespace juce
{
/** A picture that a GPU view draws with NanoVG: decoded once, uploaded as a texture once per drawn
    size. The owning view frees the texture in its glContextClosing (release). */
class GLImageTexture
{
public:
    /** [any thread] Decodes PNG (or any format JUCE reads) data through the image cache. */
    GLImageTexture (const void* imageData, size_t numBytes);

    /** [OpenGL thread] Draws the picture over the area; re-uploads when the rounded size changes. */
    void draw (NVGcontext* nvg, Rectangle<float> area, float alpha);

    /** [OpenGL thread] Deletes the texture, if any. */
    void release (NVGcontext* nvg);

    /** The NanoVG image id, -1 while there is no texture. */
    int getImageId() const noexcept { return imageId; }

private:
    Image source;
    int width = 0, height = 0;
    Image scaled;
    int imageId = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GLImageTexture)
};
} // namespace juce
