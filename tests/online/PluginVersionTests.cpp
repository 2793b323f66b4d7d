/*
 * Checks how text becomes major, minor and build numbers and how versions are ordered. Reading is
 * lenient: missing numbers become 0.
 */
#include <online/PluginVersion.h>

#include <gtest/gtest.h>

namespace
{
TEST (PluginVersion, ReadsUpToThreeNumbersSplitAtCommasAndDots)
{
    struct Case
    {
        const char* text;
        int major, minor, build;
    };
    // An empty part is skipped, not read as 0: "1..2" gives 1, 2, 0. A fourth number is dropped.
    const Case cases[] = {
        { "2,3 . 1", 2, 3, 1 },
        { "7", 7, 0, 0 },
        { "2.3.0", 2, 3, 0 },
        { "1..2", 1, 2, 0 },
        { "4.5.6.7", 4, 5, 6 },
        { "2.4.0-beta", 2, 4, 0 },
        { "", 0, 0, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const cmn::PluginVersion v (c.text);
        EXPECT_EQ (v.getMajor(), c.major);
        EXPECT_EQ (v.getMinor(), c.minor);
        EXPECT_EQ (v.getBuild(), c.build);
        EXPECT_EQ (v.getText(), c.text);
    }
}

TEST (PluginVersion, ComparesMajorThenMinorThenBuild)
{
    const cmn::PluginVersion running (2, 3, 0);
    EXPECT_EQ (cmn::PluginVersion::getRunningVersion(), running);
    for (auto newer : { "2.3.1", "2.4.0", "2.10.0", "3.0.0" })
        EXPECT_GT (cmn::PluginVersion (newer), running) << newer;
    // 2.2.99 stays older, since a build number cannot make up for a lower minor.
    for (auto older : { "2.2.9", "1.9.9", "2.2.99" })
        EXPECT_LT (cmn::PluginVersion (older), running) << older;
}
} // namespace
