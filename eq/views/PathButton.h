#pragma once

#include "ViewStyle.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace bdx
{
/** A button that draws an icon, given as serialised path data, on a control face. */
class PathButton : public juce::Button
{
public:
    PathButton (const juce::String& name, ViewStyle& style);

    /** Reads the icon from JUCE's serialised path format and sets its rest colour. */
    void setPathData (const void* data, size_t size, juce::Colour colour);

    const juce::Path& getPath() const noexcept { return path; }

    void paintButton (juce::Graphics&, bool isHighlighted, bool isDown) override;

    /** When not transparent, replaces the icon's rest colour. */
    juce::Colour restColour { 0x00000000 };
    /** When not transparent, replaces the icon's pressed and on colour. */
    juce::Colour onColour { 0x00000000 };
    juce::Colour backgroundColour { 0x00000000 };
    /** False: the icon sits in the centred square; true: it fills the whole button. */
    bool stretchIcon = false;
    /** The icon fills (1 - inset) of its area in each direction. */
    float iconInsetX = 0.3f, iconInsetY = 0.3f;
    /** False: the path is filled; true: stroked at the edge thickness. */
    bool strokeIcon = false;
    bool drawFace = true;

private:
    ViewStyle& style;
    juce::Path path;
    juce::Rectangle<float> pathBounds;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PathButton)
};
} // namespace bdx
