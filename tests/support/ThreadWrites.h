#pragma once

#include <dlfcn.h>

#include <fstream>
#include <string>

namespace orvix::test
{
/** How many write calls the calling thread has made so far, or -1 where the count says nothing. Posting to
    JUCE's message queue on Linux writes to the queue's pipe: a thread that made none posted nothing.

    -1 where the system keeps no count, and where the undefined-behaviour checker is in the process: the
    first time it checks an object's dynamic type it probes the memory by writing to a pipe of its own, on
    whatever thread makes the call. */
inline long long writeCallsOfThisThread()
{
    if (dlsym (RTLD_DEFAULT, "__ubsan_handle_dynamic_type_cache_miss") != nullptr)
        return -1;
    std::ifstream io ("/proc/thread-self/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value)
        if (key == "syscw:")
            return value;
    return -1;
}
} // namespace orvix::test
