/*
 * Performs one GET by driving a libcurl easy handle through a multi handle on the calling thread.
 * Both send and readBody run pumpUntil, which lets libcurl work, collects its result and then
 * waits briefly; onHeader and onBody are called from inside that loop and update the status, the
 * buffered body and the time of last activity. Call send first: readBody fails until the final
 * headers are in. Only the cancelled flag and the wake-up are meant to cross threads.
 */
#include "WebRequest.h"

#include <curl/curl.h>
#include <strings.h>

#include <cmath>

namespace cmn
{
namespace
{
/** Longest single wait inside the transfer loop: a cancel that cannot wake it is seen this soon. */
constexpr int pollSliceMs = 100;
/** Body bytes kept while only the answer is awaited; readBody sets the real limit. */
constexpr size_t bodyLimitBeforeRead = 1 << 20;

void initialiseCurlOnce()
{
    // A local static is initialised once even when several threads make their first request
    // together.
    static const bool initialised = curl_global_init (CURL_GLOBAL_DEFAULT) == CURLE_OK;
    juce::ignoreUnused (initialised);
}

double now()
{
    return juce::Time::getMillisecondCounterHiRes();
}

CURL* asEasy (void* handle)
{
    return static_cast<CURL*> (handle);
}

CURLM* asMulti (void* handle)
{
    return static_cast<CURLM*> (handle);
}
} // namespace

WebRequest::WebRequest (const juce::URL& url, RequestCanceller* requestCanceller)
    : canceller (requestCanceller),
      address (url.toString (true))
{
    initialiseCurlOnce();
    easy = curl_easy_init();
    multi = curl_multi_init();

    if (canceller != nullptr)
    {
        isAttached = canceller->attach (*this);
        // A refused attach counts as a cancel, so send returns false before any network work.
        if (! isAttached)
            cancelled = true;
    }
}

WebRequest::~WebRequest()
{
    // Leave the canceller first, so that no cancel reaches the handles while they are freed.
    if (isAttached)
        canceller->detach (*this);

    // libcurl wants the easy handle out of the multi handle before either is freed.
    if (multi != nullptr && easy != nullptr)
        curl_multi_remove_handle (asMulti (multi), asEasy (easy));
    if (easy != nullptr)
        curl_easy_cleanup (asEasy (easy));
    if (multi != nullptr)
        curl_multi_cleanup (asMulti (multi));
}

void WebRequest::cancel()
{
    // The flag is set before the wake-up, so the woken loop finds it at its next check.
    cancelled = true;
    if (multi != nullptr)
        curl_multi_wakeup (asMulti (multi));
}

bool WebRequest::send (int connectionTimeoutMs, int redirectsToFollow)
{
    if (isCancelled() || easy == nullptr || multi == nullptr)
        return false;

    stallTimeoutMs = juce::jmax (1, connectionTimeoutMs);
    // Tells onHeader whether a 3xx answer is a step on the way or the final answer.
    followsRedirects = redirectsToFollow > 0;
    bodyLimit = bodyLimitBeforeRead;

    auto* handle = asEasy (easy);
    curl_easy_setopt (handle, CURLOPT_URL, address.toRawUTF8());
    curl_easy_setopt (handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt (handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt (handle, CURLOPT_FOLLOWLOCATION, redirectsToFollow > 0 ? 1L : 0L);
    curl_easy_setopt (handle, CURLOPT_MAXREDIRS, (long) juce::jmax (0, redirectsToFollow));
    curl_easy_setopt (handle, CURLOPT_CONNECTTIMEOUT_MS, (long) stallTimeoutMs);
    // Keeps libcurl from using signals, which would be unsuitable in a process with several
    // threads.
    curl_easy_setopt (handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt (handle, CURLOPT_HEADERFUNCTION, &WebRequest::onHeader);
    curl_easy_setopt (handle, CURLOPT_HEADERDATA, this);
    curl_easy_setopt (handle, CURLOPT_WRITEFUNCTION, &WebRequest::onBody);
    curl_easy_setopt (handle, CURLOPT_WRITEDATA, this);

    if (curl_multi_add_handle (asMulti (multi), handle) != CURLM_OK)
        return false;

    // Starts the stall clock. Left at zero, the first time check could take the request for
    // stalled.
    lastActivity = now();
    const auto wait = pumpUntil ([this] { return headersComplete; }, {});
    if (wait == Wait::failed || ! headersComplete)
        return false;
    return statusCode > 0;
}

WebRequest::BodyResult WebRequest::readBody (juce::MemoryBlock& out, size_t maxBytes, const std::function<bool()>& shouldStop)
{
    // The caller's block is emptied first, so it holds no old data on any failing path.
    out.reset();
    if (! headersComplete || isCancelled())
        return BodyResult::failed;

    // Body bytes may already have arrived along with the headers under the earlier limit, so they
    // are measured against the new one here: 4096 buffered bytes with a maxBytes of 1000 give
    // tooLarge without further reading.
    bodyLimit = maxBytes;
    if (body.getSize() > maxBytes)
        return BodyResult::tooLarge;

    // The condition never holds, so this runs until the transfer ends or the wait fails.
    const auto wait = pumpUntil ([] { return false; }, shouldStop);
    // Tested before the transfer result, because onBody stops an oversized body by making the
    // transfer fail, which would otherwise be reported as failed.
    if (bodyTooLarge)
        return BodyResult::tooLarge;
    // A body cut short by a broken transfer is no body.
    if (wait != Wait::finished || transferResult != CURLE_OK)
        return BodyResult::failed;

    // An empty body leaves out empty: copying an empty MemoryBlock hands memcpy a null pointer.
    if (body.getSize() > 0)
        out = body;
    return BodyResult::complete;
}

// Each round checks for a stop, lets libcurl work, tests the condition, then the time limits, and
// only then sleeps.
WebRequest::Wait WebRequest::pumpUntil (const std::function<bool()>& condition, const std::function<bool()>& shouldStop)
{
    for (;;)
    {
        if (isCancelled() || (shouldStop && shouldStop()))
            return Wait::failed;

        if (! transferFinished)
        {
            int running = 0;
            if (curl_multi_perform (asMulti (multi), &running) != CURLM_OK)
                return Wait::failed;

            int left = 0;
            // The multi handle holds a single transfer, so a done message is about this one. The
            // result is kept in members because a later call skips this block once the transfer
            // has finished.
            while (auto* message = curl_multi_info_read (asMulti (multi), &left))
            {
                if (message->msg == CURLMSG_DONE)
                {
                    transferFinished = true;
                    transferResult = message->data.result;
                }
            }
        }

        // Tested before transferFinished: a short answer can arrive whole in one round, and send
        // must still see its headers as done.
        if (condition())
            return Wait::done;
        if (transferFinished)
            return Wait::finished;

        const auto t = now();
        if ((deadline > 0.0 && t >= deadline) || t - lastActivity >= stallTimeoutMs)
            return Wait::failed;

        // Sleeps no longer than the nearest limit: with a time-out of 10000 ms and the last
        // activity 9950 ms ago, the slice is 50 ms. Rounding up to at least 1 ms avoids spinning
        // on a fraction; socket activity or a wake-up ends the poll early.
        auto sliceMs = juce::jmin ((double) pollSliceMs, lastActivity + stallTimeoutMs - t);
        if (deadline > 0.0)
            sliceMs = juce::jmin (sliceMs, deadline - t);
        curl_multi_poll (asMulti (multi), nullptr, 0, juce::jmax (1, (int) std::ceil (sliceMs)), nullptr);
    }
}

// libcurl passes one header line per call, without a terminating null, so each access is bounded
// by numBytes.
size_t WebRequest::onHeader (char* data, size_t size, size_t count, void* self)
{
    auto& request = *static_cast<WebRequest*> (self);
    const auto numBytes = size * count;
    request.lastActivity = now();

    // Header lines are bytes, not necessarily UTF-8: only the status line's digits are read.
    if (numBytes > 5 && ::strncasecmp (data, "HTTP/", 5) == 0)
    {
        // A new status line: an informational answer or a followed redirect came before it.
        request.headersComplete = false;
        // In "HTTP/1.1 200 OK" the scan stops at the space at index 8 and the digits from index 9
        // give 200. The limit on code ends the reading after a few digits, before it could
        // overflow.
        size_t i = 5;
        while (i < numBytes && data[i] != ' ')
            ++i;
        int code = 0;
        for (++i; i < numBytes && data[i] >= '0' && data[i] <= '9' && code < 1000; ++i)
            code = code * 10 + (data[i] - '0');
        request.statusCode = code;
    }
    else if ((numBytes == 2 && data[0] == '\r' && data[1] == '\n') || (numBytes == 1 && data[0] == '\n'))
    {
        // The blank line ends one block of headers. After a 100, or a 302 being followed, another
        // status line is expected, so the wait goes on.
        const bool isInterim = request.statusCode < 200
                               || (request.followsRedirects && request.statusCode >= 300 && request.statusCode < 400);
        if (! isInterim)
            request.headersComplete = true;
    }
    return numBytes;
}

size_t WebRequest::onBody (char* data, size_t size, size_t count, void* self)
{
    auto& request = *static_cast<WebRequest*> (self);
    const auto numBytes = size * count;
    request.lastActivity = now();

    // A body of exactly bodyLimit bytes is accepted; a chunk that would pass it is dropped whole.
    if (request.body.getSize() + numBytes > request.bodyLimit)
    {
        request.bodyTooLarge = true;
        return 0; // ends the transfer
    }
    request.body.append (data, numBytes);
    return numBytes;
}
} // namespace cmn
