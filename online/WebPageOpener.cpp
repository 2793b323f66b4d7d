#include "WebPageOpener.h"

#include "DesktopLauncher.h"

#include <arpa/inet.h>

namespace cmn
{
namespace
{
bool isAsciiLetterOrDigit (juce::juce_wchar c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

/** A dotted IPv4 address: four decimal numbers of 0 to 255. */
bool isIPv4Literal (const juce::String& host)
{
    juce::StringArray parts;
    parts.addTokens (host, ".", {});
    if (parts.size() != 4)
        return false;
    for (auto& part : parts)
        if (part.isEmpty() || part.length() > 3 || ! part.containsOnly ("0123456789") || part.getIntValue() > 255)
            return false;
    return true;
}

/** A host name as DNS spells it: labels of 1 to 63 ASCII letters, digits and inner hyphens, at most
    253 characters, with an optional final dot. Names beyond ASCII arrive in their "xn--" form. */
bool isDnsName (juce::String host)
{
    if (host.endsWithChar ('.'))
        host = host.dropLastCharacters (1);
    if (host.isEmpty() || host.length() > 253)
        return false;

    juce::StringArray labels;
    labels.addTokens (host, ".", {});
    for (auto& label : labels)
    {
        if (label.isEmpty() || label.length() > 63 || label.startsWithChar ('-') || label.endsWithChar ('-'))
            return false;
        for (auto p = label.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = p.getAndAdvance();
            if (! isAsciiLetterOrDigit (c) && c != '-')
                return false;
        }
    }

    // All-numeric names are addresses, and only valid as such.
    return ! labels[labels.size() - 1].containsOnly ("0123456789");
}

bool isValidHost (const juce::String& host)
{
    if (host.startsWithChar ('['))
    {
        if (! host.endsWithChar (']'))
            return false;
        in6_addr address {};
        return inet_pton (AF_INET6, host.substring (1, host.length() - 1).toRawUTF8(), &address) == 1;
    }
    return isIPv4Literal (host) || isDnsName (host);
}

bool isValidPort (const juce::String& port)
{
    return port.isNotEmpty() && port.length() <= 5 && port.containsOnly ("0123456789")
           && juce::isPositiveAndBelow (port.getIntValue(), 65536) && port.getIntValue() > 0;
}
} // namespace

bool isSafeWebAddress (const juce::String& address)
{
    // Printable ASCII only: no white space, control or formatting characters (such as a right-to-left
    // override), and no backslash, which browsers read as "/" and which would move the host.
    for (auto p = address.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (c <= ' ' || c >= 0x7f || c == '\\')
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
        if (! isValidPort (authority.substring (portStart + 1)))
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
