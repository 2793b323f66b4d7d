#include <framework/processor/CommonParameters.h>
#include <framework/processor/PluginProcessor.h>

// The editor framework these views are built on brings the framework's processor along (its preset
// code asks it for the presets folder), and that asks the product for its buses and parameters. The
// views' tests have no product of their own: plain stereo, no parameters beyond the common ones.
void addProductParameters (juce::AudioProcessorValueTreeState::ParameterLayout&) {}

cmn::PluginProcessor::BusesProperties createProductBuses()
{
    return cmn::PluginProcessor::BusesProperties()
        .withInput ("Input", juce::AudioChannelSet::stereo(), true)
        .withOutput ("Output", juce::AudioChannelSet::stereo(), true);
}
