/*
 * Builds the two palettes during static initialisation, turning lists of 0xAARRGGBB values into
 * colour arrays that the views read by index.
 */
#include "ColourScheme.h"

namespace bdx
{
namespace
{
ColourScheme makeScheme (std::initializer_list<juce::uint32> argb)
{
    // The loop below writes by position without a bounds check, so a list must hold exactly
    // numColours values.
    jassert (argb.size() == (size_t) ColourScheme::numColours);
    ColourScheme scheme;
    size_t i = 0;
    for (auto c : argb)
        scheme.colours[i++] = juce::Colour (c);
    return scheme;
}
} // namespace

// Order matters: getRoutingColour, for one, reads indices 16 to 21.
const std::array<ColourScheme, 2> colourSchemes {
    makeScheme ({ 0xff57606e, 0xffd6dfec, 0xffbfc8d8, 0xffa8acb2, 0xffedf6ff, 0xff8b0000, 0xff1f77b4, 0xffff7f0e,
                  0xff2ca02c, 0xffd62728, 0xff9467bd, 0xff8c564b, 0xffe377c2, 0xff7f7f7f, 0xffbcbd22, 0xff17becf,
                  0xff4c72b0, 0xff55a868, 0xffc44e52, 0xff8172b2, 0xffffc400, 0xff64b5cd }),
    // Colour 4 is 0xff57534d with its brightness taken down to 0.8 of itself.
    makeScheme ({ 0xfff7f6f4, 0xff141009, 0xff897d6d, 0xff000000, 0xff46423e, 0xff74ffff, 0xffe0884b, 0xff0080f1,
                  0xffd35fd3, 0xff29d8d7, 0xff6b9842, 0xff73a9b4, 0xff1c883d, 0xff808080, 0xff4342dd, 0xffe84130,
                  0xffffc000, 0xfffc12c5, 0xff17fff4, 0xff75d41d, 0xff003bff, 0xffff2800 })
};
} // namespace bdx
