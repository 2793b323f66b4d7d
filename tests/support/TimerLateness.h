#pragma once

#include <juce_events/juce_events.h>

namespace orvix::test
{
/** A 10 ms message-thread timer that keeps its worst lateness: how much longer than its period the
    message thread left it waiting, as a host's own timers, input and painting would wait. */
class TimerLatenessProbe : private juce::Timer
{
public:
    static constexpr int periodMs = 10;

    TimerLatenessProbe()
    {
        last = juce::Time::getMillisecondCounterHiRes();
        startTimer (periodMs);
    }

    ~TimerLatenessProbe() override { stopTimer(); }

    /** Since construction, or since the last restart. [message thread] */
    double getWorstLatenessMs() const noexcept { return worstLatenessMs; }

    /** Starts counting afresh from now (after work of the test's own that holds the message thread). */
    void restart()
    {
        last = juce::Time::getMillisecondCounterHiRes();
    }

private:
    void timerCallback() override
    {
        const auto now = juce::Time::getMillisecondCounterHiRes();
        worstLatenessMs = juce::jmax (worstLatenessMs, now - last - (double) periodMs);
        last = now;
    }

    double last = 0.0;
    double worstLatenessMs = 0.0;
};
} // namespace orvix::test
