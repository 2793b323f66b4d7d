/*
 * Keeps named marks beside one shared update: raiseFlag sets a mark and triggers, takeFlag reports
 * it once.
 */
#include "FlaggedAsyncUpdater.h"

namespace cmn
{
FlaggedAsyncUpdater::~FlaggedAsyncUpdater()
{
    cancelPendingUpdate();
}

void FlaggedAsyncUpdater::raiseFlag (const juce::String& flagId)
{
    flags[flagId] = true;
    triggerAsyncUpdate();
}

bool FlaggedAsyncUpdater::takeFlag (const juce::String& flagId)
{
    auto found = flags.find (flagId);
    if (found == flags.end() || ! found->second)
        return false;

    // The entry stays in the map, lowered, for the next raise.
    found->second = false;
    return true;
}
} // namespace cmn
