/*
 * Runs an update check as a relay between two threads. startCheck, on the message thread, clears
 * the last result and starts run(), which fetches and parses the file into the fetched fields. The
 * async update then brings control back to the message thread, where the data is judged against
 * the running version, and an optional timer delays the moment the listeners are told. The fetched
 * fields need no lock, because the thread has finished with them before it triggers the update.
 */
#include "PluginLatestVersionChecker.h"

#include "WebRequest.h"

namespace cmn
{
PluginLatestVersionChecker::PluginLatestVersionChecker (const juce::String& url, int delayMs, TimeLimits limits)
    : juce::Thread ("VersionCheker"),
      versionFileUrl (url),
      resultDelayMs (juce::jmax (0, delayMs)),
      timeLimits (limits)
{
}

PluginLatestVersionChecker::~PluginLatestVersionChecker()
{
    // The request is cancelled first: it notices within a tenth of a second in any phase, so the
    // wait for the thread is short.
    signalThreadShouldExit();
    canceller.cancel();
    stopThread (20000);
    // Done only after the thread has stopped, since run() could still trigger an update until
    // then.
    cancelPendingUpdate();
    stopTimer();
}

void PluginLatestVersionChecker::startCheck (Listener* listener)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (listener != nullptr)
        listeners.add (listener); // the list ignores a listener already in it

    if (checkInProgress)
        return;

    // The previous run has handed over its result, so its thread is at most returning.
    waitForThreadToExit (-1);

    checkInProgress = true;
    resultReady = false;
    outcome = Outcome::failed;
    // Resetting is allowed only with no request under way, which the wait above ensures.
    canceller.reset();
    startThread();
}

void PluginLatestVersionChecker::removeListener (Listener* listener)
{
    listeners.remove (listener);
}

void PluginLatestVersionChecker::run()
{
    fetchedStatusCode = -1;
    fetchedData = juce::var();

    {
        WebRequest request (juce::URL (versionFileUrl), &canceller);
        // The deadline is a point in time, not a duration, so it covers sending and reading
        // together: a check begun at counter 5000 with the default limits ends by 20000.
        request.setDeadline (juce::Time::getMillisecondCounterHiRes() + timeLimits.totalMs);
        const bool answered = request.send (timeLimits.connectionMs, 0);
        if (threadShouldExit())
            return;

        fetchedStatusCode = answered ? request.getStatusCode() : 0;
        if (fetchedStatusCode == 200)
        {
            juce::MemoryBlock body;
            const auto bodyResult = request.readBody (body, VersionFile::maxBodyBytes, [this] { return threadShouldExit(); });
            if (threadShouldExit())
                return;
            if (bodyResult == WebRequest::BodyResult::complete)
                fetchedData = VersionFile::parse (body);
        }
    }

    if (! threadShouldExit())
        triggerAsyncUpdate();
}

void PluginLatestVersionChecker::handleAsyncUpdate()
{
    statusCode = fetchedStatusCode;
    const auto evaluation = statusCode == 200 ? VersionFile::evaluate (fetchedData, PluginVersion::getRunningVersion())
                                              : VersionFile::Evaluation();
    fetchedData = juce::var();

    resultReady = true;
    outcome = evaluation.outcome;
    // A failed check leaves the latest version known from an earlier one in place.
    if (outcome != Outcome::failed)
        latestVersion = evaluation.latestVersion;
    if (outcome == Outcome::newerVersion)
    {
        downloadUrl = evaluation.downloadUrl;
        releaseNotes = evaluation.releaseNotes;
        downloadSize = evaluation.downloadSize;
    }

    // Both branches end in timerCallback, so the check is closed in one place; a negative delay
    // was raised to 0 by the constructor.
    if (resultDelayMs > 0)
        startTimer (resultDelayMs);
    else
        timerCallback();
}

void PluginLatestVersionChecker::timerCallback()
{
    stopTimer();
    // Cleared before the listeners are called, so that one of them can start a new check from its
    // callback.
    checkInProgress = false;
    callListeners();
}

void PluginLatestVersionChecker::callListeners()
{
    listeners.call ([this] (Listener& l) { l.versionCheckFinished (*this); });
}
} // namespace cmn
