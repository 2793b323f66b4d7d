#include "StndlPluginFrameWnd.h"

#include "StndlPluginClientWnd.h"

#include <framework/editor/PluginLookAndFeel.h>

namespace cmn
{
StndlPluginFrameWnd::StndlPluginFrameWnd (const juce::String& title, juce::Colour backgroundColour,
                                          juce::PropertySet* settingsToUse, const juce::String& preferredDefaultDeviceName,
                                          const juce::Array<StndlPluginHolder::ChannelConfig>& channels)
    : juce::DocumentWindow (title, backgroundColour, juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton, false),
      settings (settingsToUse)
{
    setTitleBarTextCentred (false);
    setTitleBarButtonsRequired (juce::DocumentWindow::allButtons, false);
    setUsingNativeTitleBar (true);

    holder = std::make_unique<StndlPluginHolder> (settings, false, preferredDefaultDeviceName, nullptr, channels);

    if (&getLookAndFeel() != PluginLookAndFeel::getInstance())
        setLookAndFeel (PluginLookAndFeel::getInstance());

    setContentOwned (new StndlPluginClientWnd (*this), true);

    // A window larger than the work area (a damaged saved editor size, a smaller display than last
    // time) is made to fit before it is placed; the editor's own limits still apply inside it.
    const auto userAreas = getDesktopUserAreas();
    if (! userAreas.isEmpty())
    {
        const auto area = userAreas.getFirst();
        if (getWidth() > area.getWidth() || getHeight() > area.getHeight())
            setSize (juce::jmin (getWidth(), area.getWidth()), juce::jmin (getHeight(), area.getHeight()));
    }

    const auto bounds = restoreWindowPosition (settings, getWidth(), getHeight(), userAreas);
    if (getConstrainer() != nullptr)
        setBoundsConstrained (bounds);
    else
        setBounds (bounds);

    if (auto* processor = holder->getProcessor())
        if (auto* editor = processor->getActiveEditor())
            setResizable (editor->isResizable(), false);

    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<StndlPluginFrameWnd> (this)] {
        if (safe != nullptr)
            safe->addToDesktop();
    });
}

StndlPluginFrameWnd::~StndlPluginFrameWnd()
{
    if (settings != nullptr)
    {
        // A window manager places a new window's frame, title bar and all, where the program asks: it
        // cannot say how big the frame is before the window shows. So the frame's corner is what is kept,
        // or the window would come back lower by its title bar on every start.
        auto position = getPosition();
        if (auto* peer = getPeer())
            if (const auto frame = peer->getFrameSizeIfPresent())
                position -= juce::Point<int> (frame->getLeft(), frame->getTop());
        settings->setValue (posXKey, position.x);
        settings->setValue (posYKey, position.y);
    }

    holder->stopPlaying();
    // The editor goes first: its own teardown may still hand the shared look-and-feel around.
    clearContentComponent();
    setLookAndFeel (nullptr);
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    holder = nullptr;
}

void StndlPluginFrameWnd::showAudioSettingsDialog (juce::Component* parent)
{
    if (auto* pluginHolder = getPluginHolder())
        pluginHolder->showAudioSettingsDialog (parent);
}

void StndlPluginFrameWnd::closeButtonPressed()
{
    holder->savePluginState();
    juce::JUCEApplicationBase::quit();
}

juce::Array<juce::Rectangle<int>> StndlPluginFrameWnd::getDesktopUserAreas()
{
    juce::Array<juce::Rectangle<int>> areas;
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    if (auto* primary = displays.getPrimaryDisplay())
        areas.add (primary->userArea);
    for (auto& display : displays.displays)
        if (! display.isMain)
            areas.add (display.userArea);
    return areas;
}

juce::Rectangle<int> StndlPluginFrameWnd::restoreWindowPosition (const juce::PropertySet* settingsToRead, int w, int h,
                                                                 const juce::Array<juce::Rectangle<int>>& userAreas)
{
    if (userAreas.isEmpty())
        return { 0, 0, w, h };

    const bool hasPosition = settingsToRead != nullptr && settingsToRead->containsKey (posXKey)
                             && settingsToRead->containsKey (posYKey);
    if (! hasPosition)
    {
        const auto area = userAreas.getFirst();
        return { area.getCentreX() - w / 2, area.getCentreY() - h / 2, w, h };
    }

    const auto x = settingsToRead->getIntValue (posXKey);
    const auto y = settingsToRead->getIntValue (posYKey);
    const juce::Rectangle<int> wanted (x, y, w, h);

    // The display holding most of the window, else the nearest one.
    auto best = userAreas.getFirst();
    int64_t bestOverlap = -1;
    double bestDistance = std::numeric_limits<double>::max();
    for (auto& area : userAreas)
    {
        const auto overlap = area.getIntersection (wanted);
        const auto overlapArea = (int64_t) overlap.getWidth() * overlap.getHeight();
        const auto distance = area.getCentre().toDouble().getDistanceFrom (wanted.getCentre().toDouble());
        if (overlapArea > bestOverlap || (overlapArea == 0 && bestOverlap == 0 && distance < bestDistance))
        {
            best = area;
            bestOverlap = overlapArea;
            bestDistance = distance;
        }
    }

    const auto left = juce::jlimit (best.getX(), juce::jmax (best.getX(), best.getRight() - w), x);
    const auto top = juce::jlimit (best.getY(), juce::jmax (best.getY(), best.getBottom() - h), y);
    return { left, top, w, h };
}
} // namespace cmn
