/*
 * Turns JUCE's drawing calls into NanoVG calls, which NanoVG queues and sends to OpenGL when the
 * outermost frame ends. Transform, clip, line style and layer alpha live in NanoVG's own state
 * stack; the fill, the font and the current face are members here, handed over when they are set
 * or used. Paths go through convertPath, images through the texture cache of getImageId, and text
 * through the faces that findOrLoadFont registers. Drawing belongs between beginFrame and
 * endFrame, and each saveState needs its restoreState. With a null nvg, nothing is drawn.
 */
#include "NanoVGGraphicsContext.h"

#include "nanovg/NanoVGScissor.h"

// Must stand before nanovg_gl.h, which declares nvgCreateGL3 and nvgDeleteGL3 only when this is
// defined.
#define NANOVG_GL3 1
#include "nanovg.h"
#include "nanovg_gl.h"

#include <cmath>

namespace juce
{
namespace
{
// Colour and nvgRGBA both hold straight alpha, so the components pass over unchanged, unlike the
// premultiplied image pixels below.
NVGcolor toNVGColour (Colour c) noexcept
{
    return nvgRGBA (c.getRed(), c.getGreen(), c.getBlue(), c.getAlpha());
}

/** Premultiplied RGBA bytes of an image, as NanoVG uploads them (JUCE keeps BGRA in memory). */
HeapBlock<uint8> toPremultipliedRGBA (const Image& image)
{
    // After the conversion each pixel is four bytes, which the PixelARGB cast below relies on; a
    // three-byte RGB image would be misread.
    auto argb = image.convertedToFormat (Image::ARGB);
    const auto w = argb.getWidth(), h = argb.getHeight();
    // NanoVG expects rows without gaps, while a JUCE bitmap may pad its lines, so the pixels are
    // copied one by one. A 3 by 2 image takes 24 bytes.
    HeapBlock<uint8> rgba ((size_t) w * (size_t) h * 4);
    const Image::BitmapData pixels (argb, Image::BitmapData::readOnly);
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
    return rgba;
}
} // namespace

const String NanoVGGraphicsContext::defaultFontName ("Roboto-regular");

// A failed back end leaves nvg null, and the public methods test for that or reach a method that
// does. The private helpers applyFill, applyStrokeColour, convertPath and deleteEvictedImages do
// not test it, so their callers must.
NanoVGGraphicsContext::NanoVGGraphicsContext (OpenGLContext& context, NanoVGFontFaces::Ptr fontFaces)
    : openGLContext (&context),
      faces (std::move (fontFaces))
{
    jassert (faces != nullptr);
    nvg = nvgCreateGL3 (NVG_ANTIALIAS | NVG_STENCIL_STROKES);
    if (nvg != nullptr && faces != nullptr)
        findOrLoadFont (defaultFontName);
}

NanoVGGraphicsContext::~NanoVGGraphicsContext()
{
    // NanoVG's fonts point into the data owned by faces. That member is released after this body
    // has run, so the data outlives the NanoVG context.
    if (nvg != nullptr)
        nvgDeleteGL3 (nvg); // frees every NanoVG image and font
    evictedImages.clear();
    imageMap.clear();
}

//==============================================================================
void NanoVGGraphicsContext::beginFrame (int width, int height)
{
    // The count goes up even when nvg is null, so that endFrame stays balanced.
    if (frameNesting++ > 0 || nvg == nullptr)
        return;

    // nvgBeginFrame resets NanoVG's state, so the members kept outside it start afresh too, and
    // applyFont then gives NanoVG a face and size again.
    fill = FillType (Colour (0xff000000));
    font = Font();
    nvgBeginFrame (nvg, (float) width, (float) height, 1.0f);
    applyFont();
}

void NanoVGGraphicsContext::endFrame()
{
    jassert (frameNesting > 0);
    // After two beginFrame calls the count is 2: the first endFrame lowers it to 1 and returns,
    // the second reaches 0 and flushes.
    if (frameNesting <= 0 || --frameNesting > 0 || nvg == nullptr)
        return;

    nvgEndFrame (nvg);
    deleteEvictedImages();
}

// Call this only with a live nvg and no queued draws: after nvgEndFrame, or outside a frame.
void NanoVGGraphicsContext::deleteEvictedImages()
{
    for (auto& evicted : evictedImages)
        nvgDeleteImage (nvg, evicted.id);
    evictedImages.clear();
}

//==============================================================================
void NanoVGGraphicsContext::setOrigin (Point<int> origin)
{
    if (nvg != nullptr)
        nvgTranslate (nvg, (float) origin.x, (float) origin.y);
}

void NanoVGGraphicsContext::addTransform (const AffineTransform& t)
{
    // NanoVG takes the matrix column by column: x scale, y skew, x skew, y scale, then the
    // translation. The new transform applies to coordinates first, the one already in place after
    // it.
    if (nvg != nullptr)
        nvgTransform (nvg, t.mat00, t.mat10, t.mat01, t.mat11, t.mat02, t.mat12);
}

bool NanoVGGraphicsContext::clipToRectangle (const Rectangle<int>& r)
{
    if (nvg == nullptr)
        return false;
    nvgIntersectScissor (nvg, (float) r.getX(), (float) r.getY(), (float) r.getWidth(), (float) r.getHeight());
    return hasUsableClip();
}

bool NanoVGGraphicsContext::clipToRectangleList (const RectangleList<int>& list)
{
    if (nvg == nullptr)
        return false;
    for (auto& r : list)
        nvgIntersectScissor (nvg, (float) r.getX(), (float) r.getY(), (float) r.getWidth(), (float) r.getHeight());
    return hasUsableClip();
}

void NanoVGGraphicsContext::clipToPath (const Path& path, const AffineTransform& transform)
{
    if (nvg == nullptr)
        return;
    // NanoVG's scissor is a rectangle, so the clip is the bounding box of the transformed path and
    // not its outline.
    const auto b = path.getBoundsTransformed (transform);
    nvgIntersectScissor (nvg, b.getX(), b.getY(), b.getWidth(), b.getHeight());
}

// The clip methods report whether at least one whole unit is left in both directions, measured in
// the current user space.
bool NanoVGGraphicsContext::hasUsableClip() const
{
    const auto clip = getClipBounds();
    return clip.getWidth() >= 1 && clip.getHeight() >= 1;
}

bool NanoVGGraphicsContext::clipRegionIntersects (const Rectangle<int>& r)
{
    return nvg != nullptr && getClipBounds().intersects (r);
}

// NanoVG keeps the scissor as a matrix, whose translation is the rectangle's centre, and two half
// sizes. A clip of (10, 20, 100, 50) set without a transform has centre (60, 45) and half sizes 50
// and 25. Under a later scale of 2 the inverse turns these into centre (30, 22.5) and half sizes
// 25 and 12.5, so the result is (5, 10, 50, 25).
Rectangle<int> NanoVGGraphicsContext::getClipBounds() const
{
    if (nvg == nullptr)
        return {};

    float scissor[6], extent[2];
    if (orvixNvgCurrentScissor (nvg, scissor, extent) == 0)
        return { 0, 0, fallbackClipWidth, fallbackClipHeight };

    // The scissor into the current user space, as nvgIntersectScissor does it.
    float current[6], inverse[6];
    nvgCurrentTransform (nvg, current);
    // A transform that cannot be inverted, such as a scale of 0, squashes everything flat, so no
    // area is left to report.
    if (nvgTransformInverse (inverse, current) == 0)
        return {};
    nvgTransformMultiply (scissor, inverse);

    // The absolute values give the upright box around the scissor even when it is rotated against
    // the current space. Turned by 90 degrees, the half sizes 50 and 25 swap places.
    const auto halfW = extent[0] * std::abs (scissor[0]) + extent[1] * std::abs (scissor[2]);
    const auto halfH = extent[0] * std::abs (scissor[1]) + extent[1] * std::abs (scissor[3]);
    // Truncated, with a little room for the rounding error of the transforms.
    const auto trunc = [] (float v) { return (int) std::floor (v + 1.0e-3f); };
    // The small allowance matters when a value lands just under a whole number: 9.9995 becomes 10
    // and not 9.
    const auto left = trunc (scissor[4] - halfW), top = trunc (scissor[5] - halfH);
    return { left, top, trunc (2.0f * halfW), trunc (2.0f * halfH) };
}

bool NanoVGGraphicsContext::isClipEmpty() const
{
    if (nvg == nullptr)
        return true;
    const auto clip = getClipBounds();
    return clip.getWidth() < 0 || clip.getHeight() < 0;
}

void NanoVGGraphicsContext::saveState()
{
    if (nvg != nullptr)
        nvgSave (nvg);
}

void NanoVGGraphicsContext::restoreState()
{
    if (nvg != nullptr)
        nvgRestore (nvg);
}

// No separate layer is made: the opacity multiplies the alpha of each shape drawn until
// endTransparencyLayer, so overlapping shapes inside the layer show through one another. The saved
// state is what brings the earlier alpha back, so the two calls must pair up.
void NanoVGGraphicsContext::beginTransparencyLayer (float opacity)
{
    saveState();
    if (nvg != nullptr)
        nvgGlobalAlpha (nvg, opacity);
}

void NanoVGGraphicsContext::endTransparencyLayer()
{
    restoreState();
}

//==============================================================================
void NanoVGGraphicsContext::setFill (const FillType& newFill)
{
    // Just stored: the drawing methods pass it to NanoVG when they need it.
    fill = newFill;
}

void NanoVGGraphicsContext::setOpacity (float opacity)
{
    // Replaces the colour's alpha and does not multiply it. Values outside 0 to 1 are clamped; 0.5
    // gives 127.5, rounded to 128.
    const auto alpha = opacity <= 0.0f ? 0 : (opacity >= 1.0f ? 255 : roundToInt (opacity * 255.0f));
    fill.colour = fill.colour.withAlpha ((uint8) alpha);
}

void NanoVGGraphicsContext::applyFill()
{
    if (fill.isGradient())
    {
        const auto& g = *fill.gradient;
        // NanoVG's gradients run between two colours, so the first and last are used and those
        // between are dropped. With no colours the paint stays as it was, and a single colour
        // becomes a plain fill.
        const auto n = g.getNumColours();
        if (n == 0)
            return;
        if (n == 1)
        {
            nvgFillColor (nvg, toNVGColour (g.getColour (0)));
            return;
        }
        const auto inner = toNVGColour (g.getColour (0)), outer = toNVGColour (g.getColour (n - 1));
        const auto paint = g.isRadial
                               ? nvgRadialGradient (nvg, g.point1.x, g.point1.y, g.point2.x, g.point2.y, inner, outer)
                               : nvgLinearGradient (nvg, g.point1.x, g.point1.y, g.point2.x, g.point2.y, inner, outer);
        nvgFillPaint (nvg, paint);
        return;
    }
    if (fill.isColour())
        nvgFillColor (nvg, toNVGColour (fill.colour));
    // Image fills are not supported: the paint stays as it was.
}

void NanoVGGraphicsContext::applyStrokeColour()
{
    // With any other kind of fill, the stroke keeps the paint NanoVG already has.
    if (fill.isColour())
        nvgStrokeColor (nvg, toNVGColour (fill.colour));
}

void NanoVGGraphicsContext::fillRect (const Rectangle<int>& r, bool)
{
    fillRect (r.toFloat());
}

void NanoVGGraphicsContext::fillRect (const Rectangle<float>& r)
{
    if (nvg == nullptr)
        return;
    nvgBeginPath (nvg);
    applyFill();
    nvgRect (nvg, r.getX(), r.getY(), r.getWidth(), r.getHeight());
    nvgFill (nvg);
}

void NanoVGGraphicsContext::fillRectList (const RectangleList<float>& list)
{
    for (auto& r : list)
        fillRect (r);
}

void NanoVGGraphicsContext::fillPath (const Path& path, const AffineTransform& transform)
{
    if (nvg == nullptr)
        return;
    // convertPath begins a new NanoVG path and leaves it current, so the fill must follow before
    // anything else begins one.
    convertPath (path, transform);
    applyFill();
    nvgFill (nvg);
}

// The transform moves the path's points and leaves the thickness alone: a scale of 2 in it doubles
// the outline but not the line width. The transform already in NanoVG's state scales both.
void NanoVGGraphicsContext::strokePathWithNanoVG (const Path& path, const PathStrokeType& stroke, const AffineTransform& transform)
{
    if (nvg == nullptr)
        return;

    switch (stroke.getEndStyle())
    {
        case PathStrokeType::butt:
            nvgLineCap (nvg, NVG_BUTT);
            break;
        case PathStrokeType::square:
            nvgLineCap (nvg, NVG_SQUARE);
            break;
        case PathStrokeType::rounded:
            nvgLineCap (nvg, NVG_ROUND);
            break;
    }
    switch (stroke.getJointStyle())
    {
        case PathStrokeType::mitered:
            nvgLineJoin (nvg, NVG_MITER);
            break;
        case PathStrokeType::curved:
            nvgLineJoin (nvg, NVG_ROUND);
            break;
        case PathStrokeType::beveled:
            nvgLineJoin (nvg, NVG_BEVEL);
            break;
    }
    nvgStrokeWidth (nvg, stroke.getStrokeThickness());

    convertPath (path, transform);
    applyStrokeColour();
    nvgStroke (nvg);
}

void NanoVGGraphicsContext::drawLine (const Line<float>& line)
{
    if (nvg == nullptr)
        return;
    nvgBeginPath (nvg);
    nvgMoveTo (nvg, line.getStartX(), line.getStartY());
    nvgLineTo (nvg, line.getEndX(), line.getEndY());
    applyStrokeColour();
    // JUCE's drawLine is one unit wide, whatever width an earlier stroke left in the NanoVG state.
    nvgStrokeWidth (nvg, 1.0f);
    nvgStroke (nvg);
}

// Works in two passes over the transformed copy: the first splits it into sub-paths and finds
// their nesting depth, the second sends the elements to NanoVG with a winding for each closed
// sub-path. It replaces NanoVG's current path and neither fills nor strokes.
void NanoVGGraphicsContext::convertPath (const Path& source, const AffineTransform& transform)
{
    Path path (source);
    path.applyTransform (transform);

    // Closed sub-paths are solid or holes by how deeply they nest inside the other closed ones
    // (even depth solid, odd depth hole), so holes are holes whatever order the sub-paths come in.
    struct SubPath
    {
        Path outline;
        // The starting point stands for the whole sub-path in the nesting test, which holds as
        // long as closed outlines do not cross.
        Point<float> probe;
        bool closed = false;
    };
    std::vector<SubPath> subPaths;
    for (Path::Iterator it (path); it.next();)
    {
        if (it.elementType == Path::Iterator::startNewSubPath || subPaths.empty())
        {
            subPaths.emplace_back();
            subPaths.back().probe = { it.x1, it.y1 };
            subPaths.back().outline.startNewSubPath (it.x1, it.y1);
            if (it.elementType == Path::Iterator::startNewSubPath)
                continue;
        }
        auto& sub = subPaths.back();
        switch (it.elementType)
        {
            case Path::Iterator::lineTo:
                sub.outline.lineTo (it.x1, it.y1);
                break;
            case Path::Iterator::quadraticTo:
                sub.outline.quadraticTo (it.x1, it.y1, it.x2, it.y2);
                break;
            case Path::Iterator::cubicTo:
                sub.outline.cubicTo (it.x1, it.y1, it.x2, it.y2, it.x3, it.y3);
                break;
            case Path::Iterator::closePath:
                sub.closed = true;
                sub.outline.closeSubPath();
                break;
            case Path::Iterator::startNewSubPath:
                break;
        }
    }

    // For a square from 0 to 100 with one from 25 to 75 inside it and a dot within that, the
    // depths are 0, 1 and 2: solid, hole, solid. Each closed sub-path is tested against all the
    // others, so the cost grows with the square of their number.
    std::vector<int> depths (subPaths.size(), 0);
    for (size_t i = 0; i < subPaths.size(); ++i)
        if (subPaths[i].closed)
            for (size_t j = 0; j < subPaths.size(); ++j)
                if (j != i && subPaths[j].closed && subPaths[j].outline.contains (subPaths[i].probe))
                    ++depths[i];

    nvgBeginPath (nvg);
    size_t index = 0;
    bool started = false;
    for (Path::Iterator it (path); it.next();)
    {
        switch (it.elementType)
        {
            case Path::Iterator::startNewSubPath:
                // The first sub-path keeps index 0 and each later start moves on by one, which
                // keeps index in step with the order of subPaths.
                if (started)
                    ++index;
                started = true;
                nvgMoveTo (nvg, it.x1, it.y1);
                break;
            case Path::Iterator::lineTo:
                nvgLineTo (nvg, it.x1, it.y1);
                break;
            case Path::Iterator::quadraticTo:
                nvgQuadTo (nvg, it.x1, it.y1, it.x2, it.y2);
                break;
            case Path::Iterator::cubicTo:
                nvgBezierTo (nvg, it.x1, it.y1, it.x2, it.y2, it.x3, it.y3);
                break;
            case Path::Iterator::closePath:
                // The winding applies to the sub-path NanoVG is currently building, so it must be
                // set here, before the next nvgMoveTo. Open sub-paths get no winding of their own.
                nvgClosePath (nvg);
                if (index < depths.size())
                    nvgPathWinding (nvg, depths[index] % 2 == 0 ? NVG_SOLID : NVG_HOLE);
                break;
        }
    }
}

//==============================================================================
int NanoVGGraphicsContext::getImageId (const Image& image)
{
    if (nvg == nullptr || ! image.isValid())
        return 0;

    auto shared = image; // BitmapData wants a non-const image; this shares the same pixels
    // The address of the first pixel identifies the image. A hit returns the texture without
    // looking at the pixels again, so what was uploaded first is what gets drawn.
    const auto* key = Image::BitmapData (shared, 0, 0, 1, 1, Image::BitmapData::readOnly).data;
    if (auto found = imageMap.find (key); found != imageMap.end())
    {
        ++found->second.uses;
        return found->second.id;
    }

    const auto rgba = toPremultipliedRGBA (image);
    // JUCE's pixels are premultiplied; without the flag NanoVG would multiply by alpha again.
    const auto id = nvgCreateImageRGBA (nvg, image.getWidth(), image.getHeight(), NVG_IMAGE_PREMULTIPLIED, rgba.get());
    if (id <= 0) // NanoVG reports failure as 0
        return 0;

    // Runs after a successful upload and before the new entry goes in, so a failed upload evicts
    // nothing and the new image cannot evict itself.
    if ((int) imageMap.size() >= maxCachedImages)
    {
        auto fewestUses = std::numeric_limits<int>::max();
        for (auto& [address, entry] : imageMap)
            fewestUses = jmin (fewestUses, entry.uses);

        // This frame's draws may still use the evicted textures: they go after the frame is flushed.
        for (auto it = imageMap.begin(); it != imageMap.end();)
        {
            // All entries tied for the fewest uses go, so at least one place is freed; if every
            // count is equal, the whole cache goes. The rest are lowered by that number, so old
            // popularity fades: counts of 1, 1 and 5 leave one entry with 4.
            if (it->second.uses == fewestUses)
            {
                evictedImages.push_back ({ std::move (it->second.image), it->second.id });
                it = imageMap.erase (it);
            }
            else
            {
                it->second.uses -= fewestUses;
                ++it;
            }
        }
        // Outside a frame no queued draw can refer to these textures, so they need not wait for
        // endFrame.
        if (frameNesting == 0)
            deleteEvictedImages();
    }

    imageMap[key] = { image, id, 1 };
    return id;
}

void NanoVGGraphicsContext::drawImage (const Image& image, const AffineTransform& transform)
{
    const auto id = getImageId (image);
    if (id <= 0)
        return;

    // The transform acts through the bounding box, over which the image is stretched once: a 40 by
    // 20 image scaled by 2 and moved by (10, 5) fills (10, 5, 80, 40).
    const auto box = image.getBounds().toFloat().transformedBy (transform);
    nvgBeginPath (nvg);
    nvgRect (nvg, box.getX(), box.getY(), box.getWidth(), box.getHeight());
    nvgFillPaint (nvg, nvgImagePattern (nvg, box.getX(), box.getY(), box.getWidth(), box.getHeight(), 0.0f, id, 1.0f));
    nvgFill (nvg);
}

//==============================================================================
void NanoVGGraphicsContext::setFont (const Font& newFont)
{
    if (! (newFont == font))
        font = newFont;
    // Applied even when the font is unchanged, because an nvgRestore may have put an earlier face
    // or size back into NanoVG's state.
    applyFont();
}

void NanoVGGraphicsContext::applyFont()
{
    if (nvg == nullptr)
        return;
    // Only names here: resolving the typeface would touch JUCE's font list off the message thread.
    const auto name = font.getTypefaceName() + "-" + font.getTypefaceStyle();
    // A typeface "Roboto" with style "Bold" gives "Roboto-Bold" and so the Bold face. If the
    // default cannot be loaded either, currentFont stays as it was.
    if (! findOrLoadFont (name))
        findOrLoadFont (defaultFontName);
    nvgFontFaceId (nvg, currentFont.fontId);
    nvgFontSize (nvg, font.getHeight());
}

// On success currentFont is the entry for this name; on failure it is untouched and nothing is
// recorded, so the next call tries again. Each distinct name gets its own NanoVG font, even where
// two names share the same face data.
bool NanoVGGraphicsContext::findOrLoadFont (const String& name)
{
    if (auto found = fontMap.find (name); found != fontMap.end())
    {
        currentFont = found->second;
        return true;
    }
    if (faces == nullptr)
        return false;

    auto& face = faces->getFaceFor (name);
    if (face.data.isEmpty())
        return false;
    // The data stays with the faces for the context's life, so NanoVG must not free it.
    const auto id = nvgCreateFontMem (nvg, name.toRawUTF8(), static_cast<unsigned char*> (const_cast<void*> (face.data.getData())), (int) face.data.getSize(), 0);
    if (id < 0)
        return false;

    // The glyph map is not copied: the pointer leads into faces, which this object keeps
    // referenced.
    currentFont = fontMap[name] = FontEntry { id, &face.glyphs };
    return true;
}

// JUCE passes glyph numbers but NanoVG draws characters, so the number is mapped back through the
// face's glyph map, and one outside printable ASCII shows as '?'. The transform supplies just the
// position; the size comes from the font's height.
void NanoVGGraphicsContext::drawGlyph (int glyphNumber, const AffineTransform& transform)
{
    if (nvg == nullptr || currentFont.glyphs == nullptr)
        return;

    const auto found = currentFont.glyphs->find (glyphNumber);
    const auto character = found != currentFont.glyphs->end() ? found->second : (juce_wchar) '?';
    const auto text = String::charToString (character);

    // Face and size are set again because restoreState may have changed them in NanoVG, while
    // currentFont and font are kept outside its state.
    nvgFontFaceId (nvg, currentFont.fontId);
    nvgFontSize (nvg, font.getHeight());
    nvgTextAlign (nvg, NVG_ALIGN_LEFT | NVG_ALIGN_BASELINE); // JUCE places glyphs by their baseline
    nvgFillColor (nvg, toNVGColour (fill.colour));
    nvgText (nvg, transform.getTranslationX(), transform.getTranslationY(), text.toRawUTF8(), nullptr);
}

// Draws the attributed runs one after another on a single line, clipped to the area, without
// wrapping. Returning true tells JUCE the text has been dealt with, so it does not lay it out
// itself; that holds for a null nvg too.
bool NanoVGGraphicsContext::drawTextLayout (const AttributedString& text, const Rectangle<float>& area)
{
    if (nvg == nullptr)
        return true;

    nvgSave (nvg);
    nvgIntersectScissor (nvg, area.getX(), area.getY(), area.getWidth(), area.getHeight());
    nvgTextAlign (nvg, NVG_ALIGN_LEFT | NVG_ALIGN_TOP);

    const auto& all = text.getText();
    auto x = area.getX();
    for (int i = 0; i < text.getNumAttributes(); ++i)
    {
        const auto& run = text.getAttribute (i);
        setFont (run.font);
        nvgFillColor (nvg, toNVGColour (run.colour));
        const auto part = all.substring (run.range.getStart(), run.range.getEnd());
        // nvgText returns the x position after the text, where the next run begins: a run starting
        // at 10 that advances by 20 puts the next one at 30.
        x = nvgText (nvg, x, area.getY(), part.toRawUTF8(), nullptr);
    }
    nvgRestore (nvg);
    return true;
}
} // namespace juce
