#pragma once

#include "ParamControlBase.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>

namespace cmn
{
class PluginEditor;
class PluginControlPanelFrame;

/** Whether the desktop's main mouse source is a touch source; asked once and remembered for the run. */
bool isTouchInput();

/** Replaces the touch answer (tests; a virtual display has no touch); nullopt asks the desktop again once. */
void setTouchInputOverride (std::optional<bool> isTouch);

/** Base of a product's control panel: the scaled front-panel picture with the product's parameter controls
    placed at fractions of the panel's size. Dragged, collapsed and given a context menu through its frame. */
class PluginControlPanel : public juce::Component, private juce::Timer
{
public:
    static constexpr int longPressMs = 750;
    static constexpr int backgroundResourceId = 10;

    PluginControlPanel (PluginEditor& editor, float scale);
    ~PluginControlPanel() override;

    /** The product builds its controls here; called once by the editor's initialise. */
    virtual bool initialise() = 0;
    /** On a right-button press, or a touch press held for 750 ms. */
    virtual void showContextMenu() = 0;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;

    /** The seasonal picture for a local date: 64031 on 21-31 December, 64032 on 21-31 October, else 0. */
    static int getSeasonalOverlayId (const juce::Time& localTime);

    PluginEditor& getEditor() const noexcept { return *editor; }
    float getScale() const noexcept { return scale; }
    const juce::OwnedArray<ParamControlBase>& getControls() const noexcept { return controls; }
    juce::Drawable* getSeasonalOverlay() const noexcept { return seasonalOverlay.get(); }

protected:
    /** Takes the control and shows it; it is placed at its skin's fractions by resized. */
    ParamControlBase* addControl (ParamControlBase* control);

    PluginEditor* editor;
    juce::Point<int> dragStartCentre;
    juce::Image backgroundImage;
    juce::Image scaledBackground;
    int backgroundWidth = 0;
    int backgroundHeight = 0;
    float scale;
    juce::OwnedArray<ParamControlBase> controls;
    std::unique_ptr<juce::Drawable> seasonalOverlay;

private:
    void timerCallback() override;
    PluginControlPanelFrame* getFrame() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginControlPanel)
};
} // namespace cmn
