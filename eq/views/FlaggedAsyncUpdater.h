#pragma once

#include <juce_events/juce_events.h>

#include <map>
#include <mutex>

namespace bdx
{
/** An asynchronous updater that also remembers which parameter ids changed since the last update.
    Ids are marked on whichever thread changed the parameter and tested on the message thread. */
class FlaggedAsyncUpdater : public juce::AsyncUpdater
{
public:
    FlaggedAsyncUpdater() = default;
    ~FlaggedAsyncUpdater() override;

    /** [any thread] Marks the id as changed and triggers the update. */
    void markAndTrigger (const juce::String& parameterId);

    /** [message thread] True when the id was marked since the last call for it; clears the mark. */
    bool checkAndClearFlag (const juce::String& parameterId);

private:
    std::mutex flagsMutex;
    std::map<juce::String, bool> flags;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FlaggedAsyncUpdater)
};
} // namespace bdx
