#pragma once

namespace orvix::test
{
/** Runs the message loop for a moment so that posted messages are delivered (each test program that
    declares it through its test product defines it once). */
void pumpMessages (int milliseconds = 20);
} // namespace orvix::test
