#include "RequestCanceller.h"

#include "WebRequest.h"

namespace cmn
{
void RequestCanceller::cancel()
{
    const std::lock_guard<std::mutex> guard (lock);
    cancelled = true;
    if (current != nullptr)
        current->cancel();
}

void RequestCanceller::reset() noexcept
{
    const std::lock_guard<std::mutex> guard (lock);
    cancelled = false;
}

bool RequestCanceller::attach (WebRequest& request)
{
    const std::lock_guard<std::mutex> guard (lock);
    if (cancelled)
        return false;
    current = &request;
    return true;
}

void RequestCanceller::detach (WebRequest& request)
{
    const std::lock_guard<std::mutex> guard (lock);
    if (current == &request)
        current = nullptr;
}
} // namespace cmn
