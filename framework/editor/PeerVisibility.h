#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace cmn
{
/** [message thread] Whether the peer's native window can be seen: mapped, and every window it sits in
    mapped too. A host that hides a plug-in window hides its own window around ours, which JUCE's
    components and peers never hear of. True where the window system cannot tell. */
bool isPeerWindowViewable (const juce::ComponentPeer& peer);
} // namespace cmn
