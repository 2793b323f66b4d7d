#pragma once

#include <csignal>
#include <sys/resource.h>

namespace orvix::test
{
/** While it lives, no file this process writes can grow past the given number of bytes: a write that
    crosses the limit comes up short and the next one fails, as on a disk that fills up meanwhile. The
    signal the kernel sends for it is ignored, so the writes just fail. */
class ScopedFileSizeLimit
{
public:
    explicit ScopedFileSizeLimit (rlim_t maxBytes)
    {
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        getrlimit (RLIMIT_FSIZE, &previous);
        rlimit limited = previous;
        limited.rlim_cur = maxBytes;
        setrlimit (RLIMIT_FSIZE, &limited);
    }

    ~ScopedFileSizeLimit()
    {
        setrlimit (RLIMIT_FSIZE, &previous);
        std::signal (SIGXFSZ, previousHandler);
    }

    ScopedFileSizeLimit (const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator= (const ScopedFileSizeLimit&) = delete;

private:
    rlimit previous {};
    void (*previousHandler) (int) = SIG_DFL;
};
} // namespace orvix::test
