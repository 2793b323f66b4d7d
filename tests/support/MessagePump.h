#pragma once

#include <functional>

namespace orvix::test
{
/** Runs the message loop until the condition holds or the time-out passes; true when it held. The time-out
    is a watchdog for a condition that never comes, not a measure of how soon it should. */
bool pumpUntil (const std::function<bool()>& condition, int timeoutMs = 10000);

/** Runs the message loop for the given time (posted calls, timers and animations get their turn). */
void pumpFor (int milliseconds);

/** Runs the message loop until every call posted before has run, and the calls those posted in turn, to
    the given depth (a click that posts an action that posts another is two deep). True unless the watchdog
    time-out passed first. For "nothing happens later": by then it would have happened. */
bool pumpPostedCalls (int depth = 2, int timeoutMs = 20000);

/** Runs the message loop until a one-shot timer of the given delay, started now, has fired: every timer
    started before it with that delay or less has fired by then (JUCE fires timers in order of due time),
    and so has every call they posted on the way. True unless the watchdog time-out passed first. */
bool pumpPastTimers (int delayMs, int timeoutMs = 20000);
} // namespace orvix::test
