#pragma once

#include "RequestCanceller.h"

#include <juce_core/juce_core.h>

namespace cmn
{
/** Tells whether the internet can be reached, by asking well-known sites for an answer. */
class OnlineUtils
{
public:
    virtual ~OnlineUtils() = default;

    /** Time allowed for each probe site to answer. */
    static constexpr int probeTimeoutMs = 2000;

    /** True when the address gives any HTTP answer (an error status counts) within the connection
        time-out. Nothing is read and redirects are not followed: an answer is all that is asked.
        Blocks the calling thread; the canceller, when given, ends the wait early (result false). */
    static bool canOpenUrl (const juce::String& address, int connectionTimeoutMs, RequestCanceller* canceller = nullptr);

    /** Tries the probe sites of the product's address table in order; the first that answers ends
        the test with true. Blocks for up to four time-outs: call it off the message thread. */
    static bool isInternetAvailable (RequestCanceller* canceller = nullptr);

private:
    OnlineUtils() = delete;
};
} // namespace cmn
