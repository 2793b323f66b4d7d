#pragma once

#include <juce_core/juce_core.h>

namespace cmn
{
/** True for an http or https address whose host is a valid DNS name (ASCII labels, "xn--" for
    others), an IPv4 address or a bracketed IPv6 address, with a port of 1 to 65535 when one is
    given, and nothing a program could take for something else: printable ASCII only, no
    backslash. Other schemes (file:, javascript:, ftp:), paths of local programs and empty text
    are refused. */
bool isSafeWebAddress (const juce::String& address);

/** Opens a web page in the desktop's browser with "xdg-open" and the address as its one
    argument (no shell). Only safe web addresses are opened; false when refused or not started. */
bool openWebPageInBrowser (const juce::String& address);
} // namespace cmn
