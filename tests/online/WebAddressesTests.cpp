/*
 * Checks two address tables as plain strings, making no request: the one in effect during tests
 * must stay on this machine, while the defaults must have the expected form.
 */
#include <plugin/ProductInfo.h>
#include <plugin/WebAddresses.h>

#include <gtest/gtest.h>

namespace
{
bool isLoopback (const std::string& address)
{
    // The closing colon makes a port mandatory and stops a longer host name with the same
    // beginning from matching.
    for (auto prefix : { "http://127.0.0.1:", "https://127.0.0.1:" })
        if (address.rfind (prefix, 0) == 0)
            return true;
    return false;
}

TEST (WebAddresses, TestsRunWithEveryAddressOnLoopback)
{
    const auto table = orvix::product::getWebAddresses();
    EXPECT_TRUE (isLoopback (table.siteRoot));
    EXPECT_TRUE (isLoopback (table.versionFile));
    EXPECT_TRUE (isLoopback (table.manual));
    for (const auto& probe : table.probes)
        EXPECT_TRUE (isLoopback (probe)) << probe;
}

TEST (WebAddresses, DefaultVersionFileIsTheTitleAtTheSiteRoot)
{
    const auto defaults = orvix::product::getDefaultWebAddresses();
    std::string fileName = orvix::product::title;
    for (auto& c : fileName)
        if (c == ' ')
            c = '_';
    // Nothing is inserted after siteRoot, so it must bring its own separator; a title "A B" gives
    // "A_B.json".
    EXPECT_EQ (defaults.versionFile, defaults.siteRoot + fileName + ".json");

    // Three probes by plain HTTP and one by HTTPS.
    int plain = 0, secure = 0;
    // A probe with neither scheme adds 0 to plain, so the totals below expose it.
    for (const auto& probe : defaults.probes)
        (probe.rfind ("https://", 0) == 0 ? secure : plain) += (probe.rfind ("http", 0) == 0 ? 1 : 0);
    EXPECT_EQ (plain, 3);
    EXPECT_EQ (secure, 1);
}
} // namespace
