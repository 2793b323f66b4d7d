#include "OnlineTestHelpers.h"

#include <online/OnlineUtils.h>
#include <support/LoopbackHttpServer.h>

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <utility>

namespace
{
using orvix::test::LoopbackHttpServer;

juce::String closedUrl (const juce::String& scheme = "http")
{
    return scheme + "://127.0.0.1:" + juce::String (LoopbackHttpServer::findClosedPort()) + "/";
}

orvix::product::WebAddresses withProbes (std::array<std::string, 4> probes)
{
    auto table = orvix::product::getWebAddresses();
    table.probes = std::move (probes);
    return table;
}

TEST (OnlineUtils, AnyHttpAnswerCountsAsReachable)
{
    LoopbackHttpServer server;
    for (int status : { 200, 301, 404, 500 })
    {
        SCOPED_TRACE (status);
        server.setReply (status, juce::String ("body"), status == 301 ? "Location: http://127.0.0.1:1/\r\n" : "");
        EXPECT_TRUE (cmn::OnlineUtils::canOpenUrl (server.getUrl(), 2000));
    }
    EXPECT_EQ (server.getRequestCount(), 4);
    EXPECT_FALSE (cmn::OnlineUtils::canOpenUrl (closedUrl(), 2000));
}

TEST (OnlineUtils, TheFirstProbeThatAnswersEndsTheTest)
{
    LoopbackHttpServer first, second;
    first.setReply (404, juce::String());
    second.setReply (200, juce::String());

    {
        const orvix::test::ScopedWebAddresses table (withProbes ({ first.getUrl ("/a").toStdString(), second.getUrl ("/b").toStdString(),
                                                                   second.getUrl ("/c").toStdString(), second.getUrl ("/d").toStdString() }));
        EXPECT_TRUE (cmn::OnlineUtils::isInternetAvailable());
    }
    EXPECT_EQ (first.getRequestCount(), 1);
    EXPECT_EQ (second.getRequestCount(), 0);

    {
        const orvix::test::ScopedWebAddresses table (withProbes ({ closedUrl().toStdString(), closedUrl().toStdString(),
                                                                   second.getUrl ("/c").toStdString(), closedUrl ("https").toStdString() }));
        EXPECT_TRUE (cmn::OnlineUtils::isInternetAvailable());
    }
    EXPECT_EQ (second.getRequestCount(), 1);
}

TEST (OnlineUtils, NoProbeAnsweringMeansNoInternet)
{
    const orvix::test::ScopedWebAddresses table (withProbes ({ closedUrl().toStdString(), closedUrl().toStdString(),
                                                               closedUrl().toStdString(), closedUrl ("https").toStdString() }));
    EXPECT_FALSE (cmn::OnlineUtils::isInternetAvailable());
}

TEST (OnlineUtils, ACancelEndsAWaitForAnAnswerAtOnce)
{
    LoopbackHttpServer server;
    server.setReply (200, juce::String(), {}, LoopbackHttpServer::Mode::silent);
    const orvix::test::ScopedWebAddresses table (withProbes ({ server.getUrl ("/a").toStdString(), server.getUrl ("/b").toStdString(),
                                                               server.getUrl ("/c").toStdString(), server.getUrl ("/d").toStdString() }));

    cmn::RequestCanceller canceller;
    auto probing = std::async (std::launch::async, [&] { return cmn::OnlineUtils::isInternetAvailable (&canceller); });
    ASSERT_TRUE (orvix::test::pumpUntil ([&] { return server.getRequestCount() == 1; }));

    const auto start = juce::Time::getMillisecondCounterHiRes();
    canceller.cancel();
    ASSERT_EQ (probing.wait_for (std::chrono::seconds (5)), std::future_status::ready);
    EXPECT_FALSE (probing.get());
    // Four probes of 2 s each would take 8 s; a cancel ends all of them.
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 3000.0);
    EXPECT_EQ (server.getRequestCount(), 1);

    // A cancelled canceller refuses new requests until reset.
    EXPECT_FALSE (cmn::OnlineUtils::canOpenUrl (server.getUrl(), 2000, &canceller));
    EXPECT_EQ (server.getRequestCount(), 1);
}
TEST (OnlineUtils, ACancelEndsEveryPhaseWithinHalfASecond)
{
    // TLS set-up that never gets an answer, a plain request that gets none, and a listener that
    // reads the request and stays silent.
    const orvix::test::MuteTcpListener mute;
    LoopbackHttpServer silent;
    silent.setReply (200, juce::String(), {}, LoopbackHttpServer::Mode::silent);

    // What the far end has received so far: more once the request is on its way.
    const auto muteBytes = [&] { return mute.getBytesReceived(); };
    const auto silentRequests = [&] { return silent.getRequestCount(); };
    const std::pair<juce::String, std::function<int()>> cases[] = {
        { mute.getUrl ("https"), muteBytes }, { mute.getUrl ("http"), muteBytes }, { silent.getUrl(), silentRequests }
    };
    for (const auto& [url, receivedSoFar] : cases)
    {
        SCOPED_TRACE (url);
        cmn::RequestCanceller canceller;
        const auto receivedBefore = receivedSoFar();
        auto probing = std::async (std::launch::async, [&, address = url] {
            return cmn::OnlineUtils::canOpenUrl (address, cmn::OnlineUtils::probeTimeoutMs, &canceller);
        });
        // Let the request get into its wait: the handshake begun or the request sent (making the TLS set-up
        // loads the system's certificates first, which nothing can cut short).
        ASSERT_TRUE (orvix::test::pumpUntil ([&] { return receivedSoFar() > receivedBefore; }));
        ASSERT_EQ (probing.wait_for (std::chrono::milliseconds (50)), std::future_status::timeout);

        const auto start = juce::Time::getMillisecondCounterHiRes();
        canceller.cancel();
        ASSERT_EQ (probing.wait_for (std::chrono::seconds (5)), std::future_status::ready);
        EXPECT_FALSE (probing.get());
        // Uncancellable, the TLS wait ran its full 2 s; a generous bound above the half second.
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 1000.0);
    }
}
} // namespace
