#pragma once

#include "BandixProcessor.h"

#include <array>
#include <memory>

namespace bdx
{
constexpr int automaticFilterType = BandSettings::automaticType;

/** The type an automatic band gets at freqHz; any other type is returned as it is. */
int resolveFilterType (int type, float freqHz) noexcept;

/** Gain a band of the given type gets: kept for Peak, doubled for the low and high shelves, 0 for
    every other type; then clamped to [minGainDb, maxGainDb]. */
float adjustBandGain (int type, float gainDb, float minGainDb, float maxGainDb) noexcept;

/** Index of the first slope choice of at least slopeDbPerOct; the steepest one above 72 dB/oct. */
int slopeChoiceIndex (float slopeDbPerOct) noexcept;

/** The equaliser's control object: owns the processor and sets whole bands through the parameter trees. */
template <typename SampleType>
class BandixController : public juce::AsyncUpdater
{
public:
    BandixController() = default;
    ~BandixController() override;

    /** Writes a band's settings as parameter changes in one undo step and, with select, selects the
        band in the views. settings is exchanged with what the band held before. Returns false (and
        changes nothing) for a band index other than 0, 1 or 2. [message thread] */
    bool setBand (int band, BandSettings& settings, bool select);

    /** Writes every parameter's current value into both trees' states. [message thread] */
    void flushStates();

    void handleAsyncUpdate() override {}

    std::shared_ptr<BandixProcessor<SampleType>> processor;
    std::array<BandSettings, 3> bandSettings;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BandixController)
};
} // namespace bdx

/** Builds the side-chain equaliser on the product's "params" tree and the engine-wide "otherState" tree. */
std::unique_ptr<bdx::BandixController<float>> makeSideChainEq (juce::AudioProcessorValueTreeState& params,
                                                               juce::AudioProcessorValueTreeState& otherState);
