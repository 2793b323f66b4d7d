/*
 * Puts the processor's own editor, or a generic one, into the frame window and keeps both sizes in
 * step: an editor that resizes itself resizes this component, and a new size from the window goes
 * back to the editor. Mute changes arrive through a Value shared with the holder and end in
 * inputMutedChanged. The frame must have created its holder before it constructs this component.
 */
#include "StndlPluginClientWnd.h"

#include "StndlPluginFrameWnd.h"

#include <framework/processor/BinaryResources.h>
#include <framework/processor/PluginProcessor.h>

#include <framework/editor/PluginEditor.h>

namespace cmn
{
StndlPluginClientWnd::StndlPluginClientWnd (StndlPluginFrameWnd& ownerWindow)
    : owner (ownerWindow)
{
    auto& holder = *owner.getPluginHolder();
    auto* processor = holder.getProcessor();

    if (processor != nullptr)
    {
        if (processor->hasEditor())
            editor.reset (processor->createEditorIfNeeded());
        else
            editor = std::make_unique<juce::GenericAudioProcessorEditor> (*processor);
    }

    inputMuteValue.referTo (holder.shouldMuteInput);

    if (editor != nullptr)
    {
        editor->addComponentListener (this);
        setSize (getSizeToContainEditor().getWidth(), getSizeToContainEditor().getHeight());
        addAndMakeVisible (editor.get());
    }

    if (holder.processorHasPotentialFeedbackLoop)
    {
        // Without a feedback loop nothing listens here and isInputMuted stays false, so the
        // toolbar indicator is hidden even while the shared value is true.
        inputMuteValue.addListener (this);
        isInputMuted = (bool) inputMuteValue.getValue();
    }

    // Adding a listener does not report the current value, so the first state is applied by hand.
    inputMutedChanged (isInputMuted);
}

StndlPluginClientWnd::~StndlPluginClientWnd()
{
    if (editor != nullptr)
    {
        // Listening stops before the teardown, and the processor is told while the editor still
        // exists, because it keeps a pointer to its active editor.
        editor->removeComponentListener (this);
        if (auto* processor = owner.getPluginHolder()->getProcessor())
            processor->editorBeingDeleted (editor.get());
        editor = nullptr;
    }
    inputMuteValue.removeListener (this);
    inputMuteValue.referTo (juce::Value());
}

juce::Rectangle<int> StndlPluginClientWnd::getSizeToContainEditor() const
{
    if (editor == nullptr)
        return {};
    // The editor's transform is included: a 400 x 300 editor scaled by 1.5 needs 600 x 450 here.
    return getLocalArea (editor.get(), editor->getLocalBounds());
}

void StndlPluginClientWnd::inputMutedChanged (bool isMuted)
{
    isInputMuted = isMuted;
    if (editor == nullptr)
        return;

    if (auto* constrainer = editor->getConstrainer())
    {
        const auto border = owner.getContentComponentBorder();
        const auto horizontal = border.getLeftAndRight();
        const auto vertical = border.getTopAndBottom();
        // The editor's limits exclude the window's border: a minimum width of 300 with 8 on either
        // side gives 316.
        owner.setResizeLimits (juce::jmax (10, constrainer->getMinimumWidth() + horizontal),
                               juce::jmax (10, constrainer->getMinimumHeight() + vertical),
                               constrainer->getMaximumWidth() + horizontal,
                               constrainer->getMaximumHeight() + vertical);
    }

    const auto size = getSizeToContainEditor();
    setSize (size.getWidth(), size.getHeight());

    if (auto* pluginEditor = dynamic_cast<PluginEditor*> (editor.get()))
        if (auto* toolbar = pluginEditor->getToolbar())
            toolbar->setInputMutedIndicatorVisible (isMuted);
}

void StndlPluginClientWnd::valueChanged (juce::Value& value)
{
    inputMutedChanged ((bool) value.getValue());
}

void StndlPluginClientWnd::componentMovedOrResized (juce::Component&, bool, bool)
{
    // setSize leads to resized(), which sets the editor's bounds again; the chain ends once the
    // size no longer changes.
    const auto size = getSizeToContainEditor();
    setSize (size.getWidth(), size.getHeight());
}

void StndlPluginClientWnd::resized()
{
    if (editor == nullptr)
        return;

    // Undoes the editor's transform: at a scale of 1.5, 600 x 450 here becomes editor bounds of
    // 400 x 300.
    const auto inverse = editor->getTransform().inverted();
    const auto topLeft = juce::Point<int> (0, 0).transformedBy (inverse);
    const auto area = getLocalBounds().toFloat().transformedBy (inverse);
    editor->setBoundsConstrained ({ topLeft.x, topLeft.y, juce::roundToInt (area.getWidth()), juce::roundToInt (area.getHeight()) });
}

void StndlPluginClientWnd::parentHierarchyChanged()
{
    if (getParentComponent() == nullptr || dynamic_cast<PluginEditor*> (editor.get()) == nullptr)
        return;

    auto* framework = dynamic_cast<PluginProcessor*> (owner.getPluginHolder()->getProcessor());
    if (framework == nullptr)
        return;

    const auto icon = loadResourceImage (framework->getIconResourceId());
    if (! icon.isValid())
        return;

    // The peer exists once the frame is on the desktop, which it joins asynchronously; joining
    // calls this method again.
    auto* peer = getPeer();
    if (peer == nullptr)
        return;

    if (auto* window = dynamic_cast<juce::DocumentWindow*> (&peer->getComponent()))
    {
        window->setIcon (icon);
        window->repaint();
    }
    peer->setIcon (icon);
}

void StndlPluginClientWnd::showAudioSettings()
{
    auto* holder = owner.getPluginHolder();
    if (dynamic_cast<PluginEditor*> (editor.get()) != nullptr)
        holder->showAudioSettingsDialog (editor.get());
    else
        holder->shouldMuteInput = false;
}
} // namespace cmn
