#pragma once

#include <framework/processor/CommonParameters.h>
#include <framework/processor/PluginProcessor.h>
#include <framework/processor/PresetListHost.h>

#include "support/PumpMessages.h"

#include <vector>

namespace orvix::test
{
/** Ids of the small test product's own parameters, added after the common ones. */
namespace TestProductIds
{
constexpr const char* threshold = "threshold"; // -60..0 dB, default -20
constexpr const char* mix = "mix";             // 0..100 %, default 100
constexpr const char* punch = "punch";         // bool, default off
} // namespace TestProductIds

/** An editor that offers the preset-list hook and counts its calls. */
class TestEditor : public juce::AudioProcessorEditor, public cmn::PresetListHost
{
public:
    explicit TestEditor (juce::AudioProcessor& p)
        : juce::AudioProcessorEditor (p) { setSize (100, 100); }
    bool rebuildPresetList() override
    {
        ++rebuilds;
        return true;
    }
    int rebuilds = 0;
};

/** A small product on the real framework processor: its processing doubles the signal, and every hook records
    what it was given. */
class TestProcessor : public cmn::PluginProcessor
{
public:
    struct Dispatch
    {
        juce::String id;
        float value;
        bool onMessageThread;
    };

    TestProcessor() = default;
    ~TestProcessor() override { shutDownFramework(); }

    void prepareProcessing (double rate, int size) override
    {
        preparedRate = rate;
        preparedBlockSize = size;
    }
    void releaseProcessing() override { ++releases; }
    void processAudio (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        ++processCalls;
        buffer.applyGain (processGain);
    }
    void processBypassedAudio (juce::AudioBuffer<float>&, juce::MidiBuffer&) override { ++bypassedCalls; }
    void onParameterChanged (const juce::String& id, float value) override
    {
        dispatches.push_back ({ id, value, juce::MessageManager::existsAndIsCurrentThread() });
    }
    // A closed loopback port: the manual link never leads anywhere real, even if a test opened it.
    juce::String getManualUrl() const override { return "http://127.0.0.1:1/manual.pdf"; }
    int getIconResourceId() const override { return 1; }
    juce::String getPresetFileExtension() const override { return ".kvox_preset"; }
    bool installFactoryPresets (const juce::File& folder) override
    {
        ++factoryInstalls;
        folder.getChildFile ("Factory.kvox_preset").replaceWithText ("<KV_Orvix/>");
        return factoryInstallSucceeds;
    }
    juce::AudioProcessorEditor* createEditor() override { return new TestEditor (*this); }
    int getAnalyserFlags() const override { return analyserFlags; }
    bool isBusesLayoutSupported (const BusesLayout& layout) const override
    {
        return acceptAnyLayout || cmn::PluginProcessor::isBusesLayoutSupported (layout);
    }

    std::vector<Dispatch> takeDispatches() { return std::exchange (dispatches, {}); }
    juce::RangedAudioParameter& parameter (const char* id) { return *params.getParameter (id); }

    float processGain = 2.0f;
    int analyserFlags = 0;
    bool acceptAnyLayout = false;
    bool factoryInstallSucceeds = true; // what installFactoryPresets reports, whatever it wrote
    double preparedRate = 0.0;
    int preparedBlockSize = 0;
    int releases = 0, processCalls = 0, bypassedCalls = 0, factoryInstalls = 0;
    std::vector<Dispatch> dispatches;
};
} // namespace orvix::test
