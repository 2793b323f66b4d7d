#include "WebPageOpener.h"

#include "DesktopLauncher.h"

namespace cmn
{
namespace
{
bool isHostCharacter (juce::juce_wchar c)
{
    // Letters beyond ASCII stand for internationalised names.
    return juce::CharacterFunctions::isLetterOrDigit (c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '%' || c > 0x7f;
}

bool isValidHost (const juce::String& host)
{
    if (host.startsWithChar ('['))
        return host.length() > 2 && host.endsWithChar (']')
               && host.substring (1, host.length() - 1).containsOnly ("0123456789abcdefABCDEF:.");

    if (host.isEmpty())
        return false;
    for (auto p = host.getCharPointer(); ! p.isEmpty();)
        if (! isHostCharacter (p.getAndAdvance()))
            return false;
    return true;
}
} // namespace

bool isSafeWebAddress (const juce::String& address)
{
    for (auto p = address.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (c <= ' ' || c == 0x7f)
            return false;
    }

    juce::String rest;
    if (address.startsWithIgnoreCase ("http://"))
        rest = address.substring (7);
    else if (address.startsWithIgnoreCase ("https://"))
        rest = address.substring (8);
    else
        return false;

    // The authority runs to the first "/", "?" or "#"; user information ends at its last "@".
    const auto authorityEnd = rest.indexOfAnyOf ("/?#");
    auto authority = authorityEnd < 0 ? rest : rest.substring (0, authorityEnd);
    authority = authority.fromLastOccurrenceOf ("@", false, false);

    auto host = authority;
    const auto portStart = authority.lastIndexOfChar (':');
    if (portStart >= 0 && portStart > authority.lastIndexOfChar (']'))
    {
        const auto port = authority.substring (portStart + 1);
        if (port.isNotEmpty() && ! port.containsOnly ("0123456789"))
            return false;
        host = authority.substring (0, portStart);
    }
    return isValidHost (host);
}

bool openWebPageInBrowser (const juce::String& address)
{
    if (! isSafeWebAddress (address))
        return false;
    return DesktopLauncher::launch ({ "xdg-open", address });
}
} // namespace cmn
