#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace cmn
{
class PluginEditor;

/** Base of the product's main panels and of the analyser panel: an opaque panel with a second set-up step. */
class PluginPanel : public juce::Component
{
public:
    explicit PluginPanel (PluginEditor& editor);
    ~PluginPanel() override;

    /** Called once by the editor after it made the panel, before the panel is shown; the result is ignored. */
    virtual bool initialise() { return true; }

    void paint (juce::Graphics& g) override;
    void resized() override {}

    PluginEditor& getEditor() const noexcept { return *editor; }

protected:
    PluginEditor* editor;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginPanel)
};
} // namespace cmn
