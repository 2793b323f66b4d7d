#pragma once

#include <juce_events/juce_events.h>

#include <map>

namespace cmn
{
/** An asynchronous updater that may also keep named pending marks for its derived class's callback. */
class FlaggedAsyncUpdater : public juce::AsyncUpdater
{
public:
    FlaggedAsyncUpdater() = default;
    ~FlaggedAsyncUpdater() override;

    void handleAsyncUpdate() override = 0;

protected:
    /** [message thread] Raises the named mark and triggers the update. */
    void raiseFlag (const juce::String& flagId);

    /** [message thread] True when the named mark was raised; lowers it. */
    bool takeFlag (const juce::String& flagId);

private:
    std::map<juce::String, bool> flags;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FlaggedAsyncUpdater)
};
} // namespace cmn
