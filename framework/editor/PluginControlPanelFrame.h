#pragma once

#include "PluginEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace cmn
{
class PluginControlPanel;

/** The floating frame of the control panel over the main panel: a title strip with an icon and a collapse
    button, a drop shadow, dragging, and collapsing to a small logo box (the flag is kept in the processor). */
class PluginControlPanelFrame : public juce::Component, public PluginEditor::CollapsibleFrame
{
public:
    static constexpr int defaultTitleHeight = 20;

    PluginControlPanelFrame (PluginEditor& editor, PluginControlPanel* controlPanel);
    ~PluginControlPanelFrame() override;

    virtual int getCollapsedWidth() { return 120; }
    virtual int getCollapsedHeight() { return 100; }

    bool isCollapsed() const override { return collapsed; }
    /** Shows or hides the panel, stores the flag, resizes keeping the right edge and, on screen, lets the
        editor store and clamp the new position. */
    void setCollapsed (bool shouldBeCollapsed) override;
    /** Sizes the frame for its state, keeping its right edge. */
    void updateSize();

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;

    int getTitleHeight() const noexcept { return titleHeight; }

    /** "Collapse" with its icon while expanded, "Expand" with the other icon while collapsed. */
    class CollapseButton : public juce::TextButton
    {
    public:
        explicit CollapseButton (PluginControlPanelFrame& frame);

        /** 2 x height and the wider of the two texts in the bold font. */
        int getBestWidth (int height) const;
        void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

        juce::String getCurrentText() const { return texts[collapsed ? 0 : 1]; }

    private:
        friend class PluginControlPanelFrame;

        juce::StringArray texts { "Expand", "Collapse" };
        PluginControlPanelFrame& frame;
        bool collapsed = false;
        std::unique_ptr<juce::Drawable> expandedIcon;
        std::unique_ptr<juce::Drawable> collapsedIcon;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CollapseButton)
    };

    CollapseButton& getCollapseButton() noexcept { return *collapseButton; }

private:
    juce::Point<int> getCentreOnScreen() const;

    PluginEditor* editor;
    juce::Component::SafePointer<PluginControlPanel> controlPanel;
    juce::DropShadow shadow { juce::Colours::black.withAlpha ((juce::uint8) 0x66), 19, { 2, 2 } };
    std::unique_ptr<CollapseButton> collapseButton;
    int titleHeight = defaultTitleHeight;
    bool collapsed = false;
    juce::Point<int> dragStartCentre;
    std::unique_ptr<juce::Drawable> titleIcon;
    juce::Image logo;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginControlPanelFrame)
};
} // namespace cmn
