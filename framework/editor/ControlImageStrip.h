#pragma once

#include "ImageStrip.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace cmn
{
/** The skin of one control: an image strip, the control's bounds as fractions of its panel, and the design area
    that places the frame image inside the control's box (in frame pixels). */
class ControlImageStrip
{
public:
    /** Keeps the strip only when the resource decodes to a valid image (or, being decoded ahead, looks as if it
        will: its picture is then waited for when first drawn). */
    explicit ControlImageStrip (int resourceId);
    ControlImageStrip (int resourceId, juce::Rectangle<double> relativeBounds, juce::Rectangle<int> designArea);
    virtual ~ControlImageStrip();

    /** Draws one frame fitted into the destination and placed by the design area, at the graphics' current
        opacity. Nothing for a missing strip or an index outside 0 .. frames - 1. */
    void drawFrame (juce::Graphics& g, int frameIndex, juce::Rectangle<float> destination) const;

    ImageStrip* getStrip() const noexcept { return strip.get(); }
    juce::Rectangle<double> getRelativeBounds() const noexcept { return relativeBounds; }
    juce::Rectangle<int> getDesignArea() const noexcept { return designArea; }
    void setRelativeBounds (juce::Rectangle<double> bounds) noexcept { relativeBounds = bounds; }
    void setDesignArea (juce::Rectangle<int> area) noexcept { designArea = area; }

    /** The frame count of the strip, 0 without one. */
    int getNumFrames() const { return strip != nullptr ? strip->getNumFrames() : 0; }
    /** [message thread] Waits for a strip still being decoded. */
    bool hasImage() const { return strip != nullptr && strip->getImage().isValid(); }

private:
    std::unique_ptr<ImageStrip> strip;
    juce::Rectangle<double> relativeBounds;
    juce::Rectangle<int> designArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControlImageStrip)
};
} // namespace cmn
