#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

namespace cmn
{
/** Runs the reachability test on a thread of its own, so that the message thread never waits for
    the probe sites, and hands the answer to the message thread. */
class InternetProbe
{
public:
    using ResultCallback = std::function<void (bool internetAvailable)>;

    InternetProbe();

    /** Returns at once, also while a site keeps the probe waiting: the probe under way is cancelled
        and its thread is left to end by itself (it is joined at the latest when JUCE shuts down).
        The callback is not called after this. */
    ~InternetProbe();

    /** [message thread] Starts the test unless one is under way (then false, and the running one
        answers alone). The callback runs on the message thread once the answer is known. */
    bool start (ResultCallback onResult);

    /** [message thread] True from start until the callback has run. */
    bool isProbing() const noexcept { return probing; }

    class Worker;

private:
    std::unique_ptr<Worker> worker;
    bool probing = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InternetProbe)
};
} // namespace cmn
