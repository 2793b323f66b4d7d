#pragma once

#include "MeterSnapshot.h"

#include <juce_core/juce_core.h>

#include <array>

namespace mtr
{
/** Lowest value any meter shows, in dB. */
constexpr float meterFloorDb = -113.0203f;

/** Moves value toward target so that 1 % of the distance remains after tau seconds. */
float approachExponentially (float tau, float dt, float target, float value) noexcept;

/** Fall-back rule: a reading at or above value replaces it at once; a lower one lets value fall by
    78 / fallTimeSeconds / 1.5 dB per second, but not below the reading. When isReversed, the rule
    applies upside down (deeper readings are taken at once, shallower ones are approached upward). */
float applyFallBack (float value, float reading, float dt, float fallTimeSeconds, bool isReversed) noexcept;

/** Hold rule: a reading beyond the hold (above, or below when isReversed) replaces it and restarts the
    timer; otherwise the hold stays for holdTimeSeconds, then moves toward the reading at 26 / 3 dB/s.
    The reading is limited to at most 0 dB first. */
void applyHold (float& hold, float& timerSeconds, float reading, float dt, float holdTimeSeconds, bool isReversed) noexcept;

/** Per-channel ballistics of a level source for up to six channels, plus the stereo correlation and balance. */
class MeterBallistics
{
public:
    static constexpr int maxChannels = MeterSnapshot::maxChannels;
    static constexpr float peakFallTime = 3.0f;
    static constexpr float secondPeakFallTime = 3.0f;
    static constexpr float levelTimeConstant = 0.6f;
    static constexpr float balanceTimeConstant = 1.2f;
    static constexpr float holdTime = 6.0f;

    explicit MeterBallistics (int numChannels);

    /** Puts every value at the floor and clears the clip counts; the hold timers keep running. */
    void reset() noexcept;

    void updateChannel (int channel, float dt, float peak, float secondPeak, float levelDb, int clips) noexcept;
    void setCorrelation (float dt, float target) noexcept;
    void setBalance (float dt, float target) noexcept;

    void copyTo (MeterSnapshot& out) const noexcept;

    int getNumChannels() const noexcept { return numChannels; }
    float getPeak (int channel) const noexcept;
    float getCorrelation() const noexcept { return correlation; }
    float getBalance() const noexcept { return balance; }

private:
    using Values = std::array<float, maxChannels>;

    int numChannels;
    Values peak {}, peakHold {}, secondPeak {}, secondPeakHold {}, level {}, levelHold {}, maxPeak {}, maxSecondPeak {};
    Values peakHoldTimer {}, secondPeakHoldTimer {}, levelHoldTimer {};
    std::array<int, maxChannels> clipCount {};
    float correlation = 1.0f;
    float balance = 0.0f;

    JUCE_LEAK_DETECTOR (MeterBallistics)
};
} // namespace mtr
