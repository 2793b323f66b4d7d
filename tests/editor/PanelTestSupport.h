#pragma once

#include "support/GLTestHarness.h"
#include "support/MessagePump.h"

#include <compressor/IMeterProcessor.h>
#include <compressor/OrvixProcessor.h>
#include <editor/DisplaySourceHost.h>
#include <framework/editor/PluginEditor.h>

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace orvix::test
{
/** A meter source whose channel count and values the test sets. */
struct FakeMeterSource final : mtr::IMeterProcessor
{
    explicit FakeMeterSource (bool isReversed)
        : IMeterProcessor (isReversed) {}

    void prepare (int numChannels, double) override { channels = numChannels; }
    int getNumChannels() const override { return channels; }
    void updateChannel (int, float, float, float, float, int) override {}
    void advance (float, float, float) override {}
    void getSnapshot (mtr::MeterSnapshot& out) const override { out = snapshot; }
    float getLevel (int) const override { return 0.0f; }

    /** Every value of every channel at the floor, as an idle source reads. */
    void setAll (float db)
    {
        snapshot.level.fill (db);
        snapshot.levelHold.fill (db);
        snapshot.peak.fill (db);
        snapshot.peakHold.fill (db);
        snapshot.maxPeak.fill (db);
        snapshot.maxSecondPeak.fill (db);
    }

    int channels = 0;
    mtr::MeterSnapshot snapshot {};
};

/** The framework editor on the product processor with the display source the product's views are made
    from, and nothing else of the product's own: panels under test are made on it and shown in windows of
    their own. */
class PanelTestEditor : public DisplaySourceHost, public cmn::PluginEditor
{
public:
    explicit PanelTestEditor (cmn::PluginProcessor& p)
        : DisplaySourceHost (p), cmn::PluginEditor (p) {}

    std::unique_ptr<juce::Component> createControlPanel() override { return nullptr; }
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

/** A desktop window with a render manager, as an editor has, around the component under test; it takes
    pointer events through its peer. */
struct GpuWindow : juce::Component
{
    GpuWindow (int width, int height, juce::Point<int> position = { 1500, 40 })
    {
        setBounds (position.x, position.y, width, height);
        setOpaque (true);
        addToDesktop (0);
        setVisible (true);
        manager = std::make_unique<juce::Render3DManager> (*this);
    }

    ~GpuWindow() override
    {
        content = nullptr; // GPU views unregister while the manager exists
        manager = nullptr;
        removeFromDesktop();
    }

    void paint (juce::Graphics&) override {}

    void show (std::unique_ptr<juce::Component> c, juce::Rectangle<int> bounds)
    {
        content = std::move (c);
        addAndMakeVisible (*content);
        content->setBounds (bounds);
    }

    void mouse (juce::Point<float> position, juce::ModifierKeys mods = {})
    {
        time += 20;
        getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, mods,
                                     juce::MouseInputSource::defaultPressure, 0.0f, time);
    }
    void press (juce::Point<float> position) { mouse (position, juce::ModifierKeys::leftButtonModifier); }
    void release (juce::Point<float> position) { mouse (position); }
    void click (juce::Point<float> position)
    {
        press (position);
        release (position);
    }

    std::unique_ptr<juce::Render3DManager> manager;
    std::unique_ptr<juce::Component> content;
    juce::int64 time = 1000;
};

/** The product processor with a framework editor made on it (not shown, not initialised). */
struct EditorOnProcessor
{
    EditorOnProcessor() { editor = std::make_unique<PanelTestEditor> (processor); }
    ~EditorOnProcessor() { processor.editorBeingDeleted (editor.get()); }

    float plainValue (const char* id)
    {
        auto* p = processor.params.getParameter (id);
        return p->convertFrom0to1 (p->getValue());
    }

    OrvixProcessor processor;
    std::unique_ptr<PanelTestEditor> editor;
};
/** Sets a parameter by its plain value, as a host's automation does. */
inline void setPlain (OrvixProcessor& processor, const char* id, float plainValue)
{
    auto* parameter = processor.params.getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}
} // namespace orvix::test
