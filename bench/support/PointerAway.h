#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvix_bench
{
/** Moves the display's pointer off the window, as a host's user who leaves the editor alone has it: the
    pointer stays wherever the display last had it, and resting over the equaliser it would pick out the
    band whose handle passes under it and open that band's pop-up editor. */
inline void movePointerOffWindow (const juce::Component& window)
{
    const auto bounds = window.getScreenBounds();
    const auto screen = juce::Desktop::getInstance().getDisplays().getTotalBounds (true);
    auto away = screen.getBottomRight() - juce::Point<int> (1, 1);
    if (bounds.getRight() + 10 < screen.getRight())
        away = { bounds.getRight() + 10, bounds.getCentreY() };
    else if (bounds.getBottom() + 10 < screen.getBottom())
        away = { bounds.getCentreX(), bounds.getBottom() + 10 };
    juce::Desktop::setMousePosition (away);
}
} // namespace orvix_bench
