#pragma once

#include <unistd.h>

#include <cstdio>

namespace orvix::test
{
/** The process's resident memory in MiB (Linux's /proc/self/statm), 0 where it cannot be read. Header-only, so
    that the benchmarks, which may be built without the tests, use it too. */
inline double residentMiB()
{
    long pages = 0, resident = 0;
    if (auto* file = std::fopen ("/proc/self/statm", "r"))
    {
        if (std::fscanf (file, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose (file);
    }
    return (double) resident * (double) sysconf (_SC_PAGESIZE) / (1024.0 * 1024.0);
}
} // namespace orvix::test
