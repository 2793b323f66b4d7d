#include "InternetProbe.h"

#include "OnlineUtils.h"
#include "RequestCanceller.h"

#include <algorithm>
#include <atomic>
#include <vector>

namespace cmn
{
/** One run of the reachability test; its answer goes to the callback on the message thread. */
class InternetProbe::Worker : public juce::Thread,
                              private juce::AsyncUpdater
{
public:
    explicit Worker (ResultCallback onResult)
        : juce::Thread ("Internet probe"),
          callback (std::move (onResult))
    {
    }

    ~Worker() override
    {
        abandon();
        waitForThreadToExit (-1);
        cancelPendingUpdate();
    }

    /** [message thread] Drops the callback and cancels the request under way; the thread ends
        within a tenth of a second, in whatever phase the request was. */
    void abandon()
    {
        callback = nullptr;
        signalThreadShouldExit();
        canceller.cancel();
    }

private:
    void run() override
    {
        internetAvailable = OnlineUtils::isInternetAvailable (&canceller);
        if (! threadShouldExit())
            triggerAsyncUpdate();
    }

    void handleAsyncUpdate() override
    {
        // Moved out first: the callback may start the next probe.
        auto onResult = std::move (callback);
        callback = nullptr;
        if (onResult)
            onResult (internetAvailable.load());
    }

    ResultCallback callback; // message thread only
    RequestCanceller canceller;
    std::atomic<bool> internetAvailable { false };
};

namespace
{
/** Keeps cancelled probes whose threads have not ended yet, so that nobody waits for them; each
    is deleted once a later one arrives after it ended, the rest with JUCE's other shut-down objects. */
class AbandonedProbes : private juce::DeletedAtShutdown
{
public:
    ~AbandonedProbes() override { clearSingletonInstance(); }

    void keep (std::unique_ptr<InternetProbe::Worker> worker)
    {
        workers.erase (std::remove_if (workers.begin(), workers.end(), [] (auto& w) { return ! w->isThreadRunning(); }),
                       workers.end());
        workers.push_back (std::move (worker));
    }

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (AbandonedProbes)

private:
    std::vector<std::unique_ptr<InternetProbe::Worker>> workers;
};

JUCE_IMPLEMENT_SINGLETON (AbandonedProbes)
} // namespace

InternetProbe::InternetProbe() = default;

InternetProbe::~InternetProbe()
{
    if (worker == nullptr)
        return;
    worker->abandon();
    if (worker->isThreadRunning())
        AbandonedProbes::getInstance()->keep (std::move (worker));
}

bool InternetProbe::start (ResultCallback onResult)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (probing)
        return false;

    probing = true;
    worker.reset(); // the last one has answered; its thread is ending, if not gone
    worker = std::make_unique<Worker> ([this, onResult = std::move (onResult)] (bool internetAvailable) {
        probing = false;
        if (onResult)
            onResult (internetAvailable);
    });
    worker->startThread();
    return true;
}
} // namespace cmn
