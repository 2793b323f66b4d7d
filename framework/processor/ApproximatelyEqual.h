#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

namespace cmn
{
/** Equality within an absolute tolerance of the type's smallest normal value or a relative tolerance of its
    epsilon times the larger magnitude. Values that are not finite only match when exactly equal.

    JUCE's own helper of the same name uses other tolerances in the version we build with, so every
    "approximately equal" comparison of the framework goes through this one. */
template <typename Type>
bool approximatelyEqual (Type a, Type b) noexcept
{
    if (! (std::isfinite (a) && std::isfinite (b)))
        return a == b;

    const auto difference = std::abs (a - b);
    return difference <= std::numeric_limits<Type>::min()
           || difference <= std::numeric_limits<Type>::epsilon() * std::max (std::abs (a), std::abs (b));
}
} // namespace cmn
