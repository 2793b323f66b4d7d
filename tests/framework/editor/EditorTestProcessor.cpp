/*
 * Supplies the parameters and stereo buses of a small test product, a helper that runs the message
 * loop for a given time, and a step that registers window-manager atoms with the X server. That
 * last step runs during static initialisation, through the constant at the end, so it comes before
 * main.
 */
#include "EditorTestProcessor.h"

using namespace orvix::test;

// The editor tests' product: a few parameters of the kinds the controls bind to.
void addProductParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout)
{
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { EditorTestIds::threshold, 1 }, "Threshold",
                                                             juce::NormalisableRange<float> (-60.0f, 0.0f), -20.0f));
    juce::NormalisableRange<float> attackRange (0.01f, 250.0f);
    // The skew puts 10 ms at the middle of the normalised range: 0 to 0.5 covers 0.01 to 10 ms,
    // and 0.5 to 1 covers 10 to 250 ms.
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

void orvix::test::prepareDisplayForWindows()
{
    // The library is looked up at run time; if it, its functions or a display is not available,
    // the function returns without doing anything.
    juce::DynamicLibrary x11 ("libX11.so.6");
    using OpenDisplay = void* (*) (const char*);
    using InternAtom = unsigned long (*) (void*, const char*, int);
    auto open = reinterpret_cast<OpenDisplay> (x11.getFunction ("XOpenDisplay"));
    auto intern = reinterpret_cast<InternAtom> (x11.getFunction ("XInternAtom"));
    if (open == nullptr || intern == nullptr)
        return;
    // A null name makes Xlib take the display from the DISPLAY environment variable.
    auto* display = open (nullptr);
    if (display == nullptr)
        return;
    // The final argument 0 is Xlib's only-if-exists flag turned off, so an atom the server lacks
    // is created.
    for (auto* name : { "KWM_WIN_DECORATION", "WM_CHANGE_STATE", "WM_DELETE_WINDOW", "WM_PROTOCOLS", "WM_STATE", "WM_TAKE_FOCUS",
                        "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE", "_MOTIF_WM_HINTS", "_NET_FRAME_EXTENTS", "_NET_WM_ALLOWED_ACTIONS",
                        "_NET_WM_PING", "_NET_WM_STATE", "_NET_WM_STATE_FULLSCREEN", "_NET_WM_STATE_HIDDEN", "_NET_WM_WINDOW_TYPE",
                        "_NET_WM_WINDOW_TYPE_COMBO", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WORKAREA", "_WIN_HINTS" })
        intern (display, name, 0);
    // The connection stays open: a virtual display resets, forgetting the atoms, when its last client leaves.
}

namespace
{
// JUCE looks the atoms up once, when it first opens the display: they must exist before that.
[[maybe_unused]] const bool displayPrepared = (orvix::test::prepareDisplayForWindows(), true);
} // namespace
