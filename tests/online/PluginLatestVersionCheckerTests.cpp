/*
 * Runs the update checker against an HTTP server on the loopback interface and checks its outcome,
 * the details it publishes and the calls to its listeners. A test sets the server's reply, starts
 * a checker on the server's address and pumps until the listener has been told. One table covers
 * version files and status codes; the other tests cover redirects, a closed port, overlapping
 * starts, destruction in the middle of a check and the limit on its total time.
 */
#include "OnlineTestHelpers.h"

#include <online/PluginLatestVersionChecker.h>
#include <support/LoopbackHttpServer.h>

#include <gtest/gtest.h>

namespace
{
using Outcome = cmn::PluginLatestVersionChecker::Outcome;
using orvix::test::LoopbackHttpServer;
using orvix::test::pumpFor;
using orvix::test::pumpUntil;

struct RecordingListener : cmn::PluginLatestVersionChecker::Listener
{
    void versionCheckFinished (cmn::PluginLatestVersionChecker&) override { ++calls; }
    int calls = 0;
};

// The extra text is pasted in right after the size, so it must start with a comma. Passing it
// replaces the default url, and an empty string leaves the entry without one. The doubled
// backslash puts a JSON \n into the notes, which the parser turns into a line break.
juce::String linuxEntry (const juce::String& version, const juce::String& extra = ", \"url\": \"http://127.0.0.1:1/download\"")
{
    return "{ \"version\": \"" + version + "\", \"notes\": \"Faster knee.\\nNew meter.\", \"size\": 1234" + extra + " }";
}

// The Windows entry is newer than the running version and has its own url, so a checker that read
// the wrong entry would report newerVersion for 2.3.0 and show the /win address.
juce::String versionFile (const juce::String& entry)
{
    return "{ \"Windows\": { \"version\": \"9.9.9\", \"url\": \"http://127.0.0.1:1/win\" }, \"Linux\": " + entry + " }";
}

// The byte count leaves out the terminating zero, so the body holds just the text.
juce::MemoryBlock toBlock (const juce::String& text)
{
    return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

struct CheckerCase
{
    juce::String name;
    int status;
    juce::MemoryBlock body;
    Outcome expected;
    // Last and defaulted, so a row can leave it out.
    juce::String extraHeaders = {};
};

std::vector<CheckerCase> makeCases()
{
    std::vector<CheckerCase> cases;
    // The running version is 2.3.0. 2.10.0 is newer only when the parts are compared as numbers,
    // since as text "10" sorts before "3". A suffix after the third number is ignored, so
    // 2.4.0-beta counts as 2.4.0.
    for (auto newer : { "2.3.1", "2.4.0", "2.10.0", "3.0.0", "2.4.0-beta" })
        cases.push_back ({ juce::String ("newer ") + newer, 200, toBlock (versionFile (linuxEntry (newer))), Outcome::newerVersion });
    for (auto notNewer : { "2.3.0", "2.2.9", "1.9.9" })
        cases.push_back ({ juce::String ("not newer ") + notNewer, 200, toBlock (versionFile (linuxEntry (notNewer))), Outcome::upToDate });
    for (auto malformed : { "2.4", "2.4.0.1", "2..4", "v2.4.0", "" })
        cases.push_back ({ juce::String ("malformed ") + malformed, 200, toBlock (versionFile (linuxEntry (malformed))), Outcome::failed });

    // A newer version without a web page to open is no usable answer: a missing url, an empty one
    // and a local path each turn the outcome into failed.
    cases.push_back ({ "newer without url", 200, toBlock (versionFile (linuxEntry ("2.4.0", ""))), Outcome::failed });
    cases.push_back ({ "newer with empty url", 200, toBlock (versionFile (linuxEntry ("2.4.0", ", \"url\": \"\""))), Outcome::failed });
    cases.push_back ({ "newer with a local program as url", 200, toBlock (versionFile (linuxEntry ("2.4.0", ", \"url\": \"/usr/bin/xterm\""))), Outcome::failed });
    // The shape is wrong here although 2.4.0 itself is newer: the version counts only inside an
    // object named Linux at the top level.
    cases.push_back ({ "no Linux entry", 200, toBlock ("{ \"Windows\": " + linuxEntry ("2.4.0") + " }"), Outcome::failed });
    cases.push_back ({ "Linux entry not an object", 200, toBlock ("{ \"Linux\": \"2.4.0\" }"), Outcome::failed });
    cases.push_back ({ "array", 200, toBlock ("[ " + linuxEntry ("2.4.0") + " ]"), Outcome::failed });
    cases.push_back ({ "garbage", 200, toBlock ("<html>not json {"), Outcome::failed });
    cases.push_back ({ "not UTF-8", 200, juce::MemoryBlock ("{\"Linux\":\"\xff\xfe\"}", 15), Outcome::failed });
    cases.push_back ({ "empty body", 200, {}, Outcome::failed });
    // With status 200 this same body means newerVersion, so the status alone makes these two rows
    // fail.
    cases.push_back ({ "404", 404, toBlock (versionFile (linuxEntry ("2.4.0"))), Outcome::failed });
    cases.push_back ({ "500", 500, toBlock (versionFile (linuxEntry ("2.4.0"))), Outcome::failed });

    // A file over 64 KiB is refused whatever it holds.
    auto padded = versionFile (linuxEntry ("2.4.0", ", \"url\": \"http://127.0.0.1:1/download\", \"pad\": \"" + juce::String::repeatedString ("x", 1 << 20) + "\""));
    // Version and url are valid, so only the size can refuse this one: the padding alone is 1 <<
    // 20 = 1048576 bytes against a limit of 65536.
    cases.push_back ({ "1 MiB body", 200, toBlock (padded), Outcome::failed });
    // Deep nesting would overflow the stack of JUCE's recursive parser: refused before parsing,
    // both when it fits in 64 KiB and when it does not.
    cases.push_back ({ "32768 nested arrays", 200, toBlock (juce::String::repeatedString ("[", 32768) + juce::String::repeatedString ("]", 32768)), Outcome::failed });
    // The row before has 32768 + 32768 = 65536 bytes, exactly the limit, so its nesting has to be
    // what refuses it. This one is over the limit as well.
    cases.push_back ({ "100000 brackets", 200, toBlock (juce::String::repeatedString ("[", 100000)), Outcome::failed });
    return cases;
}

// GoogleTest builds a new fixture for each test, so replies and request counts do not carry over.
// Within one test the server is shared, and its counters keep the requests of earlier checks.
class VersionCheckerAgainstServer : public ::testing::Test
{
protected:
    /** Runs one check against the server and returns the checker once it has told its listener. */
    std::unique_ptr<cmn::PluginLatestVersionChecker> check (const juce::String& url)
    {
        auto checker = std::make_unique<cmn::PluginLatestVersionChecker> (url, 1);
        RecordingListener listener;
        checker->startCheck (&listener);
        // Not an ASSERT, because those return without a value and so need a void function. After a
        // time-out the lines below still run and report their own failures.
        EXPECT_TRUE (pumpUntil ([&] { return listener.calls > 0; }, 15000));
        // The listener is a local while the checker lives on with the caller, so it has to be
        // taken off before this function returns.
        checker->removeListener (&listener);
        EXPECT_EQ (listener.calls, 1);
        EXPECT_TRUE (checker->isResultReady());
        EXPECT_FALSE (checker->isCheckInProgress());
        return checker;
    }

    LoopbackHttpServer server;
};

TEST_F (VersionCheckerAgainstServer, TellsNewerUpToDateOrFailedForEachAnswer)
{
    for (const auto& c : makeCases())
    {
        SCOPED_TRACE (c.name.toStdString());
        // The reply has to be in place before the check starts, since the same server answers for
        // the whole table.
        server.setReply (c.status, c.body, c.extraHeaders);
        const auto checker = check (server.getUrl ("/KV_Orvix.json"));

        EXPECT_EQ (checker->getOutcome(), c.expected);
        EXPECT_EQ (checker->isNewerVersionFound(), c.expected == Outcome::newerVersion);
        // Success means that a usable answer came, so upToDate counts as success too, although
        // nothing newer was found.
        EXPECT_EQ (checker->didCheckSucceed(), c.expected != Outcome::failed);
        if (c.expected == Outcome::newerVersion)
        {
            EXPECT_EQ (checker->getDownloadUrl(), "http://127.0.0.1:1/download");
            EXPECT_EQ (checker->getReleaseNotes(), "Faster knee.\nNew meter.");
            EXPECT_EQ (checker->getDownloadSize(), 1234);
            EXPECT_GT (checker->getLatestVersion(), cmn::PluginVersion::getRunningVersion());
        }
        else
        {
            // This includes the upToDate rows, whose entries do carry a valid url: the address is
            // published only together with a newer version.
            EXPECT_TRUE (checker->getDownloadUrl().isEmpty());
        }
    }
}

TEST_F (VersionCheckerAgainstServer, ReadsTheVersionNumbersAndATextualSize)
{
    // The -rc1 suffix does not disturb the 7 before it, a size written as a string is read as a
    // number, and missing notes give an empty text, not a failure.
    server.setReply (200, versionFile ("{ \"version\": \"2.10.7-rc1\", \"url\": \"https://127.0.0.1:1/get\", \"size\": \"5678\" }"));
    const auto checker = check (server.getUrl ("/KV_Orvix.json"));
    ASSERT_TRUE (checker->isNewerVersionFound());
    EXPECT_EQ (checker->getLatestVersion(), cmn::PluginVersion (2, 10, 7));
    EXPECT_EQ (checker->getDownloadSize(), 5678);
    EXPECT_TRUE (checker->getReleaseNotes().isEmpty());
}

TEST_F (VersionCheckerAgainstServer, DoesNotFollowARedirect)
{
    // Would answer with a valid newer version, so a redirect that was followed would show both in
    // the outcome and in this server's request count.
    LoopbackHttpServer target;
    target.setReply (200, versionFile (linuxEntry ("2.4.0")));
    for (int status : { 301, 302, 307 })
    {
        SCOPED_TRACE (status);
        server.setReply (status, juce::String(), "Location: " + target.getUrl ("/KV_Orvix.json") + "\r\n");
        const auto checker = check (server.getUrl ("/KV_Orvix.json"));
        EXPECT_EQ (checker->getOutcome(), Outcome::failed);
        // The redirect's own status is kept, so a caller can tell this failure from one without
        // any answer.
        EXPECT_EQ (checker->getStatusCode(), status);
    }
    EXPECT_EQ (target.getRequestCount(), 0);
}

TEST_F (VersionCheckerAgainstServer, FailsWithoutAServer)
{
    const auto checker = check ("http://127.0.0.1:" + juce::String (LoopbackHttpServer::findClosedPort()) + "/KV_Orvix.json");
    EXPECT_EQ (checker->getOutcome(), Outcome::failed);
    // Without an HTTP answer there is no status, so nothing positive may be reported.
    EXPECT_LE (checker->getStatusCode(), 0);
}

TEST_F (VersionCheckerAgainstServer, AStartWhileACheckIsUnderWayOrItsResultWaitsOnlyAddsTheListener)
{
    server.setReply (200, versionFile (linuxEntry ("2.4.0")));
    cmn::PluginLatestVersionChecker checker (server.getUrl ("/KV_Orvix.json"), 300);
    RecordingListener first, second, third;

    checker.startCheck (&first);
    checker.startCheck (&second); // under way
    checker.startCheck (&first);  // already a listener
    ASSERT_TRUE (pumpUntil ([&] { return checker.isResultReady(); }));
    // Between the arrival of the result and the calls to the listeners both states hold: the
    // result is ready and the check still counts as in progress. A start in this gap must not send
    // a second request.
    EXPECT_TRUE (checker.isCheckInProgress());
    checker.startCheck (&third); // result waiting to be told

    ASSERT_TRUE (pumpUntil ([&] { return third.calls > 0; }));
    // Gives a wrong second call time to arrive before the counts are compared.
    pumpFor (50);
    EXPECT_EQ (first.calls, 1);
    EXPECT_EQ (second.calls, 1);
    EXPECT_EQ (third.calls, 1);
    EXPECT_EQ (server.getRequestCount(), 1);
    EXPECT_TRUE (checker.isNewerVersionFound());

    // Once told, a new start runs a new check.
    server.setReply (200, versionFile (linuxEntry ("2.3.0")));
    // A null listener adds nobody, but the three from before are still registered, so first hears
    // of this check as well and its count goes from 1 to 2.
    checker.startCheck (nullptr);
    ASSERT_TRUE (pumpUntil ([&] { return first.calls == 2; }));
    EXPECT_EQ (server.getRequestCount(), 2);
    EXPECT_EQ (checker.getOutcome(), Outcome::upToDate);
}

TEST_F (VersionCheckerAgainstServer, DestroyingItDuringASlowAnswerReturnsAtOnceAndTellsNobody)
{
    using Mode = LoopbackHttpServer::Mode;
    for (auto mode : { Mode::trickle, Mode::silent })
    {
        SCOPED_TRACE (mode == Mode::trickle ? "trickling body" : "no answer");
        // At 10 bytes a second this body would take minutes; without an answer the connection
        // time-out is 10 s.
        server.setReply (200, versionFile (linuxEntry ("2.4.0")) + juce::String::repeatedString (" ", 4000), {}, mode);
        // Both passes use the same server, so progress is measured against its counters from
        // before this check, not against zero.
        const auto bytesBefore = server.getBodyBytesSent();
        const auto requestsBefore = server.getRequestCount();

        RecordingListener listener;
        auto checker = std::make_unique<cmn::PluginLatestVersionChecker> (server.getUrl ("/KV_Orvix.json"), 1);
        checker->startCheck (&listener);
        // Destruction has to hit a check that is really under way. Three bytes of the body show
        // that reading has begun; in the silent mode the arrival of the request is the last thing
        // that can be seen.
        if (mode == Mode::trickle)
            ASSERT_TRUE (pumpUntil ([&] { return server.getBodyBytesSent() > bytesBefore + 2; }));
        else
            ASSERT_TRUE (pumpUntil ([&] { return server.getRequestCount() > requestsBefore; }));

        const auto start = juce::Time::getMillisecondCounterHiRes();
        checker.reset();
        // Far below both the server's pace and the connection time-out.
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 3000.0);

        // A call posted before the destructor ran would be delivered now, and the listener must
        // still be at 0.
        pumpFor (100);
        EXPECT_EQ (listener.calls, 0);
    }
}
// Here the checker is stuck before any HTTP request exists, so the bytes that reach the listener
// are the sign that the connection is in use.
TEST_F (VersionCheckerAgainstServer, DestroyingItDuringTlsSetUpReturnsAtOnce)
{
    const orvix::test::MuteTcpListener mute;
    RecordingListener listener;
    auto checker = std::make_unique<cmn::PluginLatestVersionChecker> (mute.getUrl ("https", "/KV_Orvix.json"), 1);
    checker->startCheck (&listener);
    // Connected, and the handshake begun: it waits for an answer that never comes.
    ASSERT_TRUE (pumpUntil ([&] { return mute.getBytesReceived() > 0; }));

    const auto start = juce::Time::getMillisecondCounterHiRes();
    checker.reset();
    // Uncancellable, the handshake held the destructor for the whole 10 s connection time-out.
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 1000.0);
    pumpFor (100);
    EXPECT_EQ (listener.calls, 0);
}

TEST_F (VersionCheckerAgainstServer, OneDeadlineEndsACheckHoweverTheServerPacesIt)
{
    // Each byte comes well within the stall limit, so only a deadline for the whole check ends it;
    // a stalled TLS set-up ends at the connection limit.
    const orvix::test::MuteTcpListener mute;
    server.setReply (200, versionFile (linuxEntry ("2.4.0")) + juce::String::repeatedString (" ", 4000), {},
                     LoopbackHttpServer::Mode::trickle);
    // The body has more than 4000 bytes, which at 10 bytes a second takes over 400 seconds. A
    // check that ends within the 5 seconds allowed below was therefore ended by these limits and
    // not by the end of the body.
    const cmn::PluginLatestVersionChecker::TimeLimits limits { 1000, 1500 };

    for (const auto& url : { server.getUrl ("/KV_Orvix.json"), mute.getUrl ("https", "/KV_Orvix.json") })
    {
        SCOPED_TRACE (url);
        cmn::PluginLatestVersionChecker checker (url, 1, limits);
        RecordingListener listener;
        const auto start = juce::Time::getMillisecondCounterHiRes();
        checker.startCheck (&listener);
        ASSERT_TRUE (pumpUntil ([&] { return listener.calls > 0; }, 10000));
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 5000.0);
        // The trickled body would be a valid newer version if it arrived whole, since spaces after
        // the closing brace are allowed, so running out of time is what makes it fail.
        EXPECT_EQ (checker.getOutcome(), Outcome::failed);
        EXPECT_FALSE (checker.isCheckInProgress());
    }
}
} // namespace
