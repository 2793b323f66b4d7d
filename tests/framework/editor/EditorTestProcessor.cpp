#include "EditorTestProcessor.h"

using namespace orvix::test;

// The editor tests' product: a few parameters of the kinds the controls bind to.
void addProductParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout)
{
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { EditorTestIds::threshold, 1 }, "Threshold",
                                                             juce::NormalisableRange<float> (-60.0f, 0.0f), -20.0f));
    juce::NormalisableRange<float> attackRange (0.01f, 250.0f);
    attackRange.setSkewForCentre (10.0f);
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { EditorTestIds::attack, 1 }, "Attack",
                                                             attackRange, 10.0f));
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { EditorTestIds::power, 1 }, "Power", false));
    layout.add (std::make_unique<juce::AudioParameterInt> (juce::ParameterID { EditorTestIds::mode, 1 }, "Mode", 0, 2, 0));
}

cmn::PluginProcessor::BusesProperties createProductBuses()
{
    return cmn::PluginProcessor::BusesProperties()
        .withInput ("Input", juce::AudioChannelSet::stereo(), true)
        .withOutput ("Output", juce::AudioChannelSet::stereo(), true);
}

void orvix::test::pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}
