#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace juce
{
/** Where a picture is not fully transparent: rectangles of cells that hold at least one pixel with some
    alpha, each marked opaque when every pixel in it is. Blending a picture of software components over
    the GPU frame only there leaves the frame as blending all of it would, and the components of an editor
    (grid lines, labels, curves, a few panels) cover a small part of their picture; where they are opaque,
    a plain copy does the same as a blend.

    Kept strip by strip, so that a repaint of part of the picture is looked at again only in the strips
    it touches. Within a strip the rectangles do not overlap, and strips do not overlap each other. */
class PictureCoverage
{
public:
    /** Cells are this many pixels wide and one row tall: grid lines and the edges of panels come out as
        thin rectangles, a line's rows merged into one. */
    static constexpr int cellWidth = 4;
    static constexpr int stripHeight = 32;

    /** Forgets everything and takes the picture's size: nothing is covered. */
    void reset (int width, int height);

    /** Looks at the picture again in every strip that the area touches. The picture has the size given to reset. */
    void update (const Image& picture, Rectangle<int> area);
    /** The same for several areas, each strip looked at once. */
    void update (const Image& picture, const RectangleList<int>& areas);

    /** A covered rectangle, and whether every pixel in it is opaque. */
    struct Part
    {
        Rectangle<int> area;
        bool opaque = false;
    };

    /** Calls fn (Rectangle<int>, bool opaque) with the part inside the area of each covered rectangle that
        reaches into it. */
    template <typename Fn>
    void forEachIn (Rectangle<int> area, Fn&& fn) const
    {
        area = area.getIntersection ({ width, height });
        if (area.isEmpty())
            return;
        for (auto s = area.getY() / stripHeight; s <= (area.getBottom() - 1) / stripHeight; ++s)
            for (const auto& p : strips[(size_t) s])
            {
                const auto part = p.area.getIntersection (area);
                if (! part.isEmpty())
                    fn (part, p.opaque);
            }
    }

    /** How many pixels the covered rectangles hold. */
    int64 getCoveredPixels() const noexcept;

private:
    void findStrip (const Image::BitmapData& pixels, int strip);

    std::vector<std::vector<Part>> strips;
    // Scratch: one row of cells, and the rectangles that end at the last row of cells and at this one.
    std::vector<uint8> cellUsed; // 0 transparent, 1 partly, 2 opaque
    std::vector<uint8> stripTouched;
    std::vector<size_t> runsAbove, runsBelow;
    int width = 0, height = 0;
};
} // namespace juce
