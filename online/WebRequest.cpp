#include "WebRequest.h"

namespace cmn
{
WebRequest::WebRequest (const juce::URL& url, RequestCanceller* requestCanceller)
    : stream (url, false),
      canceller (requestCanceller)
{
    if (canceller != nullptr)
    {
        isAttached = canceller->attach (*this);
        if (! isAttached)
            cancel();
    }
}

WebRequest::~WebRequest()
{
    // Leave the canceller first, so that no cancel reaches the stream while it is destroyed.
    if (isAttached)
        canceller->detach (*this);
}

bool WebRequest::send (int connectionTimeoutMs, int redirectsToFollow)
{
    if (isCancelled())
        return false;

    stream.withConnectionTimeout (connectionTimeoutMs);
    stream.withNumRedirectsToFollow (redirectsToFollow);

    // JUCE's curl stream reports a refused or broken connection as connected with an error set;
    // an answer always carries a status above 0.
    if (! stream.connect (nullptr) || isCancelled() || hasFailed())
        return false;
    return stream.getStatusCode() > 0;
}

int WebRequest::getStatusCode()
{
    return stream.getStatusCode();
}

WebRequest::BodyResult WebRequest::readBody (juce::MemoryBlock& out, size_t maxBytes, const std::function<bool()>& shouldStop)
{
    out.reset();
    char chunk[4096];

    for (;;)
    {
        if (isCancelled() || (shouldStop && shouldStop()))
            return BodyResult::failed;

        const auto numRead = stream.read (chunk, (int) sizeof (chunk));
        if (numRead <= 0)
            break;

        if (out.getSize() + (size_t) numRead > maxBytes)
            return BodyResult::tooLarge;
        out.append (chunk, (size_t) numRead);
    }

    // A body cut short by a broken transfer is no body.
    if (isCancelled() || hasFailed())
        return BodyResult::failed;
    return BodyResult::complete;
}

void WebRequest::cancel()
{
    const std::lock_guard<std::mutex> guard (streamLock);
    cancelled = true;
    stream.cancel();
}

bool WebRequest::hasFailed()
{
    const std::lock_guard<std::mutex> guard (streamLock);
    return stream.isError();
}

bool WebRequest::isCancelled() const noexcept
{
    return cancelled.load();
}
} // namespace cmn
