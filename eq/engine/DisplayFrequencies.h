#pragma once

#include <array>
#include <cstddef>

namespace bdx
{
constexpr std::size_t numDisplayFrequencies = 800;

/** The equaliser's display grid: 800 frequencies from 10 Hz to 22 kHz, equally spaced on a log scale.
    Every response array and analyser display array of the equaliser lives on it. */
extern const std::array<double, numDisplayFrequencies> displayFrequencies;
} // namespace bdx
