#pragma once

#include "ColourScheme.h"

#include <atomic>

namespace bdx
{
struct ControlColours;

/** The style record shared by the equaliser views and widgets: colours, alphas and the font height
    every size is based on. Its owner outlives the views, which keep a reference to it. */
struct ViewStyle
{
    explicit ViewStyle (float fontHeight);

    /** Selects the light (0) or dark (1) scheme; any other index is refused and leaves the scheme as
        it is, since the OpenGL thread indexes the table with it. [any thread] */
    void setColourScheme (int index) noexcept;
    int getColourSchemeIndex() const noexcept { return (int) colourScheme.load (std::memory_order_relaxed); }
    const ColourScheme& getColourScheme() const noexcept { return colourSchemes[(size_t) getColourSchemeIndex()]; }

    /** Paints a control face: the face gradient in a rounded rectangle, with a light edge one
        thickness below the dark outline. */
    void drawControlFace (juce::Graphics& g, juce::Rectangle<float> area, const ControlColours& colours) const;

    juce::Array<juce::Colour> bandColours;
    juce::Colour popupBackground { 0xff2d2d2d };
    juce::Colour popupOutline { 0xff818181 };
    juce::Colour popupHighlight { 0x26ffffff };
    juce::Colour textColour { 0xffcacaca };
    float popupFontScale = 1.0f;
    juce::Colour accentColour { 0xffffc000 };
    float barAlpha = 0.6f;
    float barAlphaOver = 0.75f;
    juce::Colour faceOverTop { 0xff404040 }, faceOverBottom { 0xff303030 };
    juce::Colour faceTop { 0xff4a4a4a }, faceBottom { 0xff3a3a3a };
    juce::Colour faceDownTop { 0xff292929 }, faceDownBottom { 0xff1d1d1d };
    std::atomic<float> fontHeight;

private:
    std::atomic<juce::int64> colourScheme { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ViewStyle)
};
} // namespace bdx
