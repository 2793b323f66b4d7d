#pragma once

#include "NanoVGFontFaces.h"

#include <juce_opengl/juce_opengl.h>

#include <map>
#include <vector>

struct NVGcontext;

namespace juce
{
/** JUCE's low-level drawing context on NanoVG: owns the NanoVG context of one live OpenGL context,
    brackets each GPU frame and lets the render manager save, clip and transform per view.
    Everything here runs on the OpenGL thread with the context current. */
class NanoVGGraphicsContext : public LowLevelGraphicsContext
{
public:
    /** Makes NanoVG's OpenGL 3 back end (anti-aliased edges, stencil strokes) and loads the default
        font. The faces must have been built on the message thread. */
    NanoVGGraphicsContext (OpenGLContext& context, NanoVGFontFaces::Ptr faces);
    ~NanoVGGraphicsContext() override;

    /** The NanoVG context; null when NanoVG's back end could not start. */
    NVGcontext* getNVGContext() const noexcept { return nvg; }

    /** Begins a NanoVG frame of this many physical pixels; nested calls only count. Coordinates
        are physical pixels already (the render manager scales per view), so the device pixel ratio is 1. */
    void beginFrame (int width, int height);
    /** Ends the outermost frame: flushes to OpenGL, then frees the textures evicted during it. */
    void endFrame();

    /** Strokes a path straight with NanoVG (caps, joints and width stay in the NanoVG state). */
    void strokePathWithNanoVG (const Path& path, const PathStrokeType& stroke, const AffineTransform& transform);

    /** The NanoVG image of a JUCE image, uploaded on first use and cached by pixel memory; 0 when
        NanoVG could not make it. Valid until the end of the current frame at least. */
    int getImageId (const Image& image);

    static const String defaultFontName;
    static constexpr int maxCachedImages = 256;

    //==============================================================================
    bool isVectorDevice() const override { return false; }
    void setOrigin (Point<int>) override;
    void addTransform (const AffineTransform&) override;
    float getPhysicalPixelScaleFactor() override { return physicalPixelScaleFactor; }

    bool clipToRectangle (const Rectangle<int>&) override;
    bool clipToRectangleList (const RectangleList<int>&) override;
    void excludeClipRectangle (const Rectangle<int>&) override {}
    void clipToPath (const Path&, const AffineTransform&) override;
    void clipToImageAlpha (const Image&, const AffineTransform&) override {}

    bool clipRegionIntersects (const Rectangle<int>&) override;
    Rectangle<int> getClipBounds() const override;
    bool isClipEmpty() const override;

    void saveState() override;
    void restoreState() override;

    void beginTransparencyLayer (float opacity) override;
    void endTransparencyLayer() override;

    void setFill (const FillType&) override;
    void setOpacity (float) override;
    void setInterpolationQuality (Graphics::ResamplingQuality) override {}

    void fillRect (const Rectangle<int>&, bool replaceExistingContents) override;
    void fillRect (const Rectangle<float>&) override;
    void fillRectList (const RectangleList<float>&) override;
    void fillPath (const Path&, const AffineTransform&) override;
    void drawImage (const Image&, const AffineTransform&) override;
    void drawLine (const Line<float>&) override;

    void setFont (const Font&) override;
    const Font& getFont() override { return font; }
    void drawGlyph (int glyphNumber, const AffineTransform&) override;
    bool drawTextLayout (const AttributedString&, const Rectangle<float>&) override;

    /** The current fill (tests read the colour that setOpacity leaves). */
    const FillType& getFill() const noexcept { return fill; }

private:
    struct FontEntry
    {
        int fontId = -1;
        const NanoVGFontFaces::GlyphMap* glyphs = nullptr;
    };

    struct ImageEntry
    {
        Image image; // held so that its pixel memory, the key, cannot be reused while cached
        int id = 0;
        int uses = 0;
    };

    struct EvictedImage
    {
        Image image;
        int id = 0;
    };

    void applyFill();
    void applyStrokeColour();
    void applyFont();
    bool findOrLoadFont (const String& name);
    void convertPath (const Path& path, const AffineTransform& transform);
    void deleteEvictedImages();
    bool hasUsableClip() const;

    OpenGLContext* openGLContext;
    NanoVGFontFaces::Ptr faces;
    NVGcontext* nvg = nullptr;
    int frameNesting = 0;
    int fallbackClipWidth = 0, fallbackClipHeight = 0;
    const float physicalPixelScaleFactor = 1.0f;
    FillType fill { Colour (0xff000000) };
    Font font;
    std::map<String, FontEntry> fontMap;
    FontEntry currentFont;
    std::map<const uint8*, ImageEntry> imageMap;
    std::vector<EvictedImage> evictedImages;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NanoVGGraphicsContext)
};
} // namespace juce
