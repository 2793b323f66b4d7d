#pragma once

#include <juce_events/juce_events.h>

#include <array>
#include <atomic>

namespace bdx
{
/** An asynchronous updater that also remembers which of its ids changed since the last update.
    The ids are added once on the message thread; marking one is lock-free and allocates nothing, so
    parameter callbacks that host automation runs on the audio thread may mark them. */
class FlaggedAsyncUpdater : public juce::AsyncUpdater
{
public:
    static constexpr int maxFlags = 8;

    FlaggedAsyncUpdater() = default;
    ~FlaggedAsyncUpdater() override;

    /** [message thread] Adds an id to mark, before any listener that marks it is registered. */
    void addFlag (const juce::String& flagId);

    /** [any thread] Marks the id as changed and triggers the update. */
    void markAndTrigger (const juce::String& flagId) noexcept;

    /** [message thread] True when the id was marked since the last call for it; clears the mark. */
    bool checkAndClearFlag (const juce::String& flagId) noexcept;

private:
    struct Flag
    {
        juce::String id;
        std::atomic<bool> isRaised { false };
    };

    Flag* find (const juce::String& flagId) noexcept;

    std::array<Flag, maxFlags> flags;
    std::atomic<int> numFlags { 0 };

    static_assert (std::atomic<bool>::is_always_lock_free);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FlaggedAsyncUpdater)
};
} // namespace bdx
