#include "FlaggedAsyncUpdater.h"

namespace bdx
{
FlaggedAsyncUpdater::~FlaggedAsyncUpdater()
{
    cancelPendingUpdate();
}

void FlaggedAsyncUpdater::addFlag (const juce::String& flagId)
{
    if (find (flagId) != nullptr)
        return;

    const auto count = numFlags.load (std::memory_order_relaxed);
    jassert (count < maxFlags);
    if (count >= maxFlags)
        return;

    // The id is written before the count that makes it visible to the marking threads.
    flags[(size_t) count].id = flagId;
    numFlags.store (count + 1, std::memory_order_release);
}

void FlaggedAsyncUpdater::markAndTrigger (const juce::String& flagId) noexcept
{
    auto* flag = find (flagId);
    jassert (flag != nullptr); // ids are added before they are marked
    if (flag == nullptr)
        return;

    flag->isRaised.store (true);
    triggerAsyncUpdate();
}

bool FlaggedAsyncUpdater::checkAndClearFlag (const juce::String& flagId) noexcept
{
    auto* flag = find (flagId);
    return flag != nullptr && flag->isRaised.exchange (false);
}

FlaggedAsyncUpdater::Flag* FlaggedAsyncUpdater::find (const juce::String& flagId) noexcept
{
    const auto count = numFlags.load (std::memory_order_acquire);
    for (int i = 0; i < count; ++i)
        if (flags[(size_t) i].id == flagId)
            return &flags[(size_t) i];
    return nullptr;
}
} // namespace bdx
