#pragma once

#include <framework/processor/PluginProcessor.h>

#include "support/MessagePump.h"
#include "support/PumpMessages.h"

namespace orvix::test
{
/** Ids of the editor tests' product parameters, added after the common ones. */
namespace EditorTestIds
{
constexpr const char* threshold = "threshold"; // -60..0 dB, default -20
constexpr const char* attack = "attack";       // 0.01..250 ms, skewed, default 10
constexpr const char* power = "power";         // bool, default off
constexpr const char* mode = "mode";           // 0..2 in steps of 1, default 0
} // namespace EditorTestIds

/** A minimal product on the real framework processor for the editor framework's tests. */
class EditorTestProcessor : public cmn::PluginProcessor
{
public:
    EditorTestProcessor() = default;
    ~EditorTestProcessor() override { shutDownFramework(); }

    void prepareProcessing (double, int) override {}
    void releaseProcessing() override {}
    void processAudio (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    juce::String getManualUrl() const override { return "http://127.0.0.1:1/manual.pdf"; }
    int getIconResourceId() const override { return 1; }
    juce::String getPresetFileExtension() const override { return ".kvox_preset"; }
    bool installFactoryPresets (const juce::File&) override { return true; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }

    juce::RangedAudioParameter& parameter (const char* id) { return *params.getParameter (id); }
};

/** Makes sure the X server knows the window-manager atoms that JUCE sets on new windows. A bare virtual display
    without a window manager lacks some of them, and JUCE 7.0.5 then sends atom 0, which ends the process.
    Runs by itself before main; JUCE reads the atoms once, when it first opens the display. */
void prepareDisplayForWindows();
} // namespace orvix::test
