#include "PictureCoverage.h"

#include <algorithm>

namespace juce
{
void PictureCoverage::reset (int newWidth, int newHeight)
{
    width = jmax (0, newWidth);
    height = jmax (0, newHeight);
    strips.assign ((size_t) ((height + stripHeight - 1) / stripHeight), {});
    cellUsed.assign ((size_t) ((width + cellWidth - 1) / cellWidth), 0);
}

void PictureCoverage::update (const Image& picture, Rectangle<int> area)
{
    update (picture, RectangleList<int> (area));
}

void PictureCoverage::update (const Image& picture, const RectangleList<int>& areas)
{
    if (picture.getWidth() != width || picture.getHeight() != height || picture.getFormat() != Image::ARGB)
        return;
    // Each strip that an area touches once, however many areas touch it.
    stripTouched.assign (strips.size(), 0);
    bool any = false;
    for (auto area : areas)
    {
        area = area.getIntersection ({ width, height });
        if (area.isEmpty())
            continue;
        for (auto s = area.getY() / stripHeight; s <= (area.getBottom() - 1) / stripHeight; ++s)
            stripTouched[(size_t) s] = 1;
        any = true;
    }
    if (! any)
        return;
    const Image::BitmapData pixels (picture, Image::BitmapData::readOnly);
    for (size_t s = 0; s < strips.size(); ++s)
        if (stripTouched[s] != 0)
            findStrip (pixels, (int) s);
}

void PictureCoverage::findStrip (const Image::BitmapData& pixels, int strip)
{
    auto& rects = strips[(size_t) strip];
    rects.clear();
    const auto top = strip * stripHeight, bottom = jmin (height, top + stripHeight);
    const auto numCells = (int) cellUsed.size();
    runsAbove.clear(); // the rectangles that end at the row above, in x order
    for (auto y = top; y < bottom; ++y)
    {
        // JUCE's ARGB pixel: alpha is the top byte of each 32-bit word. Whole cells four pixels at a time,
        // and four cells at once where all of them are clear, as most of a picture over GPU views is.
        const auto* line = reinterpret_cast<const uint32*> (pixels.getLinePointer (y));
        static_assert (cellWidth == 4, "the cells are read as four pixels");
        const auto wholeCells = width / cellWidth;
        int c = 0;
        while (c < wholeCells)
        {
            const auto* p = line + c * cellWidth;
            if (c + 4 <= wholeCells)
            {
                uint32 alpha = 0;
                for (int i = 0; i < 16; ++i)
                    alpha |= p[i];
                if ((alpha >> 24) == 0)
                {
                    std::fill_n (cellUsed.begin() + c, 4, (uint8) 0);
                    c += 4;
                    continue;
                }
            }
            const auto any = p[0] | p[1] | p[2] | p[3];
            const auto all = p[0] & p[1] & p[2] & p[3];
            cellUsed[(size_t) c] = (uint8) ((all >> 24) == 0xff ? 2 : (any >> 24) != 0 ? 1 : 0);
            ++c;
        }
        if (c < numCells) // the last, narrower cell
        {
            uint32 any = 0, all = 0xffffffff;
            for (auto x = c * cellWidth; x < width; ++x)
            {
                any |= line[x];
                all &= line[x];
            }
            cellUsed[(size_t) c] = (uint8) ((all >> 24) == 0xff ? 2 : (any >> 24) != 0 ? 1 : 0);
        }

        // Each run of cells alike extends the rectangle of the row above that has the same columns and kind.
        constexpr int rowHeight = 1;
        runsBelow.clear();
        size_t above = 0;
        for (c = 0; c < numCells;)
        {
            if (cellUsed[(size_t) c] == 0)
            {
                ++c;
                continue;
            }
            const auto kind = cellUsed[(size_t) c];
            auto end = c;
            while (end < numCells && cellUsed[(size_t) end] == kind)
                ++end;
            const auto x = c * cellWidth, w = jmin (width, end * cellWidth) - x;
            const bool opaque = kind == 2;
            while (above < runsAbove.size() && rects[runsAbove[above]].area.getX() < x)
                ++above;
            auto* match = above < runsAbove.size() ? &rects[runsAbove[above]] : nullptr;
            if (match != nullptr && match->area.getX() == x && match->area.getWidth() == w && match->opaque == opaque)
            {
                match->area.setHeight (match->area.getHeight() + rowHeight);
                runsBelow.push_back (runsAbove[above]);
            }
            else
            {
                runsBelow.push_back (rects.size());
                rects.push_back ({ { x, y, w, rowHeight }, opaque });
            }
            c = end;
        }
        std::swap (runsAbove, runsBelow);
    }
}

int64 PictureCoverage::getCoveredPixels() const noexcept
{
    int64 total = 0;
    for (const auto& strip : strips)
        for (const auto& p : strip)
            total += (int64) p.area.getWidth() * p.area.getHeight();
    return total;
}
} // namespace juce
