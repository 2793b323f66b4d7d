#pragma once

#include <array>

namespace mtr
{
/** A reader's copy of a meter source's current values; every array is indexed by channel, levels in dB. */
struct MeterSnapshot
{
    static constexpr int maxChannels = 6;

    /** Written by level sources only; readers take the count from IMeterProcessor::getNumChannels. */
    int numChannels = 0;

    std::array<float, maxChannels> level {};
    std::array<float, maxChannels> levelHold {};
    std::array<float, maxChannels> peak {};
    std::array<float, maxChannels> peakHold {};
    std::array<float, maxChannels> maxPeak {};
    std::array<float, maxChannels> maxSecondPeak {};
    std::array<int, maxChannels> clipCount {};
};
} // namespace mtr
