#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace bdx
{
/** One fixed palette of the equaliser views: text, background and the series colours. */
struct ColourScheme
{
    static constexpr int numColours = 22;

    /** Colour 0: text and marks. */
    const juce::Colour& getTextColour() const noexcept { return colours[0]; }
    /** Colour 1: the display and widget background. */
    const juce::Colour& getBackgroundColour() const noexcept { return colours[1]; }
    /** The summed-response curve colour of a routing (0 stereo, 1 left, 2 right, 3 mid, 4 side). */
    const juce::Colour& getRoutingColour (int routing) const noexcept { return colours[(size_t) (16 + routing % 6)]; }

    std::array<juce::Colour, numColours> colours;
};

/** The two schemes: 0 light, 1 dark. */
extern const std::array<ColourScheme, 2> colourSchemes;
} // namespace bdx
