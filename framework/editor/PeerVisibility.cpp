// The X11 declarations JUCE keeps to itself: its window system object and the X functions it loads.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "PeerVisibility.h"

namespace cmn
{
#if JUCE_LINUX || JUCE_BSD
namespace
{
/** After a round trip of ours to the X server (with the X lock held). Xlib reads every event that arrives
    before a reply into its own queue, where JUCE, which waits for its connection to become readable, does
    not look: an expose or a click would wait there for the next event. Something sent to our own window
    makes the connection readable, and JUCE then takes all of the queue; JUCE ignores the message itself. */
void wakeForQueuedEvents (::Display* display, ::Window window)
{
    auto* x = juce::X11Symbols::getInstance();
    if (x->xEventsQueued (display, QueuedAlready) == 0)
        return;
    XEvent nudge {};
    nudge.xclient.type = ClientMessage;
    nudge.xclient.window = window;
    nudge.xclient.message_type = x->xInternAtom (display, "ORVIX_WAKE", False);
    nudge.xclient.format = 32;
    x->xSendEvent (display, window, False, NoEventMask, &nudge);
    x->xFlush (display);
}
} // namespace
#endif

bool isPeerWindowViewable (const juce::ComponentPeer& peer)
{
#if JUCE_LINUX || JUCE_BSD
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    const auto window = (::Window) (juce::pointer_sized_uint) peer.getNativeHandle();
    if (display == nullptr || window == 0)
        return true;

    XWindowAttributes attributes {};
    const juce::XWindowSystemUtilities::ScopedXLock xLock;
    const auto found = juce::X11Symbols::getInstance()->xGetWindowAttributes (display, window, &attributes) != 0;
    wakeForQueuedEvents (display, window);
    return ! found || attributes.map_state == IsViewable; // IsUnviewable: mapped inside a window that is not
#else
    juce::ignoreUnused (peer);
    return true;
#endif
}

bool isPeerWindowTransparent (const juce::ComponentPeer& peer)
{
    return (peer.getStyleFlags() & juce::ComponentPeer::windowIsSemiTransparent) != 0;
}

juce::Image createPeerImage (const juce::ComponentPeer& peer, int width, int height)
{
#if JUCE_LINUX || JUCE_BSD
    // In the window's own depth (JUCE gives a window that is not opaque an alpha channel), 32 bits a pixel either way.
    if (auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating(); windowSystem != nullptr && windowSystem->getDisplay() != nullptr)
        return windowSystem->createImage (isPeerWindowTransparent (peer), width, height, true);
#else
    juce::ignoreUnused (peer);
#endif
    return juce::Image (juce::Image::ARGB, width, height, false, juce::SoftwareImageType());
}

bool blitToPeer (juce::ComponentPeer& peer, const juce::Image& image, const juce::RectangleList<int>& areas, juce::Point<int> origin)
{
#if JUCE_LINUX || JUCE_BSD
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    const auto window = (::Window) (juce::pointer_sized_uint) peer.getNativeHandle();
    // Without a display createPeerImage made a plain picture, which the window system cannot take.
    if (display == nullptr || window == 0 || ! image.isValid())
        return false;
    for (auto area : areas)
    {
        area = area.getIntersection (image.getBounds());
        // The picture's (0, 0) lands at origin: the area's pixels at origin + their place in it.
        if (! area.isEmpty())
            windowSystem->blitToWindow (window, image, area + origin, image.getBounds() + origin);
    }
    // Sent now: nothing else may flush the connection before the next event, and the window system's
    // word that it has done them comes only after it has them.
    const juce::XWindowSystemUtilities::ScopedXLock xLock;
    juce::X11Symbols::getInstance()->xFlush (display);
    return true;
#else
    juce::ignoreUnused (peer, image, areas, origin);
    return false;
#endif
}

bool isPeerBlitPending (juce::ComponentPeer& peer)
{
#if JUCE_LINUX || JUCE_BSD
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    const auto window = (::Window) (juce::pointer_sized_uint) peer.getNativeHandle();
    if (windowSystem == nullptr || windowSystem->getDisplay() == nullptr || window == 0)
        return false;
    windowSystem->processPendingPaintsForWindow (window); // takes the window system's word of puts it has done
    {
        const juce::XWindowSystemUtilities::ScopedXLock xLock;
        wakeForQueuedEvents (windowSystem->getDisplay(), window);
    }
    return windowSystem->getNumPaintsPendingForWindow (window) > 0;
#else
    juce::ignoreUnused (peer);
    return false;
#endif
}
} // namespace cmn
