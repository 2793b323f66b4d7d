#include "FlaggedAsyncUpdater.h"

namespace bdx
{
FlaggedAsyncUpdater::~FlaggedAsyncUpdater()
{
    cancelPendingUpdate();
}

void FlaggedAsyncUpdater::markAndTrigger (const juce::String& parameterId)
{
    {
        const std::lock_guard<std::mutex> lock (flagsMutex);
        flags[parameterId] = true;
    }
    triggerAsyncUpdate();
}

bool FlaggedAsyncUpdater::checkAndClearFlag (const juce::String& parameterId)
{
    const std::lock_guard<std::mutex> lock (flagsMutex);
    auto found = flags.find (parameterId);
    if (found == flags.end() || ! found->second)
        return false;

    found->second = false;
    return true;
}
} // namespace bdx
