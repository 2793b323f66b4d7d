/*
 * Probes a list of addresses one after another and stops at the first that answers, with one
 * canceller shared by all the attempts.
 */
#include "OnlineUtils.h"

#include "WebRequest.h"

#include <plugin/WebAddresses.h>

namespace cmn
{
bool OnlineUtils::canOpenUrl (const juce::String& address, int connectionTimeoutMs, RequestCanceller* canceller)
{
    WebRequest request (juce::URL (address), canceller);
    return request.send (connectionTimeoutMs, 0);
}

bool OnlineUtils::isInternetAvailable (RequestCanceller* canceller)
{
    for (const auto& probe : orvix::product::getWebAddresses().probes)
    {
        // Checked before each probe, so a cancellation during one wait ends the loop instead of
        // moving on to the next site.
        if (canceller != nullptr && canceller->isCancelled())
            return false;
        if (canOpenUrl (juce::String::fromUTF8 (probe.c_str()), probeTimeoutMs, canceller))
            return true;
    }
    return false;
}
} // namespace cmn
