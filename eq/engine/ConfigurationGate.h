#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace bdx
{
/** Keeps reconfiguration apart from the threads that use a piece of state, without ever making a user wait.

    Users (an audio thread pushing, a worker analysing) enter with tryEnter, which fails at once while a
    configuration runs; users do not exclude each other. A configuration (Scope) first serialises with other
    configurations on a mutex of its own, then waits for the users already inside, which each hold the gate for at
    most one block or one frame. */
class ConfigurationGate
{
public:
    /** [any thread] Returns false, without waiting, while a configuration runs. Pair a true result with exit(). */
    bool tryEnter() noexcept
    {
        // Both variables are sequentially consistent: either this user sees the configurer's flag, or the
        // configurer sees this user and waits for it.
        users.fetch_add (1);

        if (configuring.load())
        {
            users.fetch_sub (1);
            return false;
        }

        return true;
    }

    void exit() noexcept { users.fetch_sub (1); }

    /** Exclusive configuration for the lifetime of the scope. Not re-entrant. */
    class Scope
    {
    public:
        explicit Scope (ConfigurationGate& g)
            : gate (g), lock (g.configMutex)
        {
            gate.configuring.store (true);

            for (int spins = 0; gate.users.load() != 0; ++spins)
            {
                if (spins < 64)
                    std::this_thread::yield();
                else
                    std::this_thread::sleep_for (std::chrono::microseconds (200));
            }
        }

        ~Scope() { gate.configuring.store (false); }

    private:
        ConfigurationGate& gate;
        std::lock_guard<std::mutex> lock;

        JUCE_DECLARE_NON_COPYABLE (Scope)
    };

private:
    std::mutex configMutex;
    std::atomic<bool> configuring { false };
    std::atomic<int> users { 0 };
};
} // namespace bdx
