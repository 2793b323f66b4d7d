#pragma once

#include <string>
#include <vector>

namespace orvix::test
{
/** How a program run by runWithoutDisplay ended. */
struct ChildOutcome
{
    bool started = false;
    bool finished = false; // false: still running at the time-out, and killed
    int exitCode = -1;     // when it exited
    int signal = 0;        // when a signal ended it (a crash)
    std::string output;    // standard output and standard error, interleaved
};

/** Runs a program with this process's environment less DISPLAY, as on a build server or over ssh, and
    collects what it writes. The time-out is a watchdog. */
ChildOutcome runWithoutDisplay (const std::string& program, const std::vector<std::string>& arguments, int timeoutMs = 60000);
} // namespace orvix::test
