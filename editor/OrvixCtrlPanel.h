#pragma once

#include <framework/editor/ParamControlStatic.h>
#include <framework/editor/ParameterWatch.h>
#include <framework/editor/PluginControlPanel.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <vector>

class OrvixEditor;

/** The compressor's control panel: the knobs and switches of the full and the easy mode over the front-panel
    picture, two indicators of the mode in force, and which controls that mode and the bypass leave enabled. */
class OrvixCtrlPanel : public cmn::PluginControlPanel
{
public:
    static constexpr float backgroundScale = 0.4f;
    static constexpr juce::uint32 knobTextColour = 0xff81b1ff;
    static constexpr float knobTextHeight = 14.0f;

    explicit OrvixCtrlPanel (OrvixEditor& editor);
    ~OrvixCtrlPanel() override;

    /** Builds the controls in the processor's parameter order, then the indicators; applies the rules. */
    bool initialise() override;

    /** The embedded image strips of the panel's controls and indicators (the largest pictures an editor decodes). */
    static std::vector<int> getStripResourceIds();
    /** The panel offers no context menu. */
    void showContextMenu() override {}

    /** Makes the control of one parameter from the control table; nothing for an id not in it. */
    void createControl (const juce::String& id, juce::RangedAudioParameter& parameter);
    /** Indicator frames and enabled controls from "bypass" and "easy_power". [message thread] */
    void updateEnablement();

    void paint (juce::Graphics& g) override;

    cmn::ParamControlStatic* getModeIndicator() const noexcept { return modeIndicator; }
    cmn::ParamControlStatic* getEasyModeIndicator() const noexcept { return easyModeIndicator; }
    const juce::Array<juce::Component*>& getFullModeControls() const noexcept { return fullModeControls; }
    const juce::Array<juce::Component*>& getEasyModeControls() const noexcept { return easyModeControls; }
    juce::Component* getMakeUpControl() const noexcept { return makeUpControl; }
    /** The control of a parameter, null when the panel has none. */
    cmn::ParamControlBase* findControl (const juce::String& parameterId) const;

private:
    float getPlainValue (const char* parameterId) const;

    cmn::ParamControlStatic* easyModeIndicator = nullptr;
    cmn::ParamControlStatic* modeIndicator = nullptr;
    juce::Array<juce::Component*> fullModeControls;
    juce::Array<juce::Component*> easyModeControls;
    juce::Component* makeUpControl = nullptr;
    // "bypass", "easy_power" and "auto_makeup" changes, on whatever thread, update the enablement at the
    // next frame tick. Last: it stops listening before the controls go.
    cmn::ParameterWatch watch { [this] (cmn::ParameterWatch::Changes) { updateEnablement(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvixCtrlPanel)
};
