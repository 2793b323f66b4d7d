#pragma once

#include "RequestCanceller.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>

namespace cmn
{
/** One HTTP GET, on libcurl's multi interface so that every phase (name look-up, connect, TLS
    set-up, waiting for the answer, reading the body) waits in short slices: a cancel from another
    thread ends it within a tenth of a second, and one deadline can bound the whole request. */
class WebRequest
{
public:
    /** The request registers with the canceller (when given) for its whole life. */
    explicit WebRequest (const juce::URL& url, RequestCanceller* canceller = nullptr);
    ~WebRequest();

    /** A time (juce::Time::getMillisecondCounterHiRes) after which the request fails, whatever
        phase it is in; 0, the default, sets none. */
    void setDeadline (double deadlineMs) noexcept { deadline = deadlineMs; }

    /** Sends the request and waits for the server's answer: the connection time-out bounds the
        connection with its TLS set-up, and again every stall until the answer's headers are in.
        True when an HTTP answer came, whatever its status; false without one, when cancelled and
        when the deadline passed. */
    bool send (int connectionTimeoutMs, int redirectsToFollow);

    /** The HTTP status of the answer; 0 without one. */
    int getStatusCode() const noexcept { return statusCode; }

    enum class BodyResult
    {
        complete,
        tooLarge,
        failed
    };

    /** Reads the body into out, giving up when it grows past maxBytes, when the transfer breaks or
        stalls for the connection time-out, when shouldStop answers true, when the request is
        cancelled or when the deadline passes. */
    BodyResult readBody (juce::MemoryBlock& out, size_t maxBytes, const std::function<bool()>& shouldStop = {});

    /** [any thread] Ends a blocked send or read within a tenth of a second; later ones fail at once. */
    void cancel();

private:
    enum class Wait
    {
        done,     ///< the condition holds
        finished, ///< the transfer ended (see transferResult)
        failed    ///< cancelled, timed out or broken
    };

    Wait pumpUntil (const std::function<bool()>& condition, const std::function<bool()>& shouldStop);
    bool isCancelled() const noexcept { return cancelled.load(); }

    static size_t onHeader (char* data, size_t size, size_t count, void* self);
    static size_t onBody (char* data, size_t size, size_t count, void* self);

    RequestCanceller* const canceller;
    bool isAttached = false;
    std::atomic<bool> cancelled { false };

    void* easy = nullptr;  // CURL*
    void* multi = nullptr; // CURLM*
    juce::String address;

    int statusCode = 0;
    bool headersComplete = false;
    bool followsRedirects = false;
    bool transferFinished = false;
    int transferResult = -1; // CURLcode once finished
    juce::MemoryBlock body;
    size_t bodyLimit = 0;
    bool bodyTooLarge = false;

    int stallTimeoutMs = 10000;
    double deadline = 0.0;
    double lastActivity = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WebRequest)
};
} // namespace cmn
