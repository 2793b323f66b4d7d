#pragma once

#include "RequestCanceller.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <mutex>

namespace cmn
{
/** One HTTP GET on JUCE's web stream that another thread can cancel while it connects or reads. */
class WebRequest
{
public:
    /** The request registers with the canceller (when given) for its whole life. */
    explicit WebRequest (const juce::URL& url, RequestCanceller* canceller = nullptr);
    ~WebRequest();

    /** Sends the request and waits for the server's answer, at most the connection time-out for
        the connection and for every stall. True when an HTTP answer came, whatever its status;
        false without one, and when cancelled. */
    bool send (int connectionTimeoutMs, int redirectsToFollow);

    /** The HTTP status of the answer; 0 or -1 without one. */
    int getStatusCode();

    enum class BodyResult
    {
        complete,
        tooLarge,
        failed
    };

    /** Reads the body in chunks into out, giving up when it grows past maxBytes, when the
        transfer breaks, when shouldStop answers true or when the request is cancelled. */
    BodyResult readBody (juce::MemoryBlock& out, size_t maxBytes, const std::function<bool()>& shouldStop = {});

    /** [any thread] Closes the connection; a blocked send or read returns soon after. */
    void cancel();

private:
    bool hasFailed();
    bool isCancelled() const noexcept;

    juce::WebInputStream stream;
    RequestCanceller* const canceller;
    std::mutex streamLock; // serialises the stream's error test with a cancel from another thread
    std::atomic<bool> cancelled { false };
    bool isAttached = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WebRequest)
};
} // namespace cmn
