/*
 * Runs a modal panel laid over an owner component. show builds a Callback with the dialog inside
 * it, whose constructor adds the dialog to the owner, then enters the modal state and hands the
 * callback to JUCE's modal manager, which ends the dialog's life by deleting it. The content's
 * bounds drive the layout: when the content is placed, dragged or resized, updateFrame derives the
 * frame, the button's place and the outline that paint uses. closeAsync posts a command, and
 * handleCommandMessage answers it by leaving the modal state.
 */
#include "FullClientDialog.h"

#include "IDraggableComponent.h"
#include "PluginLookAndFeel.h"

namespace cmn
{
namespace
{
constexpr int shadowMargin = 20;
constexpr int minimumContentOffset = 20;
} // namespace

juce::Component::SafePointer<FullClientDialog> FullClientDialog::show (juce::Component* owner, const juce::String& title,
                                                                       std::unique_ptr<juce::Component> content,
                                                                       bool showDismissButton, bool closable, float dim)
{
    if (content == nullptr || owner == nullptr)
        return {};

    // A dialog over a dialog does not darken the editor twice.
    for (auto* child : owner->getChildren())
        if (dynamic_cast<FullClientDialog*> (child) != nullptr)
            dim = 0.0f;

    // Building the callback already makes the dialog a child of the owner, so the search above has
    // to come first: afterwards it would find this very dialog and switch its dimming off.
    auto callback = std::make_unique<Callback> (owner, title, std::move (content), Options { dim, showDismissButton, closable });
    auto& dialog = callback->dialog;
    dialog.content->setVisible (true);
    dialog.setVisible (true);
    dialog.takeKeys();
    dialog.setBounds (owner->getLocalBounds());

    juce::Component::SafePointer<FullClientDialog> result (&dialog);
    // Focus goes only to what is on the screen (an editor the host has not shown yet is not).
    dialog.enterModalState (dialog.isShowing(), callback.release(), false); // the manager owns the callback, and so the dialog
    return result;
}

juce::Component::SafePointer<FullClientDialog> FullClientDialog::show (juce::Component* owner, const juce::String& title,
                                                                       juce::Component* content,
                                                                       bool showDismissButton, bool closable, float dim)
{
    // The pointer is owned from here on, so the content is deleted even when owner is null and no
    // dialog appears.
    return show (owner, title, std::unique_ptr<juce::Component> (content), showDismissButton, closable, dim);
}

bool FullClientDialog::closeAsync (juce::Component* dialog)
{
    auto* fullClientDialog = dynamic_cast<FullClientDialog*> (dialog);
    if (fullClientDialog == nullptr)
        return false;
    // Only a message is posted here, so a click handler inside the dialog returns before the
    // dialog starts to close.
    fullClientDialog->postCommandMessage (closeCommandId);
    return true;
}

FullClientDialog* FullClientDialog::findEnclosingDialog (juce::Component* component)
{
    if (auto* dialog = dynamic_cast<FullClientDialog*> (component))
        return dialog;
    return component != nullptr ? component->findParentComponentOfClass<FullClientDialog>() : nullptr;
}

FullClientDialog* FullClientDialog::findOpenDialog (const juce::Component& owner)
{
    FullClientDialog* topmost = nullptr;
    for (auto* child : owner.getChildren())
        if (auto* dialog = dynamic_cast<FullClientDialog*> (child); dialog != nullptr && dialog->isVisible())
            topmost = dialog;
    return topmost;
}

FullClientDialog::FullClientDialog (juce::Component* ownerComponent, const juce::String& title,
                                    std::unique_ptr<juce::Component> ownedContent, Options dialogOptions)
    : juce::Component (title),
      owner (ownerComponent),
      content (std::move (ownedContent)),
      options (dialogOptions),
      titleHeight (juce::roundToInt (PluginLookAndFeel::getInstance()->boldFont.getHeight() * 1.4f))
{
    jassert (ownerComponent != nullptr && content != nullptr);
    setOpaque (false);
    setBufferedToImage (false);
    framePath.setUsingNonZeroWinding (true);
    // Far more than any dialog: a dragged content always stays wholly inside.
    constrainer.setMinimumOnscreenAmounts (0x10000, 0x10000, 0x10000, 0x10000);

    ownerComponent->addChildComponent (this);

    if (options.showDismissButton)
    {
        dismissButton = std::make_unique<DismissButton>();
        dismissButton->setTooltip ("Dismiss");
        dismissButton->setWantsKeyboardFocus (false);
        dismissButton->onClick = [this] { closeAsync (this); };
        addAndMakeVisible (*dismissButton);
    }

    addAndMakeVisible (*content);
    setBounds (ownerComponent->getLocalBounds());
    placeContent();

    setAlwaysOnTop (true);
    setVisible (true);
    takeKeys();
    content->repaint();
}

void FullClientDialog::takeKeys()
{
    if (! isShowing())
        return;
    // A content with nothing to focus (the About box) would hand the focus on through its parents to the
    // editor, where Escape never reached the dialog and the editor's own keys went on working behind it:
    // the dialog takes it itself then.
    juce::Component* target = content->getWantsKeyboardFocus() ? content.get() : nullptr;
    if (target == nullptr)
        if (auto traverser = content->createKeyboardFocusTraverser())
            target = traverser->getDefaultComponent (content.get());
    if (target == nullptr)
    {
        setWantsKeyboardFocus (true);
        target = this;
    }
    target->grabKeyboardFocus();
}

FullClientDialog::~FullClientDialog()
{
    // The owner may be gone already (an editor closed with a dialog open): nothing here reaches it.
    setVisible (false);
    if (auto* parent = getParentComponent())
        parent->removeChildComponent (this);
    shadowImage = {};
    framePath.clear();
    dismissButton.reset();
    content.reset();
}

// With content 300 wide at (100, 122) and a title height of 22, the strip is 300 by 22 at (100,
// 100); a button starting at x = 360 cuts the text area to 260 wide.
juce::Rectangle<int> FullClientDialog::getTitleTextArea() const
{
    const auto c = content->getBounds();
    auto area = juce::Rectangle<int> (c.getX(), c.getY() - titleHeight, juce::jmax (c.getWidth(), 0), titleHeight);
    if (dismissButton != nullptr)
        area.setRight (juce::jmax (area.getX(), dismissButton->getX()));
    return area;
}

void FullClientDialog::placeContent()
{
    content->centreWithSize (content->getWidth(), content->getHeight());
    keepContentClearOfEdges();
}

void FullClientDialog::keepContentClearOfEdges()
{
    // Only the left and top are held here: content 500 wide in a dialog 400 wide is centred at x =
    // -50, then moved to 20.
    content->setTopLeftPosition (juce::jmax (minimumContentOffset, content->getX()), juce::jmax (minimumContentOffset, content->getY()));
}

void FullClientDialog::updateFrame()
{
    const auto c = content->getBounds();
    const juce::Rectangle<int> frame (c.getX() - shadowMargin, c.getY() - titleHeight - shadowMargin,
                                      c.getWidth() + 2 * shadowMargin, titleHeight + c.getHeight() + 2 * shadowMargin);
    // The shadow depends on the frame's size alone, so a drag keeps the image and only a change of
    // size makes paint draw it again.
    if (frame.getWidth() != frameBounds.getWidth() || frame.getHeight() != frameBounds.getHeight())
        shadowImage = {};
    frameBounds = frame;

    if (dismissButton != nullptr)
    {
        const auto buttonWidth = juce::roundToInt ((float) titleHeight * 1.8f);
        const auto contentWidth = juce::jmax (c.getWidth(), 0);
        // A title height of 22 makes the button 40 wide, its right edge in line with the
        // content's. Over content narrower than that, the button starts at the content's left edge
        // and juts out to the right.
        dismissButton->setBounds (c.getX() + contentWidth - juce::jmin (contentWidth, buttonWidth), c.getY() - titleHeight,
                                  buttonWidth, titleHeight);
    }

    repaint();
    framePath.clear();
    // The outline runs 4.5 pixels outside the title strip and content, so the 2 pixel stroke in
    // paint covers 3.5 to 5.5 pixels out and stays off the content.
    framePath.addRoundedRectangle ((float) c.getX() - 4.5f, (float) (c.getY() - titleHeight) - 4.5f,
                                   (float) juce::jmax (c.getWidth() + 9, 0), (float) juce::jmax (titleHeight + c.getHeight() + 9, 0), 9.0f);
}

void FullClientDialog::resized()
{
    const auto bounds = getLocalBounds();
    // Content the user has dragged keeps its place unless the dialog's size really changed; then
    // it is centred again.
    if (bounds != lastBounds)
    {
        lastBounds = bounds;
        placeContent();
    }
    updateFrame();
}

void FullClientDialog::childBoundsChanged (juce::Component* child)
{
    // updateFrame moves the dismiss button, which is reported here too and must not start another
    // round.
    if (child != content.get() || content == nullptr)
        return;
    // If this moves the content, JUCE calls childBoundsChanged again from inside the call; that
    // second pass finds the position already within limits and moves nothing, so it ends there.
    keepContentClearOfEdges();
    updateFrame();
}

void FullClientDialog::parentSizeChanged()
{
    if (auto* parent = getParentComponent())
        setBounds (parent->getLocalBounds());
}

void FullClientDialog::paint (juce::Graphics& g)
{
    // dim acts as a switch: 0.1 and 1.0 give the same grey at about a quarter opacity.
    if (options.dim > 0.0f)
        g.fillAll (juce::Colour (0xff808080).withAlpha ((juce::uint8) 0x40));

    if (! shadowImage.isValid() && ! frameBounds.isEmpty())
    {
        shadowImage = juce::Image (juce::Image::ARGB, frameBounds.getWidth(), frameBounds.getHeight(), true);
        juce::Graphics sg (shadowImage);
        juce::Path outline;
        outline.addRoundedRectangle (10.0f, 10.0f, (float) frameBounds.getWidth() - 20.0f, (float) frameBounds.getHeight() - 20.0f, 12.0f);
        juce::DropShadow (juce::Colours::black.withAlpha ((juce::uint8) 0x80), 10, { 0, 2 }).drawForPath (sg, outline);
    }
    if (shadowImage.isValid())
        g.drawImageAt (shadowImage, frameBounds.getX(), frameBounds.getY());

    g.setColour (PluginLookAndFeel::getInstance()->panelColour);
    g.fillPath (framePath);

    if (titleHeight > 0)
    {
        g.setFont (PluginLookAndFeel::getInstance()->mainFont);
        g.setColour (PluginLookAndFeel::getInstance()->textColour);
        g.drawFittedText (getName(), getTitleTextArea(), juce::Justification::centred, 1);
    }

    g.setColour (PluginLookAndFeel::getInstance()->outlineColour);
    g.strokePath (framePath, juce::PathStrokeType (2.0f));
}

void FullClientDialog::handleCommandMessage (int commandId)
{
    if (commandId != closeCommandId)
        return;
    // The false argument also finds a dialog that lies beneath another modal component. The
    // manager deletes the callback, and the dialog with it, in a later message, so setVisible
    // below still runs on a live object.
    if (isCurrentlyModal (false))
        exitModalState (0);
    setVisible (false);
}

bool FullClientDialog::canModalEventBeSentToComponent (const juce::Component* target)
{
    if (target == nullptr)
        return false;
    // Modality is process-wide: other editors (other plug-in instances) and anything else outside the owner
    // must keep working while this dialog is open.
    auto* ownerComponent = owner.getComponent();
    if (ownerComponent == nullptr || (target != ownerComponent && ! ownerComponent->isParentOf (target)))
        return true;
    // This lets input through to the owner's own surface but not to its child controls, which must
    // still pass the test below.
    if (closesOnOutsideInput() && target == ownerComponent)
        return true;
    return dynamic_cast<const juce::AlertWindow*> (target) != nullptr || dynamic_cast<const IDraggableComponent*> (target) != nullptr;
}

void FullClientDialog::inputAttemptWhenModal()
{
    if (closesOnOutsideInput())
        closeAsync (this);
    else if (auto* manager = juce::ModalComponentManager::getInstanceWithoutCreating())
        manager->bringModalComponentsToFront();
}

bool FullClientDialog::keyPressed (const juce::KeyPress& key)
{
    if (key.getKeyCode() != juce::KeyPress::escapeKey)
        return false;
    // Escape takes the same path as a blocked click, so a dialog that may not be closed is just
    // brought to the front. The key is consumed either way and goes no further up the parents.
    inputAttemptWhenModal();
    return true;
}

void FullClientDialog::mouseDown (const juce::MouseEvent& e)
{
    // The shadow margin counts as part of the frame here, so a press on it starts a drag instead
    // of closing the dialog.
    if (frameBounds.contains (e.getPosition()))
    {
        dragger.startDraggingComponent (content.get(), e.getEventRelativeTo (content.get()));
        dragging = true;
    }
    else if (closesOnOutsideInput())
    {
        closeAsync (this);
    }
    else if (auto* manager = juce::ModalComponentManager::getInstanceWithoutCreating())
    {
        manager->bringModalComponentsToFront();
    }
}

void FullClientDialog::mouseDrag (const juce::MouseEvent& e)
{
    // A press outside the frame starts no drag, and the mouse moves after it must not shift the
    // content. A move made here comes back through childBoundsChanged, which takes the frame
    // along.
    if (dragging)
        dragger.dragComponent (content.get(), e.getEventRelativeTo (content.get()), &constrainer);
}

void FullClientDialog::mouseUp (const juce::MouseEvent&)
{
    dragging = false;
}

void FullClientDialog::mouseExit (const juce::MouseEvent&)
{
    dragging = false;
}

FullClientDialog::Callback::Callback (juce::Component* owner, const juce::String& title, std::unique_ptr<juce::Component> content, Options options)
    : dialog (owner, title, std::move (content), options)
{
}
} // namespace cmn
