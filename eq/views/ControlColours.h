#pragma once

#include "ViewStyle.h"

namespace bdx
{
/** The colours and sizes of one control state: face gradient, edges and the text colours. */
struct ControlColours
{
    /** The text colour for a control's state; disabled wins, then on (brightened under the mouse), then over. */
    juce::Colour getTextColour (bool enabled, bool on, bool over) const;

    juce::Colour faceTop, faceBottom;
    juce::Colour lightEdge { 0xff5c5c5c };
    juce::Colour darkEdge { 0xff1d1d1d };
    juce::Colour text, textOver, textOn, textDisabled;
    float edgeThickness = 0.0f;
    float fontHeight = 0.0f;
};

/** The colour set of a control in a style: the pressed face when down, else the hovered face when
    over, else the rest face; texts from the selected scheme's text colour. */
ControlColours makeControlColours (const ViewStyle& style, bool down, bool over);
} // namespace bdx
