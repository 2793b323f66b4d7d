#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace cmn
{
class PluginEditor;

/** A panel docked at the editor's right edge with a close button; hidden until the product shows it. */
class PluginRightPanel : public juce::Component
{
public:
    /** The embedded close icon. */
    static constexpr int closeIconId = 64012;

    explicit PluginRightPanel (PluginEditor& editor);
    ~PluginRightPanel() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    juce::Button& getCloseButton() noexcept { return *closeButton; }

private:
    PluginEditor* editor;
    std::unique_ptr<juce::DrawableButton> closeButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginRightPanel)
};
} // namespace cmn
