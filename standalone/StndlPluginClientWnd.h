#pragma once

#include <framework/editor/InputMuteHost.h>

#include <juce_audio_processors/juce_audio_processors.h>

namespace cmn
{
class StndlPluginFrameWnd;

/** The main window's content: hosts the processor's editor, follows its size and the feedback-loop mute. */
class StndlPluginClientWnd : public juce::Component,
                             public InputMuteHost,
                             private juce::Value::Listener,
                             private juce::ComponentListener
{
public:
    explicit StndlPluginClientWnd (StndlPluginFrameWnd& owner);
    ~StndlPluginClientWnd() override;

    void resized() override;
    void parentHierarchyChanged() override;

    /** Opens the audio settings over a framework editor; with any other editor it only unmutes the input. */
    void showAudioSettings() override;

    juce::AudioProcessorEditor* getEditor() const noexcept { return editor.get(); }
    juce::Rectangle<int> getSizeToContainEditor() const;

private:
    void valueChanged (juce::Value& value) override;
    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;
    void inputMutedChanged (bool isMuted);

    StndlPluginFrameWnd& owner;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    juce::Value inputMuteValue;
    bool isInputMuted = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StndlPluginClientWnd)
};
} // namespace cmn
