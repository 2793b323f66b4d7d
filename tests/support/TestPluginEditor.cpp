/*
 * Builds a small plugin editor for tests, with a blank control panel and a collapsible frame
 * around it. ShellTestProcessor constructs the editor, runs the test's hook on it, then calls
 * initialise, so a main panel factory set in the hook is in place by then. The frame writes its
 * collapsed state back to the processor, and a frame made later starts from that.
 */
#include "TestPluginEditor.h"

namespace orvix::test
{
TestControlPanelFrame::TestControlPanelFrame (cmn::PluginProcessor& p, juce::Component* heldPanel)
    : processor (p),
      panel (heldPanel)
{
    addAndMakeVisible (*panel);
    setCollapsed (processor.ctrlPanelCollapsed.load());
}

void TestControlPanelFrame::setCollapsed (bool shouldBeCollapsed)
{
    collapsed = shouldBeCollapsed;
    processor.ctrlPanelCollapsed = collapsed;
    panel->setTopLeftPosition (0, 0);
    // The right edge stays where it was.
    const auto size = collapsed ? juce::Rectangle<int> (124, 124) : panel->getLocalBounds();
    // With the right edge at 1000, a 400 wide frame at x 600 collapses to 124 wide at x 876.
    setBounds (getRight() - size.getWidth(), getY(), size.getWidth(), size.getHeight());
}

//==============================================================================
TestPluginEditor::TestPluginEditor (cmn::PluginProcessor& p, const TestEditorOptions& editorOptions)
    : cmn::PluginEditor (p),
      options (editorOptions)
{
    setSize (options.width, options.height);
}

std::unique_ptr<juce::Component> TestPluginEditor::createControlPanel()
{
    // A zero width or height alone also counts as empty and gives no panel.
    if (options.controlPanelSize.isEmpty())
        return nullptr;
    auto panel = std::make_unique<juce::Component> ("test control panel");
    panel->setSize (options.controlPanelSize.getWidth(), options.controlPanelSize.getHeight());
    return panel;
}

std::unique_ptr<juce::Component> TestPluginEditor::createControlPanelFrame (cmn::PluginEditor& editor, juce::Component* panel)
{
    return std::make_unique<TestControlPanelFrame> (editor.getProcessor(), panel);
}

std::unique_ptr<cmn::PluginPanel> TestPluginEditor::createMainPanel()
{
    return mainPanelFactory ? mainPanelFactory (*this) : cmn::PluginEditor::createMainPanel();
}

//==============================================================================
juce::AudioProcessorEditor* ShellTestProcessor::createEditor()
{
    auto* editor = new TestPluginEditor (*this, editorOptions);
    if (beforeInitialise)
        beforeInitialise (*editor);
    editor->initialise();
    return editor;
}
} // namespace orvix::test
