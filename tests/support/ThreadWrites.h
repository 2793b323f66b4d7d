#pragma once

#include <fstream>
#include <string>

namespace orvix::test
{
/** How many write calls the calling thread has made so far, or -1 where the system keeps no count. Posting
    to JUCE's message queue on Linux writes to the queue's pipe: a thread that made none posted nothing. */
inline long long writeCallsOfThisThread()
{
    std::ifstream io ("/proc/thread-self/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value)
        if (key == "syscw:")
            return value;
    return -1;
}
} // namespace orvix::test
