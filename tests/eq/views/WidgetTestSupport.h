#pragma once

#include "support/NullProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace orvix::test
{
/** A processor with no audio work whose parameter tree the widgets bind to. */
struct WidgetTestProcessor : NullProcessor
{
    WidgetTestProcessor()
        : parameters (*this, nullptr, "state", makeLayout())
    {
    }

    static juce::AudioProcessorValueTreeState::ParameterLayout makeLayout()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "depth", 1 }, "Depth",
                                                                 juce::NormalisableRange<float> (0.0f, 100.0f), 40.0f));
        layout.add (std::make_unique<juce::AudioParameterFloat> (
            juce::ParameterID { "range", 1 }, "Range", juce::NormalisableRange<float> (-30.0f, 30.0f), 0.0f,
            juce::AudioParameterFloatAttributes().withStringFromValueFunction ([] (float v, int) { return juce::String (v, 1) + " dB"; })));
        layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "mode", 1 }, "Mode",
                                                                  juce::StringArray { "Peak", "RMS", "Auto" }, 0));
        layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "ext", 1 }, "External", false));
        return layout;
    }

    juce::RangedAudioParameter& parameter (const char* id) { return *parameters.getParameter (id); }


    juce::AudioProcessorValueTreeState parameters;
};

/** Counts a parameter's change gestures. */
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    explicit GestureCounter (juce::AudioProcessorParameter& p)
        : parameter (p) { parameter.addListener (this); }
    ~GestureCounter() override { parameter.removeListener (this); }
    void parameterValueChanged (int, float) override { ++changes; }
    void parameterGestureChanged (int, bool starting) override { ++(starting ? begins : ends); }

    juce::AudioProcessorParameter& parameter;
    int begins = 0, ends = 0, changes = 0;
};

/** A desktop window around one widget, so that it gets pointer events through its peer. It sits in a
    corner of the screen where other tests' windows do not, since tests share one display. Tests run in
    processes of their own, in parallel, and the display has one pointer: a host holds a lock across
    processes for its lifetime, so that no other test moves the pointer over it or puts its window there. */
struct DesktopHost : juce::Component
{
    explicit DesktopHost (juce::Component& content, int width, int height)
        : pointerLock (juce::String ("orvix-tests-pointer") + juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).replaceCharacter (':', '-'))
    {
        // A generous watchdog: another test holds it for a second or two at most.
        pointerLock.enter (120000);
        setBounds (1600, 1000, width, height);
        addAndMakeVisible (content);
        content.setBounds (getLocalBounds());
        addToDesktop (0);
        setVisible (true);
    }
    ~DesktopHost() override
    {
        if (pointerMoved)
            juce::Desktop::setMousePosition ({ 1919, 1079 }); // off every test window again
        removeFromDesktop();
        pointerLock.exit();
    }

    /** Moves the display's pointer too: hover state is read from where the display has it. */
    void hover (juce::Point<float> position)
    {
        pointerMoved = true;
        juce::Desktop::setMousePosition (localPointToGlobal (position).roundToInt());
        mouse (position);
    }

    void mouse (juce::Point<float> position, juce::ModifierKeys mods = {})
    {
        time += 20;
        getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, mods,
                                     juce::MouseInputSource::defaultPressure, 0.0f, time);
    }
    void press (juce::Point<float> position) { mouse (position, juce::ModifierKeys::leftButtonModifier); }
    void release (juce::Point<float> position) { mouse (position); }
    void leave() { mouse ({ -50.0f, -50.0f }); }

    juce::InterProcessLock pointerLock;
    juce::int64 time = juce::Time::currentTimeMillis();
    bool pointerMoved = false;
};

inline void pumpMessages (int milliseconds = 50)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}
} // namespace orvix::test
