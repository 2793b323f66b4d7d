#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace cmn
{
/** A drawable from SVG text (UTF-8, or UTF-16 with a byte-order mark); null for null data, for documents whose
    outermost element is not "svg" (bitmaps included) and for SVG that JUCE cannot read. */
std::unique_ptr<juce::Drawable> createDrawableFromSvgData (const void* data, size_t numBytes);

/** The embedded SVG resource with this id as a drawable; null when the id has no resource or it is no SVG. */
std::unique_ptr<juce::Drawable> loadDrawableResource (int resourceId);

/** An icon button whose opaque black is recoloured per state: normal, over, down, disabled and toggled on. The
    button paints its face through the look-and-feel's drawDrawableButton. Without an icon it has no images. */
std::unique_ptr<juce::DrawableButton> createDrawableButton (int resourceId, juce::Colour normal, juce::Colour over,
                                                            juce::Colour down, juce::Colour disabled, juce::Colour normalOn);

/** The same from a drawable the caller keeps (null gives a button without images). */
std::unique_ptr<juce::DrawableButton> createDrawableButton (const juce::Drawable* icon, juce::Colour normal, juce::Colour over,
                                                            juce::Colour down, juce::Colour disabled, juce::Colour normalOn);

/** A non-opaque drawable button in the shared icon colours, red behind it when toggled on; an alpha below 1
    becomes the button's component alpha. */
std::unique_ptr<juce::DrawableButton> createIconButton (int resourceId, float alpha);

/** A new image of the source's pixel format at the requested size, resampled with JUCE's high-quality
    resampler. Reductions are made in halving steps (the last one at most 2:1) because that resampler averages
    only four source pixels per target pixel. Invalid for an invalid source, a size below 1 or a pixel format
    other than RGB, ARGB or single-channel. */
juce::Image resizeImageHighQuality (const juce::Image& source, int width, int height);
} // namespace cmn
