/*
 * Supplies the free functions that give the test product its parameters and buses, plus the
 * message pump with which tests let queued callbacks run.
 */
#include "TestProduct.h"

using namespace orvix::test;

// The test executable's product: three parameters of its own after the common ones.
void addProductParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout)
{
    // Tests that use normalised values see the default of -20 in -60..0 as 40/60, about 0.667.
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { TestProductIds::threshold, 1 }, "Threshold",
                                                             juce::NormalisableRange<float> (-60.0f, 0.0f), -20.0f));
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { TestProductIds::mix, 1 }, "Mix",
                                                             juce::NormalisableRange<float> (0.0f, 100.0f), 100.0f));
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { TestProductIds::punch, 1 }, "Punch", false));
}

cmn::PluginProcessor::BusesProperties createProductBuses()
{
    return cmn::PluginProcessor::BusesProperties()
        .withInput ("Input", juce::AudioChannelSet::stereo(), true)
        .withOutput ("Output", juce::AudioChannelSet::stereo(), true);
}

void orvix::test::pumpMessages (int milliseconds)
{
    // Blocks the caller for the given time while messages are delivered, so it has to be called on
    // the message thread.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}
