#pragma once

#include <framework/editor/PluginControlPanelFrame.h>
#include <framework/editor/PluginLookAndFeel.h>

#include <memory>

/** The compressor's control-panel frame: the framework's floating frame with four toggles that choose the
    plot's views, in a row in the header while expanded and stacked under it while collapsed. */
class OrvixControlPanelFrame : public cmn::PluginControlPanelFrame
{
public:
    class ShowSwitchBtn;

    /** A toggle's colours: its tint while on, the shared palette while off. */
    class ShowSwitchBtnLookAndFeel : public cmn::PluginLookAndFeel
    {
    public:
        ShowSwitchBtnLookAndFeel (ShowSwitchBtn& owner, juce::Colour tint);

        const juce::Colour& getButtonColour() override;
        const juce::Colour& getButtonOverColour() override;
        const juce::Colour& getButtonDownColour() override;

        const juce::Colour onColour, onDownColour, onOverColour;

    private:
        ShowSwitchBtn& owner;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ShowSwitchBtnLookAndFeel)
    };

    /** One view toggle, tinted in the colour of the curve it shows. */
    class ShowSwitchBtn : public juce::TextButton
    {
    public:
        ShowSwitchBtn (const juce::Colour& baseColour, int viewId);
        ~ShowSwitchBtn() override;

        /** Flips the state without a notification; JUCE calls onClick next. */
        void clicked() override;

        int getViewId() const noexcept { return viewId; }
        const juce::Colour& getTint() const noexcept { return tint; }
        ShowSwitchBtnLookAndFeel& getOwnLookAndFeel() noexcept { return lookAndFeel; }

    private:
        const juce::Colour tint;
        ShowSwitchBtnLookAndFeel lookAndFeel;
        const int viewId;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ShowSwitchBtn)
    };

    enum ViewId
    {
        inputView = 1,
        outputView = 2,
        gainReduceView = 4,
        kneeView = 8
    };

    OrvixControlPanelFrame (cmn::PluginEditor& editor, cmn::PluginControlPanel* panel);
    ~OrvixControlPanelFrame() override;

    /** The base's collapsing, then the toggles move between the header and the stack. */
    void setCollapsed (bool shouldBeCollapsed) override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    int getCollapsedWidth() override;
    int getCollapsedHeight() override;

    /** The toggle of one view id; null for any other id. */
    ShowSwitchBtn* getToggle (int viewId) const noexcept;
    int getToggleWidth() const noexcept { return toggleWidth; }

private:
    void toggleClicked();

    cmn::PluginEditor& editor;
    juce::Array<ShowSwitchBtn*> toggles;
    std::unique_ptr<ShowSwitchBtn> inputToggle, outputToggle, gainReduceToggle, kneeToggle;
    int toggleWidth = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvixControlPanelFrame)
};
