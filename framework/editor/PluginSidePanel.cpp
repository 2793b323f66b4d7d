/*
 * Slides a drawer in from the left or right edge of its parent and, when it is set to close on
 * outside clicks, dims the parent behind it. showOrHide() records the wanted state in isShowing,
 * gets the matching place from calculateBoundsInParent() and moves there, at once or through the
 * desktop's shared animator. Both ways end in finishSlide(), which updates the dimming, reports
 * the state and hides a closed drawer. The dimming is a sibling that follows the drawer's moves.
 * The drawer has to be added to a parent first; until then showOrHide() does nothing.
 */
#include "PluginSidePanel.h"

#include "ImageHelpers.h"
#include "PluginLookAndFeel.h"

namespace cmn
{
//==============================================================================
PluginSidePanel::DismissComponent::DismissComponent (PluginSidePanel& owner)
    : panel (&owner)
{
    setOpaque (false);
    setAlwaysOnTop (true);
    panel->addComponentListener (this);
}

PluginSidePanel::DismissComponent::~DismissComponent()
{
    panel->removeComponentListener (this);
}

void PluginSidePanel::DismissComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0x80000000));
}

void PluginSidePanel::DismissComponent::mouseDown (const juce::MouseEvent&)
{
    panel->showOrHide (false);
}

void PluginSidePanel::DismissComponent::componentMovedOrResized (juce::Component& component, bool, bool)
{
    if (&component == panel)
        updateBounds (false);
}

void PluginSidePanel::DismissComponent::updateBounds (bool force)
{
    auto* container = getParentComponent();
    if (container == nullptr)
        return;

    const auto drawer = panel->getBoundsInParent();
    const int pw = container->getWidth();
    const int ph = container->getHeight();
    // A drawer merely touching the edge counts as outside: on the left at x -300 and 300 wide its
    // right edge is 0, the width of the overlap is 0, and the dimming shrinks to nothing so that
    // it takes no clicks.
    const bool overlaps = juce::jmin (drawer.getRight(), pw) - juce::jmax (drawer.getX(), 0) > 0
                          && juce::jmin (drawer.getBottom(), ph) - juce::jmax (drawer.getY(), 0) > 0;

    setBounds (overlaps || force ? juce::Rectangle<int> (0, 0, pw, ph) : juce::Rectangle<int>());
}

//==============================================================================
PluginSidePanel::PluginSidePanel (const juce::String& title)
{
    titleLabel.setText (title, juce::dontSendNotification);
    applyLookAndFeel();
    // The drawer takes the keyboard focus itself when it shows, so that Escape reaches it.
    setWantsKeyboardFocus (true);

    dismissButton = createIconButton (closeIconId, 1.0f);
    dismissButton->onClick = [this] { showOrHide (false); };
    addAndMakeVisible (*dismissButton);

    // Runs the setter on the member's own initial value so that the dimming exists if wanted;
    // parentHierarchyChanged() attaches it once there is a parent.
    setDismissOnOutsideClick (dismissOnOutsideClick);
    addAndMakeVisible (titleLabel);

    // Drags that start outside the drawer must reach it too, so that a swipe can push it shut.
    juce::Desktop::getInstance().addGlobalMouseListener (this);
    juce::Desktop::getInstance().getAnimator().addChangeListener (this);

    setOpaque (false);
    setVisible (false);
    setAlwaysOnTop (true);
}

PluginSidePanel::~PluginSidePanel()
{
    auto& desktop = juce::Desktop::getInstance();
    desktop.removeGlobalMouseListener (this);
    desktop.getAnimator().removeChangeListener (this);
    // The listener is removed first, so cancelling can't lead back into finishSlide(); false
    // leaves the drawer where it is.
    desktop.getAnimator().cancelAnimation (this, false);

    if (parent != nullptr)
        parent->removeComponentListener (this);

    dismissComponent.reset();
    dismissButton.reset();
}

void PluginSidePanel::applyLookAndFeel()
{
    titleLabel.setFont (PluginLookAndFeel::getInstance()->boldFont.withHeight (18.0f));
    titleLabel.setColour (juce::Label::textColourId, findColour (juce::SidePanel::titleTextColour));
    titleLabel.setJustificationType (juce::Justification::centred);
}

void PluginSidePanel::lookAndFeelChanged()
{
    applyLookAndFeel();
}

juce::Rectangle<int> PluginSidePanel::calculateBoundsInParent (juce::Component& container) const
{
    const int pw = container.getWidth();
    const int ph = container.getHeight();

    // With panelWidth 300 in a parent 800 wide, a right drawer sits at x 500 when shown and at
    // 800, just outside, when hidden. A shown drawer is limited to the parent's width, a hidden
    // one isn't.
    if (isShowing)
    {
        const int w = juce::jmin (pw, panelWidth);
        return isOnLeft ? juce::Rectangle<int> (0, 0, w, ph) : juce::Rectangle<int> (pw - w, 0, w, ph);
    }

    const int w = juce::jmax (panelWidth, 0);
    return isOnLeft ? juce::Rectangle<int> (-panelWidth, 0, w, ph) : juce::Rectangle<int> (pw, 0, w, ph);
}

void PluginSidePanel::showOrHide (bool show)
{
    if (parent == nullptr)
        return;

    // Set before the bounds are worked out, because calculateBoundsInParent() reads it. This flag
    // is the wanted state, while juce::Component::isShowing() below tells whether the drawer is on
    // the screen.
    isShowing = show;
    const auto target = calculateBoundsInParent (*parent);

    if (animate)
        slideTo (target);
    else
        setBounds (target);

    if (show)
    {
        if (! isVisible())
        {
            setVisible (true);
            if (juce::Component::isShowing()) // focus goes only to what is on the screen
                grabKeyboardFocus();
        }
        // Forced, because at the start of a slide the drawer can still lie outside the parent, and
        // the overlap test would leave the dimming empty.
        if (dismissComponent != nullptr)
            dismissComponent->updateBounds (true);
    }

    // Without a slide there is no animator message to end it.
    if (! animate)
        finishSlide();
}

void PluginSidePanel::slideTo (juce::Rectangle<int> target)
{
    auto& animator = juce::Desktop::getInstance().getAnimator();

    // The animator slides a picture of the drawer and moves the drawer itself only when the slide ends. A slide
    // that turns back before then starts from where the picture is: from the drawer's old place it would not
    // move at all, and the dimming would never learn that the drawer has gone.
    if (animator.isAnimating (this))
    {
        const auto from = slidePicture != nullptr ? slidePicture->getBounds() : getBounds();
        animator.cancelAnimation (this, false);
        setBounds (from);
    }

    // This must be a copy: the animator adds its picture to the same parent, and the picture is
    // found below as a child that wasn't there before.
    const auto siblingsBefore = parent->getChildren();
    animator.animateComponent (this, target, 1.0f, 250, true, 1.0, 0.0);

    slidePicture = nullptr;
    for (auto* sibling : parent->getChildren())
        if (sibling != this && ! siblingsBefore.contains (sibling))
            slidePicture = sibling;
}

void PluginSidePanel::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // The animator serves the whole desktop and also reports while slides are running, so its
    // message counts as the end only once this drawer is no longer animated.
    if (! juce::Desktop::getInstance().getAnimator().isAnimating (this))
        finishSlide();
}

void PluginSidePanel::finishSlide()
{
    // The callback may delete the drawer's owner, and with it the drawer.
    juce::Component::SafePointer<PluginSidePanel> safeThis (this);
    // A slide that ends where it began moves nothing, and only a move tells the dimming.
    if (dismissComponent != nullptr)
        dismissComponent->updateBounds (false);
    if (onPanelShowHide)
        onPanelShowHide (isShowing);
    if (safeThis != nullptr && isVisible() && ! isShowing)
        setVisible (false);
}

void PluginSidePanel::setDismissOnOutsideClick (bool shouldDismiss)
{
    dismissOnOutsideClick = shouldDismiss;

    if (shouldDismiss)
    {
        dismissComponent = std::make_unique<DismissComponent> (*this);
        if (parent != nullptr)
        {
            parent->addAndMakeVisible (*dismissComponent);
            // Adding the dimming puts it on top, so the drawer is brought to the front again.
            toFront (true);
        }
    }
    else
    {
        dismissComponent.reset();
    }
}

void PluginSidePanel::setTitleBarComponent (juce::Component* component)
{
    if (component != titleBarComponent.get())
    {
        titleBarComponent.reset (component);
        if (component != nullptr)
        {
            addAndMakeVisible (*component);
            // The title component fills the whole width of the bar and would otherwise cover the
            // button.
            dismissButton->toFront (false);
        }
        resized();
    }
    shouldShowDismissButton = true;
}

void PluginSidePanel::setContent (juce::Component* component)
{
    if (component != contentComponent.get())
    {
        contentComponent.reset (component);
        if (component != nullptr)
            addAndMakeVisible (*component);
        resized();
    }
}

void PluginSidePanel::parentHierarchyChanged()
{
    auto* newParent = getParentComponent();
    if (newParent == nullptr || newParent == parent)
        return;

    if (parent != nullptr)
    {
        parent->removeComponentListener (this);
        if (dismissComponent != nullptr)
            parent->removeChildComponent (dismissComponent.get());
    }

    parent = newParent;
    parent->addComponentListener (this);
    if (dismissComponent != nullptr)
        parent->addAndMakeVisible (*dismissComponent);
    toFront (true);
}

void PluginSidePanel::componentMovedOrResized (juce::Component& component, bool, bool)
{
    if (&component != parent)
        return;

    // A running slide would end at the place worked out for the old size: it is aimed at the new one.
    if (juce::Desktop::getInstance().getAnimator().isAnimating (this))
        slideTo (calculateBoundsInParent (*parent));
    else
        setBounds (calculateBoundsInParent (*parent));
}

void PluginSidePanel::moved()
{
    if (onPanelMove)
        onPanelMove();
}

bool PluginSidePanel::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    if (key.getKeyCode() == juce::KeyPress::escapeKey && ! mods.isShiftDown() && ! mods.isCtrlDown() && ! mods.isAltDown())
    {
        // Closing may run a callback that deletes the drawer, so it waits until key handling has
        // returned.
        juce::MessageManager::callAsync ([safeThis = juce::Component::SafePointer<PluginSidePanel> (this)] {
            if (safeThis != nullptr)
                safeThis->showOrHide (false);
        });
    }
    return false;
}

void PluginSidePanel::mouseDrag (const juce::MouseEvent& e)
{
    if (! shouldResize)
    {
        if (! isShowing)
            return;
        const auto local = e.getEventRelativeTo (this);
        // A push begins when a press outside the drawer is dragged into it; from then on positions
        // are measured against startingBounds.
        if (! getLocalBounds().contains (local.getMouseDownPosition()) && getLocalBounds().contains (local.getPosition()))
        {
            shouldResize = true;
            startingBounds = getBounds();
        }
        return;
    }

    // Measured in the parent, because the drawer moves during the drag and coordinates relative to
    // itself would move with it.
    const int x = parent != nullptr ? e.getEventRelativeTo (parent).getPosition().x
                                    : e.getScreenPosition().x;
    if (isOnLeft)
    {
        // With the right edge at 300, dragging to x 200 gives 100 and moves the drawer to -100; at
        // x 350 the result is -50, which jmax turns into 0, so it can't be pulled further in.
        amountMoved = startingBounds.getRight() - x;
        setTopLeftPosition (startingBounds.getX() - juce::jmax (amountMoved, 0), getY());
    }
    else
    {
        amountMoved = x - startingBounds.getX();
        setTopLeftPosition (startingBounds.getX() + juce::jmax (amountMoved, 0), getY());
    }
}

void PluginSidePanel::mouseUp (const juce::MouseEvent&)
{
    if (! shouldResize)
        return;

    // With panelWidth 300, a push of 149 slides the drawer back open and 150 closes it.
    showOrHide (amountMoved < panelWidth / 2);
    amountMoved = 0;
    shouldResize = false;
}

void PluginSidePanel::resized()
{
    const int width = getWidth();
    const int height = getHeight();
    const int sw = juce::jmin (width, shadowWidth);
    // The shadow takes its strip out of the drawer's own width, on the side facing the parent's
    // middle: 300 wide with a shadow of 10 leaves c = 290, starting at x 0 for a left drawer and
    // 10 for a right one.
    const int c = width - sw;
    shadowArea = isOnLeft ? juce::Rectangle<int> (c, 0, sw, height) : juce::Rectangle<int> (0, 0, sw, height);
    const int x0 = isOnLeft ? 0 : sw;

    const int th = juce::jmin (titleBarHeight, height);
    // A bar 38 high gives an inset of 4, which centres the 26 pixel button at y 6 to 32; at 30 or
    // less the inset is 0.
    const int inset = juce::jlimit (0, 4, (th - 30) / 2);

    if (shouldShowDismissButton)
    {
        if (dismissButton->getEdgeIndent() != 7)
            dismissButton->setEdgeIndent (7);
        dismissButton->setBounds (x0 + c - inset - 28, inset + 2, 26, 26);
    }

    if (titleBarComponent != nullptr)
    {
        titleBarComponent->setBounds (x0, 0, c, th);
    }
    else
    {
        // Keeps the title clear of the button: with inset 4 the label ends 34 before the edge and
        // the button starts at 32.
        const int m = shouldShowDismissButton ? inset + 30 : 0;
        titleLabel.setBounds (x0, 0, juce::jmax (c - m, 0), th);
    }

    if (contentComponent != nullptr)
        contentComponent->setBounds (x0, th, c, height - th);
}

void PluginSidePanel::paint (juce::Graphics& g)
{
    if (! shadowArea.isEmpty())
    {
        const auto base = findColour (juce::SidePanel::shadowBaseColour);
        const auto area = shadowArea.toFloat();
        const float nearX = isOnLeft ? area.getX() : area.getRight();
        const float farX = isOnLeft ? area.getRight() : area.getX();
        g.setGradientFill (juce::ColourGradient (base.withAlpha ((juce::uint8) 0xb2), nearX, area.getY(),
                                                 base.withAlpha ((juce::uint8) 0), farX, area.getY(), false));
        g.fillRect (shadowArea);
        // Without this the fill below would paint over the shadow.
        g.excludeClipRegion (shadowArea);
    }
    g.fillAll (PluginLookAndFeel::getInstance()->panelColour);
}

std::unique_ptr<juce::AccessibilityHandler> PluginSidePanel::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::group);
}
} // namespace cmn
