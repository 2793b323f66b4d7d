/*
 * Keeps the list of requests under way and the cancelled flag consistent under one lock. Because
 * attach tests the flag and adds the request in a single locked step, a request is either refused
 * or on the list that cancel() walks.
 */
#include "RequestCanceller.h"

#include "WebRequest.h"

#include <algorithm>

namespace cmn
{
void RequestCanceller::cancel()
{
    const std::lock_guard<std::mutex> guard (lock);
    cancelled = true;
    for (auto* request : requestsUnderWay)
        request->cancel();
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
    requestsUnderWay.push_back (&request);
    return true;
}

void RequestCanceller::detach (WebRequest& request)
{
    const std::lock_guard<std::mutex> guard (lock);
    // Removing a request that is not on the list, such as a refused one, does nothing.
    requestsUnderWay.erase (std::remove (requestsUnderWay.begin(), requestsUnderWay.end(), &request), requestsUnderWay.end());
}
} // namespace cmn
