/*
 * Turns the description of one equaliser band into parameter changes. setBand settles the filter
 * type, then the gain that depends on it, maps the values to the host's 0 to 1 scale and writes
 * them to the parameter tree, whose listeners in the processor carry them on to the filters. The
 * controller keeps the settings last written for each band, so that a caller gets the earlier ones
 * back. It works only with a processor, which makeSideChainEq builds on two trees that must
 * outlive it.
 */
#include "BandixController.h"

#include "EqParameters.h"

#include "SideChainBandIds.h"

#include <cmath>

namespace bdx
{
int resolveFilterType (int type, float freqHz) noexcept
{
    if (type != automaticFilterType)
        return type;
    if (freqHz < 20.0f)
        return (int) FilterType::HighPass;
    if (freqHz < 50.0f)
        return (int) FilterType::LowShelf;
    if (freqHz < 5000.0f)
        return (int) FilterType::Peak;
    if (freqHz < 15000.0f)
        return (int) FilterType::HighShelf;
    return (int) FilterType::LowPass;
}

float adjustBandGain (int type, float gainDb, float minGainDb, float maxGainDb) noexcept
{
    // With a range of -30 to 30 dB, a shelf asked for 18 dB is doubled to 36 and then clamped to
    // 30, while a Peak keeps its 18.
    if (type == (int) FilterType::LowShelf || type == (int) FilterType::HighShelf)
        gainDb *= 2.0f;
    else if (type != (int) FilterType::Peak)
        gainDb = 0.0f;
    return gainDb < minGainDb ? minGainDb : std::min (gainDb, maxGainDb);
}

int slopeChoiceIndex (float slopeDbPerOct) noexcept
{
    const auto last = (int) slopeValues.size() - 1;
    // The search relies on slopeValues rising. The last choice is left out of the loop because it
    // is the answer when no earlier one is steep enough.
    for (int i = 0; i < last; ++i)
        if (! (slopeValues[(size_t) i] < slopeDbPerOct))
            return i;
    return last;
}

namespace
{
float proportion (const juce::NormalisableRange<float>& range, float value)
{
    // A range of zero width would make the conversion divide by zero.
    return range.start == range.end ? 0.0f : range.convertTo0to1 (value);
}

void setNormalised (juce::AudioProcessorValueTreeState& tree, const juce::String& id, float value)
{
    if (auto* param = tree.getParameter (id))
    {
        // The gesture brackets the change, so that a host recording automation sees one complete
        // touch of the control.
        param->beginChangeGesture();
        param->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, value));
        param->endChangeGesture();
    }
}
} // namespace

template <typename SampleType>
BandixController<SampleType>::~BandixController()
{
    processor.reset();
}

template <typename SampleType>
bool BandixController<SampleType>::setBand (int band, BandSettings& s, bool select)
{
    if (band < 0 || band >= (int) bandSettings.size() || processor == nullptr)
        return false;

    auto& params = processor->paramsTree;
    if (params.undoManager != nullptr)
        params.undoManager->beginNewTransaction();

    // Values that are not numbers would reach the host as parameter values: take the defaults.
    const BandSettings defaults;
    for (auto [value, fallback] : { std::pair { &s.freq, defaults.freq }, { &s.q, defaults.q }, { &s.gain, defaults.gain }, { &s.slope, defaults.slope } })
        if (! std::isfinite (*value))
            *value = fallback;

    // The type comes first because the gain rule needs it: an automatic band at 30 Hz becomes a
    // low shelf, so 6 dB turns into 12.
    s.type = resolveFilterType (s.type, s.freq);
    s.gain = adjustBandGain (s.type, s.gain, s.minGain, s.maxGain);

    const std::pair<const char*, float> values[] = {
        { bandParamIds::used, 1.0f },
        { bandParamIds::powered, s.powered ? 1.0f : 0.0f },
        { bandParamIds::type, (float) s.type / (float) (filterTypeNames.size() - 1) },
        { bandParamIds::freq, proportion (bandFrequencyRange, s.freq) },
        { bandParamIds::gain, proportion (bandGainRange, s.gain) },
        { bandParamIds::q, proportion (bandQRange, s.q) },
        { bandParamIds::slope, (float) slopeChoiceIndex (s.slope) / (float) (slopeValues.size() - 1) },
        { "routing", (float) s.routing / 4.0f },
    };
    for (const auto& [suffix, value] : values)
        setNormalised (params, makeBandParamId (suffix, (unsigned) band), value);

    if (select)
    {
        auto& other = processor->otherStateTree;
        setNormalised (other, globalParamIds::highlightedBandIdx, highlightedBandRange.convertTo0to1 ((float) band));
        setNormalised (other, globalParamIds::selectedBandIdx, (float) band / (float) (bandIndexNames.size() - 1));
    }

    // The stored copy holds the resolved type and the adjusted gain, not the values as the caller
    // passed them.
    std::swap (s, bandSettings[(size_t) band]);
    return true;
}

template <typename SampleType>
void BandixController<SampleType>::flushStates()
{
    if (processor == nullptr)
        return;
    // copyState is called for its side effect of flushing parameter values into the tree; the
    // returned copy is dropped.
    processor->paramsTree.copyState();
    processor->otherStateTree.copyState();
}

template class BandixController<float>;
} // namespace bdx

std::unique_ptr<bdx::BandixController<float>> makeSideChainEq (juce::AudioProcessorValueTreeState& params,
                                                               juce::AudioProcessorValueTreeState& otherState)
{
    auto controller = std::make_unique<bdx::BandixController<float>>();
    controller->processor = std::make_shared<bdx::BandixProcessor<float>> (params, otherState, std::function<void (int)> {});
    return controller;
}
