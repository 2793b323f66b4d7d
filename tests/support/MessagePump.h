#pragma once

#include <functional>

namespace orvix::test
{
/** Runs the message loop until the condition holds or the time-out passes; true when it held. */
bool pumpUntil (const std::function<bool()>& condition, int timeoutMs = 2000);

/** Runs the message loop for the given time (posted calls, timers and animations get their turn). */
void pumpFor (int milliseconds);
} // namespace orvix::test
