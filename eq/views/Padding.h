#pragma once

#include <juce_graphics/juce_graphics.h>

namespace bdx
{
/** Insets in pixels between a chart layer's bounds and the area its curves are drawn in. */
template <typename ValueType>
class Padding
{
public:
    void setInsets (ValueType top, ValueType bottom, ValueType left, ValueType right) noexcept
    {
        topInset = top;
        bottomInset = bottom;
        leftInset = left;
        rightInset = right;
    }

    void copyInsetsFrom (const Padding& other) noexcept
    {
        setInsets (other.topInset, other.bottomInset, other.leftInset, other.rightInset);
    }

    /** bounds less the insets, each inset limited to what the previous ones left over. */
    juce::Rectangle<ValueType> getCurveArea (juce::Rectangle<ValueType> bounds) const noexcept
    {
        bounds.removeFromTop (juce::jmin (bounds.getHeight(), topInset));
        bounds.removeFromBottom (juce::jmin (bounds.getHeight(), bottomInset));
        bounds.removeFromLeft (juce::jmin (bounds.getWidth(), leftInset));
        bounds.removeFromRight (juce::jmin (bounds.getWidth(), rightInset));
        return bounds;
    }

    ValueType topInset {};
    ValueType bottomInset {};
    ValueType leftInset {};
    ValueType rightInset {};
};
} // namespace bdx
