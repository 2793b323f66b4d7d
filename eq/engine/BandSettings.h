#pragma once

#include <array>

namespace bdx
{
/** How the controller and its callers describe one equaliser band. */
struct BandSettings
{
    /** Value of type that lets the controller choose the filter type from the frequency. */
    static constexpr int automaticType = 9;

    bool used = true;
    bool powered = true;
    int type = 0;         // a FilterType value, or automaticType
    float freq = 1000.0f; // Hz
    float gain = 0.0f;    // dB
    float q = 0.707f;
    float slope = 12.0f;    // dB/oct
    int routing = 0;        // 0 Stereo, 1 Left, 2 Right, 3 Mid, 4 Side
    float minGain = -30.0f; // dB, the range the controller clamps the gain into
    float maxGain = 30.0f;

    // The controls the views offer for the band, in the order type, gain, Q, slope.
    std::array<bool, 4> extraFlags { true, true, true, true };
};
} // namespace bdx
