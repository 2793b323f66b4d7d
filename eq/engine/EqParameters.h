#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <cstdint>
#include <memory>

/** Every parameter that drives the equaliser, the choice lists they offer and the tables that turn
    a choice index into an engineering value. */
namespace bdx
{
/** Suffixes of the per-band parameter ids (joined to a band prefix by makeBandParamId). */
namespace bandParamIds
{
constexpr const char* used = "used";
constexpr const char* powered = "powered";
constexpr const char* type = "type";
constexpr const char* slope = "slope";
constexpr const char* freq = "freq";
constexpr const char* gain = "gain";
constexpr const char* q = "q";
constexpr const char* routing = "routing"; // views follow it where a tree has it; the product's has not
} // namespace bandParamIds

/** Ids of the engine-wide parameters, in the order createGlobalParameters returns them. */
namespace globalParamIds
{
constexpr const char* selectedBandIdx = "selected_band_idx";
constexpr const char* highlightedBandIdx = "highlighted_band_idx";
constexpr const char* maximumDb = "maximum_db";
constexpr const char* fftInOn = "fft_in_on";
constexpr const char* fftOutOn = "fft_out_on";
constexpr const char* fftSideOn = "fft_side_on";
constexpr const char* fftOrder = "fft_order";
constexpr const char* fftSpeed = "fft_speed";
constexpr const char* fftTilt = "fft_tilt";
constexpr const char* conflictOn = "conflict_on";
constexpr const char* conflictStrength = "conflict_strength";
constexpr const char* conflictScale = "conflict_scale";
} // namespace globalParamIds

constexpr int numGlobalParameters = 12;

// Choice lists, index = choice value.
extern const juce::StringArray filterTypeNames;
extern const juce::StringArray slopeNames;
extern const juce::StringArray bandIndexNames;
extern const juce::StringArray maximumDbNames;
extern const juce::StringArray analyzerModeNames;
extern const juce::StringArray fftOrderNames;
extern const juce::StringArray fftSpeedNames;
extern const juce::StringArray fftTiltNames;
extern const juce::StringArray offOnNames;
extern const juce::StringArray routingNames;

// Tables indexed by a choice value.
constexpr std::array<float, 7> slopeValues { 6.0f, 12.0f, 24.0f, 36.0f, 48.0f, 72.0f, 96.0f };
constexpr std::array<std::uint64_t, 7> slopeOrders { 1, 2, 4, 6, 8, 12, 16 };
constexpr std::array<float, 3> maximumDbValues { 6.0f, 12.0f, 30.0f };
constexpr std::array<float, 6> fftSpeedCoefficients { 0.9f, 0.93f, 0.95f, 0.98f, 0.99f, 1.0f };
constexpr std::array<float, 5> fftTiltValues { 0.0f, 1.5f, 3.0f, 4.5f, 6.0f };

/** Level with which an analyser channel fills an empty spectrum. */
constexpr float emptySpectrumDb = -144.0f;

// Value ranges of the float parameters.
extern const juce::NormalisableRange<float> bandFrequencyRange;
extern const juce::NormalisableRange<float> bandGainRange;
extern const juce::NormalisableRange<float> bandQRange;
extern const juce::NormalisableRange<float> highlightedBandRange;
extern const juce::NormalisableRange<float> conflictStrengthRange;
extern const juce::NormalisableRange<float> conflictScaleRange;

// Per-band parameter factories, for band 0, 1 or 2; a product passes its own start-up band as the defaults.
std::unique_ptr<juce::AudioParameterBool> makeBandUsedParameter (int band, bool defaultValue = false);
std::unique_ptr<juce::AudioParameterBool> makeBandPoweredParameter (int band, bool defaultValue = true);
std::unique_ptr<juce::AudioParameterChoice> makeBandTypeParameter (int band, bool automatable, int defaultIndex = 0);
std::unique_ptr<juce::AudioParameterChoice> makeBandSlopeParameter (int band, bool automatable, int defaultIndex = 1);
std::unique_ptr<juce::AudioParameterFloat> makeBandFreqParameter (int band, float defaultHz = 1000.0f);
std::unique_ptr<juce::AudioParameterFloat> makeBandGainParameter (int band, bool automatable, float defaultDb = 0.0f);
std::unique_ptr<juce::AudioParameterFloat> makeBandQParameter (int band, bool automatable, float defaultQ = 0.707f);

/** The twelve engine-wide view and analyser parameters, in their fixed order. The caller moves
    the elements out into its own layout. */
juce::OwnedArray<juce::RangedAudioParameter> createGlobalParameters();
} // namespace bdx
