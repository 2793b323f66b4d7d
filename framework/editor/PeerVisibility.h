#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace cmn
{
/** [message thread] Whether the peer's native window can be seen: mapped, and every window it sits in
    mapped too. A host that hides a plug-in window hides its own window around ours, which JUCE's
    components and peers never hear of. True where the window system cannot tell. */
bool isPeerWindowViewable (const juce::ComponentPeer& peer);

/** Whether the peer's window has an alpha channel of its own. */
bool isPeerWindowTransparent (const juce::ComponentPeer& peer);

/** [message thread] A picture that blitToPeer can put straight into the peer's window, or another of the
    same transparency: in memory the window system shares where it can. Pixels are ARGB; give them full
    alpha. Without a window system, a plain picture. It may be larger than asked. */
juce::Image createPeerImage (const juce::ComponentPeer& peer, int width, int height);

/** [message thread] Puts areas of a picture made by createPeerImage into the peer's window, the picture's
    top-left pixel at origin (window pixels), without painting anything: a copy the window system makes.
    False where the window system offers no such copy; nothing is shown then. */
bool blitToPeer (juce::ComponentPeer& peer, const juce::Image& image, const juce::RectangleList<int>& areas, juce::Point<int> origin);

/** [message thread] Whether pictures put into the peer's window are still on their way there: the
    picture's memory must not be put again before. */
bool isPeerBlitPending (juce::ComponentPeer& peer);
} // namespace cmn
