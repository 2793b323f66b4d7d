// The X11 declarations JUCE keeps to itself: its window system object and the X functions it loads.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "PeerVisibility.h"

namespace cmn
{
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
    if (juce::X11Symbols::getInstance()->xGetWindowAttributes (display, window, &attributes) == 0)
        return true;
    return attributes.map_state == IsViewable; // IsUnviewable: mapped inside a window that is not
#else
    juce::ignoreUnused (peer);
    return true;
#endif
}
} // namespace cmn
