#pragma once

#include <juce_graphics/juce_graphics.h>

namespace cmn
{
/** The colours and font the update dialogs paint with; the defaults are the shared dark palette,
    and an editor may hand its look-and-feel's own values. */
struct DialogAppearance
{
    juce::Colour backgroundColour { 0xff0e1621 };
    juce::Colour textColour { 0xfffcfcfc };
    juce::Font mainFont { 16.0f };
};
} // namespace cmn
