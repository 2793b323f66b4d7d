#include "OnlineTestHelpers.h"

#include <online/OnlineUtils.h>
#include <support/LoopbackHttpServer.h>

#include <gtest/gtest.h>

#include <future>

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

    for (const auto& url : { mute.getUrl ("https"), mute.getUrl ("http"), silent.getUrl() })
    {
        SCOPED_TRACE (url);
        cmn::RequestCanceller canceller;
        std::atomic<bool> started { false };
        auto probing = std::async (std::launch::async, [&] {
            started = true;
            return cmn::OnlineUtils::canOpenUrl (url, cmn::OnlineUtils::probeTimeoutMs, &canceller);
        });
        ASSERT_TRUE (orvix::test::pumpUntil ([&] { return started.load(); }));
        // Let the request get into its wait: connected, handshake or request sent.
        ASSERT_EQ (probing.wait_for (std::chrono::milliseconds (300)), std::future_status::timeout);

        const auto start = juce::Time::getMillisecondCounterHiRes();
        canceller.cancel();
        ASSERT_EQ (probing.wait_for (std::chrono::seconds (5)), std::future_status::ready);
        EXPECT_FALSE (probing.get());
        // Uncancellable, the TLS wait ran its full 2 s; a generous bound above the half second.
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 1000.0);
    }
}
} // namespace
