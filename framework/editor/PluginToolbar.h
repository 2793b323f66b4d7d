#pragma once

#include "PluginLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace cmn
{
class PluginEditor;

/** The strip at the top of every editor: main menu, presets, A/B states, undo and redo, online help, and in
    the standalone program the input-muted indicator. Keeps its buttons' enabled and lit states current. */
class PluginToolbar : public juce::Component,
                      public juce::ChangeListener
{
public:
    /** The indicator's face: a red plate, darker while pressed and lighter while hovered, under a white icon. */
    class InputMutedButtonLF : public PluginLookAndFeel
    {
    public:
        void drawDrawableButton (juce::Graphics&, juce::DrawableButton&, bool isHighlighted, bool isDown) override;
    };

    static constexpr int comboWidth = 260;

    explicit PluginToolbar (PluginEditor& editor);
    ~PluginToolbar() override;

    /** Shows or hides the indicator and lays the toolbar out again. */
    void setInputMutedIndicatorVisible (bool shouldBeVisible);

    /** Puts the preset combo in its slot; the toolbar listens to it for its enabling pass. */
    void setPresetCombo (std::unique_ptr<juce::Component> combo, juce::ChangeBroadcaster* changes);
    juce::Component* getPresetCombo() const noexcept { return presetCombo.get(); }

    void paint (juce::Graphics& g) override;
    void resized() override;
    /** The enabling pass, for messages of the undo manager, the preset combo and the active A/B element. */
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    juce::DrawableButton& getMenuButton() const noexcept { return *menuButton; }
    juce::DrawableButton& getUndoButton() const noexcept { return *undoButton; }
    juce::DrawableButton& getRedoButton() const noexcept { return *redoButton; }
    juce::DrawableButton& getSavePresetButton() const noexcept { return *savePresetButton; }
    juce::DrawableButton& getSavePresetAsButton() const noexcept { return *savePresetAsButton; }
    juce::DrawableButton& getSyncButton() const noexcept { return *syncButton; }
    juce::DrawableButton& getStateAButton() const noexcept { return *stateAButton; }
    juce::DrawableButton& getStateBButton() const noexcept { return *stateBButton; }
    juce::DrawableButton& getPrevPresetButton() const noexcept { return *prevPresetButton; }
    juce::DrawableButton& getNextPresetButton() const noexcept { return *nextPresetButton; }
    juce::DrawableButton& getDeletePresetButton() const noexcept { return *deletePresetButton; }
    juce::DrawableButton& getInputMutedButton() const noexcept { return *inputMutedButton; }
    juce::DrawableButton& getHelpButton() const noexcept { return *helpButton; }

private:
    /** Posts the action; it runs only when the toolbar still exists by then. */
    void defer (std::function<void (PluginToolbar&)> action);
    void stepPreset (int direction);

    std::unique_ptr<juce::Component> presetCombo;
    juce::ChangeBroadcaster* presetComboChanges = nullptr;
    PluginEditor& editor;
    std::unique_ptr<juce::DrawableButton> menuButton, undoButton, redoButton, syncButton, stateAButton, stateBButton,
        prevPresetButton, nextPresetButton, deletePresetButton, savePresetButton, savePresetAsButton;
    std::unique_ptr<InputMutedButtonLF> inputMutedLookAndFeel;
    std::unique_ptr<juce::DrawableButton> inputMutedButton;
    std::unique_ptr<juce::DrawableButton> helpButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginToolbar)
};
} // namespace cmn
