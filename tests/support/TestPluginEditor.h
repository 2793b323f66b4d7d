#pragma once

#include "framework/processor/TestProduct.h"

#include <framework/editor/PluginEditor.h>

namespace orvix::test
{
/** What the small test editor is made with. */
struct TestEditorOptions
{
    int width = 1024;
    int height = 700;
    /** 0 × 0: no control panel. */
    juce::Rectangle<int> controlPanelSize { 0, 0, 400, 200 };
    bool collapsed = false;
};

/** A control-panel frame for tests: as big as the panel it holds, collapsible. */
class TestControlPanelFrame : public juce::Component, public cmn::PluginEditor::CollapsibleFrame
{
public:
    TestControlPanelFrame (cmn::PluginProcessor& p, juce::Component* panel);
    bool isCollapsed() const override { return collapsed; }
    void setCollapsed (bool shouldBeCollapsed) override;

private:
    cmn::PluginProcessor& processor;
    juce::Component* panel;
    bool collapsed = false;
};

/** The small product editor of the test product: the framework editor with a plain control panel. */
class TestPluginEditor : public cmn::PluginEditor
{
public:
    TestPluginEditor (cmn::PluginProcessor& p, const TestEditorOptions& options);

    std::unique_ptr<juce::Component> createControlPanel() override;
    std::unique_ptr<juce::Component> createControlPanelFrame (cmn::PluginEditor& editor, juce::Component* panel) override;

    /** Set by the test before initialise: replaces the main panel. */
    std::function<std::unique_ptr<cmn::PluginPanel> (cmn::PluginEditor&)> mainPanelFactory;
    std::unique_ptr<cmn::PluginPanel> createMainPanel() override;

    TestEditorOptions options;
};

/** The test product with the framework editor, made and initialised the way the product does it. */
class ShellTestProcessor : public TestProcessor
{
public:
    ShellTestProcessor() = default;
    ~ShellTestProcessor() override { shutDownFramework(); }

    juce::AudioProcessorEditor* createEditor() override;

    TestEditorOptions editorOptions;
    /** Runs on the new editor between construction and initialise. */
    std::function<void (TestPluginEditor&)> beforeInitialise;
};
} // namespace orvix::test
