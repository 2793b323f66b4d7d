/*
 * Draws the scaled front-panel picture, lays the controls over it at fractions of its size and
 * turns presses into dragging or a context menu. With a frame as parent, press, drag and double
 * click are passed on to it; without one, the panel notes its own centre at the press and has the
 * editor move it by the pointer's travel. With touch input a press starts a timer that the release
 * stops, and its expiry opens the menu.
 */
#include "PluginControlPanel.h"

#include "ImageHelpers.h"
#include "PluginControlPanelFrame.h"
#include "PluginEditor.h"
#include "PluginLookAndFeel.h"

#include <framework/processor/BinaryResources.h>

#include <atomic>
#include <mutex>

namespace cmn
{
namespace
{
std::atomic<int> touchOverride { -1 }; // -1 none, 0 mouse, 1 touch

bool askDesktopForTouch()
{
    static std::once_flag asked;
    static bool isTouch = false;
    std::call_once (asked, [] { isTouch = juce::Desktop::getInstance().getMainMouseSource().isTouch(); });
    return isTouch;
}

/** The panel's picture at the size it was last scaled to, shared by the process's panels: editors side by side
    and opened again have one size, and scaling the picture well takes milliseconds of each opening. Panels only
    draw it. Deleted when JUCE shuts down. [message thread] */
class ScaledBackground : private juce::DeletedAtShutdown
{
public:
    ~ScaledBackground() override { clearSingletonInstance(); }

    juce::Image get (const juce::Image& source, int width, int height)
    {
        // Images compare equal when they share the same pixel data, so no pixels are read here.
        // Only one size is kept: panels of two sizes replace each other's entry.
        if (source != scaledFrom || scaled.getWidth() != width || scaled.getHeight() != height)
        {
            scaled = resizeImageHighQuality (source, width, height);
            scaledFrom = source;
        }
        return scaled;
    }

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (ScaledBackground)

private:
    // Holding the source keeps its pixel data alive, so no later picture can take its place in
    // memory and pass for it in get.
    juce::Image scaledFrom, scaled;
};

JUCE_IMPLEMENT_SINGLETON (ScaledBackground)
} // namespace

bool isTouchInput()
{
    const auto forced = touchOverride.load();
    return forced >= 0 ? forced == 1 : askDesktopForTouch();
}

void setTouchInputOverride (std::optional<bool> isTouch)
{
    // With -1 isTouchInput goes back to the answer remembered in askDesktopForTouch; a desktop
    // already asked is not asked again.
    touchOverride = isTouch.has_value() ? (*isTouch ? 1 : 0) : -1;
}

int PluginControlPanel::getSeasonalOverlayId (const juce::Time& localTime)
{
    if (localTime.getDayOfMonth() <= 20)
        return 0;
    switch (localTime.getMonth())
    {
        case 11:
            return 64031; // December
        case 9:
            return 64032; // October
        default:
            return 0;
    }
}

PluginControlPanel::PluginControlPanel (PluginEditor& ownerEditor, float panelScale)
    : editor (&ownerEditor), scale (panelScale)
{
    // Whole seconds of the current time, in local time.
    const juce::Time now (juce::Time::currentTimeMillis() / 1000 * 1000);
    if (const auto overlayId = getSeasonalOverlayId (now); overlayId != 0)
        seasonalOverlay = loadDrawableResource (overlayId);

    setOpaque (false);
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);

    backgroundImage = getSharedResourceImage (backgroundResourceId);
    if (backgroundImage.isValid())
    {
        backgroundWidth = backgroundImage.getWidth();
        backgroundHeight = backgroundImage.getHeight();
    }
    // A picture 900 wide at scale 0.75 makes a panel 675 wide. No control exists yet, so the
    // layout this sets off places nothing; controls added afterwards get their bounds from a later
    // resized.
    setSize (juce::roundToInt ((float) backgroundWidth * scale), juce::roundToInt ((float) backgroundHeight * scale));
}

PluginControlPanel::~PluginControlPanel()
{
    stopTimer();
    for (int i = controls.size(); --i >= 0;)
        controls.remove (i);
}

ParamControlBase* PluginControlPanel::addControl (ParamControlBase* control)
{
    if (control == nullptr)
        return nullptr;
    // The array owns the control from here on: it may be added only once, and callers must not
    // delete the returned pointer.
    controls.add (control);
    addAndMakeVisible (control);
    return control;
}

PluginControlPanelFrame* PluginControlPanel::getFrame() const
{
    return dynamic_cast<PluginControlPanelFrame*> (getParentComponent());
}

void PluginControlPanel::paint (juce::Graphics& g)
{
    if (! backgroundImage.isValid())
    {
        g.fillAll (PluginLookAndFeel::getInstance()->panelColour);
        return;
    }
    // The panel's own reference keeps its picture usable after a panel of another size has
    // replaced the shared one.
    if (! scaledBackground.isValid() || scaledBackground.getWidth() != getWidth() || scaledBackground.getHeight() != getHeight())
        scaledBackground = ScaledBackground::getInstance()->get (backgroundImage, getWidth(), getHeight());
    if (scaledBackground.isValid())
        g.drawImage (scaledBackground, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
}

void PluginControlPanel::resized()
{
    const auto w = (double) getWidth(), h = (double) getHeight();
    for (auto* control : controls)
    {
        const auto* skin = control->getSkin();
        if (skin == nullptr)
        {
            control->setBounds ({});
            continue;
        }
        const auto f = skin->getRelativeBounds();
        // Rounds outwards so nothing is cut off: on a panel 400 wide, x 0.101 and width 0.1 span
        // 40.4 to 80.4, which gives 40 to 81.
        control->setBounds (juce::Rectangle<double> (f.getX() * w, f.getY() * h, f.getWidth() * w, f.getHeight() * h)
                                .getSmallestIntegerContainer());
    }
}

void PluginControlPanel::mouseDown (const juce::MouseEvent& e)
{
    toFront (true);
    if (auto* frame = getFrame())
        frame->mouseDown (e.getEventRelativeTo (frame));
    else
        dragStartCentre = localPointToGlobal (juce::Point<int> (getWidth() / 2, getHeight() / 2));

    if (isTouchInput())
        startTimer (longPressMs);
    else if (e.mods.isPopupMenu())
        showContextMenu();
}

void PluginControlPanel::mouseDrag (const juce::MouseEvent& e)
{
    // The distance is rounded first: 5.4 pixels counts as 5 and leaves the long press running, 5.6
    // counts as 6 and ends it.
    if (isTouchInput() && juce::roundToInt (e.position.getDistanceFrom (e.mouseDownPosition)) > 5)
        stopTimer();
    if (e.mods.isRightButtonDown())
        return;

    if (auto* frame = getFrame())
        frame->mouseDrag (e.getEventRelativeTo (frame));
    else // the mouse's travel on the screen, as the centre is (see PluginControlPanelFrame::mouseDrag)
        editor->moveControlPanelTo (dragStartCentre + (e.getScreenPosition() - e.getMouseDownScreenPosition()));
}

void PluginControlPanel::mouseUp (const juce::MouseEvent&)
{
    if (! isTouchInput())
        return;
    stopTimer();
    juce::Timer::callAfterDelay (250, [] { juce::PopupMenu::dismissAllActiveMenus(); });
}

void PluginControlPanel::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (auto* frame = getFrame())
        frame->mouseDoubleClick (e.getEventRelativeTo (frame));
}

void PluginControlPanel::timerCallback()
{
    // JUCE timers repeat; left running, this one would ask for the menu again every 750 ms.
    stopTimer();
    showContextMenu();
}
} // namespace cmn
