#include "FreedMemoryReturn.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace cmn
{
namespace
{
/** Walking the arenas takes a few milliseconds in a small process and more in a large host: never on the
    thread that closed the editor, and not while it is closing. The walk holds each arena's lock while it gives
    that arena's free pages back, the main one's too: a closing editor freeing its components on the message
    thread waited for it (tens of milliseconds), and an editor opened again soon after faulted all those pages
    in again. So the walk waits until nothing has asked for a while. */
class FreedMemoryReturner
{
public:
    ~FreedMemoryReturner()
    {
        // The process's statics go (or this library is unloaded): the thread runs this library's code. A
        // return still waiting for its time is not worth holding up the exit for.
        {
            const std::lock_guard<std::mutex> guard (lock);
            quitting = true;
        }
        changed.notify_all();
        if (task.valid())
            task.wait();
    }

    void request()
    {
        const std::lock_guard<std::mutex> guard (lock);
        const auto now = Clock::now();
        if (! wanted)
            firstAskedAt = now;
        wanted = true;
        // Only ever later: the waiting thread looks again when it wakes.
        dueAt = std::min (now + quietTime, firstAskedAt + longestWait);
        if (running)
            return; // the running one goes round once more
        running = true;
        // A previous task has left its loop (running was false), so replacing its future waits for nothing.
        task = std::async (std::launch::async, [this] { run(); });
    }

    void waitUntilDone()
    {
        std::unique_lock<std::mutex> guard (lock);
        changed.wait (guard, [this] { return ! running; });
    }

private:
    using Clock = std::chrono::steady_clock;

    /** Longer than an editor takes to close; one opened again straight away still finds its memory there. */
    static constexpr std::chrono::milliseconds quietTime { 1000 };
    /** Editors opened and closed one after another without a pause (a host's or a validator's round of them)
        still have their memory returned now and then: what they leave in the arenas otherwise builds up, and a
        return at the end finds less of it to give back. */
    static constexpr std::chrono::milliseconds longestWait { 3000 };

    void run()
    {
        std::unique_lock<std::mutex> guard (lock);
        for (;;)
        {
            if (! wanted || quitting)
            {
                running = false;
                changed.notify_all();
                return;
            }
            if (const auto due = dueAt; Clock::now() < due)
            {
                changed.wait_until (guard, due);
                continue;
            }
            wanted = false;
            guard.unlock();
#if defined(__GLIBC__)
            malloc_trim (0);
#endif
            guard.lock();
        }
    }

    std::mutex lock;
    std::condition_variable changed;
    bool wanted = false;
    bool running = false;
    bool quitting = false;
    Clock::time_point firstAskedAt, dueAt;
    std::future<void> task;
};

FreedMemoryReturner& getReturner()
{
    static FreedMemoryReturner returner;
    return returner;
}
} // namespace

void returnFreedMemorySoon()
{
    getReturner().request();
}

void waitForFreedMemoryReturned()
{
    getReturner().waitUntilDone();
}
} // namespace cmn
