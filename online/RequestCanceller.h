#pragma once

#include <atomic>
#include <mutex>

namespace cmn
{
class WebRequest;

/** Lets one thread stop the web requests another thread is blocked in: cancelling closes the
    request under way at once and refuses every later one until reset. */
class RequestCanceller
{
public:
    RequestCanceller() = default;

    /** [any thread] Stops the current request and every later one. */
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
    WebRequest* current = nullptr;
    std::atomic<bool> cancelled { false };

    RequestCanceller (const RequestCanceller&) = delete;
    RequestCanceller& operator= (const RequestCanceller&) = delete;
};
} // namespace cmn
