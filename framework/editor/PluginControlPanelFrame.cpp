/*
 * Surrounds the control panel with a title strip and a collapse button, or shows a logo box in its
 * place. Button and double click both end in setCollapsed, which writes the processor's flag,
 * shows or hides the panel, resizes the frame and hands its new centre to the editor. Dragging
 * ends there too: a press notes the centre, the pointer's travel is added, and the editor turns
 * the screen point into stored fractions and places the frame.
 */
#include "PluginControlPanelFrame.h"

#include "ImageHelpers.h"
#include "PluginControlPanel.h"
#include "PluginLookAndFeel.h"

#include <framework/processor/BinaryResources.h>

namespace cmn
{
namespace
{
std::unique_ptr<juce::Drawable> whiteIcon (int resourceId)
{
    auto icon = loadDrawableResource (resourceId);
    if (icon != nullptr)
        icon->replaceColour (juce::Colour (0xff000000), juce::Colours::white);
    return icon;
}
} // namespace

PluginControlPanelFrame::PluginControlPanelFrame (PluginEditor& ownerEditor, PluginControlPanel* panel)
    : editor (&ownerEditor),
      controlPanel (panel),
      logo (getSharedResourceImage (ownerEditor.getLogoImageId()))
{
    setOpaque (false);
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    titleIcon = loadDrawableResource (64011);

    if (panel != nullptr)
        addAndMakeVisible (panel);
    // The button has to exist before setCollapsed: the size change runs resized, which uses it
    // without a null check.
    collapseButton = std::make_unique<CollapseButton> (*this);
    addAndMakeVisible (*collapseButton);

    setCollapsed (editor->getProcessor().ctrlPanelCollapsed.load());

    juce::Component::SafePointer<PluginControlPanelFrame> safeThis (this);
    // Frame or panel may be gone after the second, and a collapsed panel is not showing, so it
    // gets no focus.
    juce::Timer::callAfterDelay (1000, [safeThis] {
        if (safeThis != nullptr && safeThis->controlPanel != nullptr && safeThis->controlPanel->isShowing())
            safeThis->controlPanel->grabKeyboardFocus();
    });
}

PluginControlPanelFrame::~PluginControlPanelFrame()
{
    if (hasKeyboardFocus (true))
        giveAwayKeyboardFocus();
    setVisible (false);
    if (auto* parent = getParentComponent())
        parent->removeChildComponent (this);
    // The editor deletes the control panel before the frame: it is never touched here.
    logo = {};
    titleIcon.reset();
    collapseButton.reset();
}

juce::Point<int> PluginControlPanelFrame::getCentreOnScreen() const
{
    return localPointToGlobal (juce::Point<int> (getWidth() / 2, getHeight() / 2));
}

void PluginControlPanelFrame::setCollapsed (bool shouldBeCollapsed)
{
    collapsed = shouldBeCollapsed;
    editor->getProcessor().ctrlPanelCollapsed = collapsed;
    if (controlPanel != nullptr)
        controlPanel->setVisible (! collapsed);
    dragStartCentre = getCentreOnScreen();
    updateSize();
    collapseButton->collapsed = collapsed;
    collapseButton->repaint();

    // The stored position is that of the centre, which moves when the right edge stays: from 404
    // to 204 wide it goes 100 to the right. During construction the frame is not showing, so the
    // saved position is left as it was.
    if (isShowing())
        editor->moveControlPanelTo (getCentreOnScreen());
}

void PluginControlPanelFrame::updateSize()
{
    const int t = titleHeight;
    int width = 0, height = 0;
    if (! collapsed && controlPanel != nullptr)
    {
        width = controlPanel->getWidth() + 4;
        height = t + controlPanel->getHeight() + 4;
    }
    else
    {
        width = getCollapsedWidth() + 4;
        if (collapseButton != nullptr)
            width = juce::jmax (width, collapseButton->getBestWidth (t) + 2 * t);
        height = t + getCollapsedHeight() + 4;
    }
    // A frame at 300 and 404 wide ends at 704; at 204 wide it moves to 500. The first call starts
    // from an empty frame at 0, so x is minus the width until the editor places it.
    setBounds (getX() + getWidth() - width, getY(), width, height);
}

void PluginControlPanelFrame::resized()
{
    const int w = getWidth();
    const int t = juce::jmin (getHeight(), titleHeight);
    // Keeps a title height free at the right and never goes negative in a narrow frame. At 204
    // wide with a best width of 95 the button starts at 204 - 20 - 95 = 89.
    const int buttonWidth = juce::jmin (collapseButton->getBestWidth (titleHeight), w - juce::jmin (w, titleHeight));
    collapseButton->setBounds (w - juce::jmin (w, titleHeight) - buttonWidth, 0, buttonWidth, t);
    if (controlPanel != nullptr)
        controlPanel->setTopLeftPosition (0, t);
}

void PluginControlPanelFrame::paint (juce::Graphics& g)
{
    const auto& lf = *PluginLookAndFeel::getInstance();
    shadow.drawForRectangle (g, getLocalBounds());

    // The 4 pixels that updateSize adds at the right and bottom stay free for the shadow.
    const juce::Rectangle<int> body (0, 0, getWidth() - juce::jmin (getWidth(), 4), getHeight() - juce::jmin (getHeight(), 4));
    auto rest = body;
    const auto strip = rest.removeFromTop (juce::jmin (body.getHeight(), titleHeight));

    g.setColour (lf.panelColour.brighter (0.1f));
    g.fillRect (strip);

    if (titleIcon != nullptr)
    {
        const auto side = (float) juce::jmax (0, strip.getHeight() - 8);
        titleIcon->drawWithin (g, { 4.0f, 4.0f, side, side }, juce::RectanglePlacement::fillDestination, 0.5f);
    }

    if (! collapsed)
        return;

    g.setColour (juce::Colour (0xff17212b));
    g.fillRect (rest);
    // The default box leaves 120 by 100 below the strip, so the side is the smaller of 100 and 80,
    // and the logo's corner lies at 20, 30.
    const int side = juce::jmin (juce::jmax (0, rest.getWidth() - 20), juce::jmax (0, rest.getHeight() - 20));
    if (! logo.isValid() || side == 0)
        return;
    if (logo.getWidth() != side || logo.getHeight() != side)
        logo = logo.rescaled (side, side, juce::Graphics::highResamplingQuality);
    g.drawImage (logo, juce::Rectangle<int> (rest.getX() + (rest.getWidth() - side) / 2, rest.getY() + (rest.getHeight() - side) / 2, side, side).toFloat());
}

void PluginControlPanelFrame::mouseDown (const juce::MouseEvent&)
{
    toFront (true);
    // Also reached from presses on the panel. Each drag event adds the whole travel since the
    // press to this point, so the editor's clamping does not add up.
    dragStartCentre = getCentreOnScreen();
}

void PluginControlPanelFrame::mouseDrag (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
        return;
    // The mouse's travel on the screen, as the centre is: a host may scale the editor, whose own units are then
    // not the screen's.
    editor->moveControlPanelTo (dragStartCentre + (e.getScreenPosition() - e.getMouseDownScreenPosition()));
}

void PluginControlPanelFrame::mouseDoubleClick (const juce::MouseEvent&)
{
    setCollapsed (! collapsed);
}

//==============================================================================
PluginControlPanelFrame::CollapseButton::CollapseButton (PluginControlPanelFrame& owner)
    : juce::TextButton (juce::String()), frame (owner), expandedIcon (whiteIcon (64009)), collapsedIcon (whiteIcon (64010))
{
    onClick = [this] { frame.setCollapsed (! frame.isCollapsed()); };
}

int PluginControlPanelFrame::CollapseButton::getBestWidth (int height) const
{
    const auto font = PluginLookAndFeel::getInstance()->boldFont;
    int widest = 0;
    // Both texts are measured, so the button keeps its width when the text changes.
    for (const auto& label : texts)
        widest = juce::jmax (widest, (int) std::ceil (font.getStringWidthFloat (label)));
    return 2 * height + widest;
}

void PluginControlPanelFrame::CollapseButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto font = PluginLookAndFeel::getInstance()->mainFont;
    // For a button 89 by 20 and a text 48 wide: c is 12, start 10, room 69, the icon 7, the text
    // with its gap 56 and total 63, so x is 3 + 10 = 13.
    const int c = juce::jmax (0, getHeight() - 8);
    const int start = c / 2 + 4;
    const int room = juce::jmax (0, juce::jmax (0, getWidth() - 8) - 2 * (c / 2));

    const auto label = getCurrentText();
    auto* icon = collapsed ? collapsedIcon.get() : expandedIcon.get();

    const int iconSize = icon != nullptr ? 3 * c / 5 : 0;
    const int textWidth = 2 * c / 3 + (int) std::ceil (font.getStringWidthFloat (label));
    const int total = iconSize + textWidth;
    const int x = (room - total) / 2 + start;
    const float alpha = shouldDrawButtonAsDown ? 1.0f : (shouldDrawButtonAsHighlighted ? 0.75f : 0.5f);

    const int shownTextWidth = juce::jmin (total, textWidth);
    g.setFont (font);
    g.setColour (juce::Colours::white.withAlpha (alpha));
    g.drawText (label, x, 4, shownTextWidth, c, juce::Justification::centredLeft, false);

    if (icon != nullptr && iconSize > 0)
    {
        // In the same example the icon starts where the text's room ends, at 13 + 56 = 69, and 2 +
        // 4 = 6 down.
        const juce::Rectangle<float> area ((float) (x + shownTextWidth + (total - shownTextWidth - iconSize) / 2),
                                           (float) ((c - iconSize) / 2 + 4), (float) iconSize, (float) iconSize);
        icon->drawWithin (g, area, juce::RectanglePlacement::fillDestination, alpha);
    }
}
} // namespace cmn
