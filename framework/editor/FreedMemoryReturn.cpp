#include "FreedMemoryReturn.h"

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
    thread that closed the editor. */
class FreedMemoryReturner
{
public:
    ~FreedMemoryReturner()
    {
        // The process's statics go (or this library is unloaded): the thread runs this library's code.
        if (task.valid())
            task.wait();
    }

    void request()
    {
        const std::lock_guard<std::mutex> guard (lock);
        wanted = true;
        if (running)
            return; // the running one goes round once more
        running = true;
        // A previous task has left its loop (running was false), so replacing its future waits for nothing.
        task = std::async (std::launch::async, [this] { run(); });
    }

    void waitUntilDone()
    {
        std::unique_lock<std::mutex> guard (lock);
        done.wait (guard, [this] { return ! running; });
    }

private:
    void run()
    {
        for (;;)
        {
            {
                const std::lock_guard<std::mutex> guard (lock);
                if (! wanted)
                {
                    running = false;
                    done.notify_all();
                    return;
                }
                wanted = false;
            }
#if defined(__GLIBC__)
            malloc_trim (0);
#endif
        }
    }

    std::mutex lock;
    std::condition_variable done;
    bool wanted = false;
    bool running = false;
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
