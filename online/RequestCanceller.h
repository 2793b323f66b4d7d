#pragma once

#include <atomic>
#include <mutex>
#include <vector>

namespace cmn
{
class WebRequest;

/** Lets one thread stop the web requests other threads are blocked in: cancelling closes the
    requests under way at once and refuses every later one until reset. */
class RequestCanceller
{
public:
    RequestCanceller() = default;

    /** [any thread] Stops the requests under way and every later one. */
    void cancel();

    /** Accepts requests again; call only while none is under way. */
    void reset() noexcept;

    bool isCancelled() const noexcept { return cancelled.load(); }

private:
    friend class WebRequest;

    /** False when already cancelled: the request must not start. */
    bool attach (WebRequest& request);
    void detach (WebRequest& request);

    std::mutex lock;
    std::vector<WebRequest*> requestsUnderWay;
    std::atomic<bool> cancelled { false };

    RequestCanceller (const RequestCanceller&) = delete;
    RequestCanceller& operator= (const RequestCanceller&) = delete;
};
} // namespace cmn
