#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace cmn
{
/** The embedded update icon (an SVG document) as a drawable, every element filled at the given
    opacity; null when the resource is missing or not an SVG document. */
std::unique_ptr<juce::Drawable> createUpdateIconDrawable (float opacity);
} // namespace cmn
