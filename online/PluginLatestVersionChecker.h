#pragma once

#include "PluginVersion.h"
#include "RequestCanceller.h"
#include "VersionFile.h"

#include <juce_events/juce_events.h>

namespace cmn
{
/** How long an update check may wait. */
struct VersionCheckTimeLimits
{
    /** Time allowed to connect (TLS set-up included) and for every stall of the answer. */
    static constexpr int defaultConnectionMs = 10000;
    /** Time allowed for the whole check, however the server paces its answer. */
    static constexpr int defaultTotalMs = 15000;

    int connectionMs = defaultConnectionMs;
    int totalMs = defaultTotalMs;
};

/** Fetches the maker's version file on its own thread and tells its listeners on the message
    thread whether a newer version exists, the product is up to date, or the check failed. */
class PluginLatestVersionChecker : private juce::Thread,
                                   private juce::AsyncUpdater,
                                   private juce::Timer
{
public:
    /** Told on the message thread when a check has ended, whatever its outcome. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void versionCheckFinished (PluginLatestVersionChecker& checker) = 0;
    };

    using Outcome = VersionFile::Outcome;

    using TimeLimits = VersionCheckTimeLimits;
    static constexpr int connectionTimeoutMs = TimeLimits::defaultConnectionMs;
    static constexpr int checkTimeoutMs = TimeLimits::defaultTotalMs;

    /** The thread is not started here. The result reaches the listeners resultDelayMs after the
        file has been read; a check that outlasts a limit fails. */
    explicit PluginLatestVersionChecker (const juce::String& versionFileUrl, int resultDelayMs = 1000, TimeLimits limits = {});

    /** Closes a request under way and returns without waiting for the server; no listener is
        called after this. */
    ~PluginLatestVersionChecker() override;

    /** [message thread] Adds the listener (when not null and not yet added); then starts a check
        unless one is under way or its result is waiting to be told, which will tell the new
        listener too. */
    void startCheck (Listener* listener);

    /** [message thread] */
    void removeListener (Listener* listener);

    /** [message thread] True from startCheck until the listeners have been told. */
    bool isCheckInProgress() const noexcept { return checkInProgress; }

    // The result of the last check, read on the message thread after versionCheckFinished.
    bool isResultReady() const noexcept { return resultReady; }
    Outcome getOutcome() const noexcept { return outcome; }
    bool didCheckSucceed() const noexcept { return resultReady && outcome != Outcome::failed; }
    bool isNewerVersionFound() const noexcept { return resultReady && outcome == Outcome::newerVersion; }
    const PluginVersion& getLatestVersion() const noexcept { return latestVersion; }
    const juce::String& getDownloadUrl() const noexcept { return downloadUrl; }
    const juce::String& getReleaseNotes() const noexcept { return releaseNotes; }
    juce::int64 getDownloadSize() const noexcept { return downloadSize; }
    /** The HTTP status of the last answer; 0 or -1 without one. */
    int getStatusCode() const noexcept { return statusCode; }
    const juce::String& getVersionFileUrl() const noexcept { return versionFileUrl; }

private:
    void run() override;
    void handleAsyncUpdate() override;
    void timerCallback() override;
    void callListeners();

    const juce::String versionFileUrl;
    const int resultDelayMs;
    const TimeLimits timeLimits;
    RequestCanceller canceller;

    // Written by the thread, read by the message thread after the hand-over through the async update.
    int fetchedStatusCode = -1;
    juce::var fetchedData;

    // Message thread only.
    bool checkInProgress = false;
    int statusCode = -1;
    bool resultReady = false;
    Outcome outcome = Outcome::failed;
    PluginVersion latestVersion = PluginVersion::getRunningVersion();
    juce::String downloadUrl, releaseNotes;
    juce::int64 downloadSize = 0;
    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginLatestVersionChecker)
};
} // namespace cmn
