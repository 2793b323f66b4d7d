/*
 * Checks the helpers that build a parameter id or name from a suffix and a band index, and the
 * parser that splits an id back into both.
 */
#include <eq/engine/SideChainBandIds.h>

#include <gtest/gtest.h>

TEST (SideChainBandIds, BuildsIdsAndNamesForEachBand)
{
    EXPECT_EQ (makeBandParamId ("freq", 0), "SC_Lo_freq");
    EXPECT_EQ (makeBandParamId ("gain", 1), "SC_Mid_gain");
    EXPECT_EQ (makeBandParamId ("freq", 2), "SC_Hi_freq");
    EXPECT_EQ (makeBandParamName ("Freq", 0), "SC Lo Freq");
}

TEST (SideChainBandIds, BandIndexAboveTwoGivesEmptyText)
{
    EXPECT_TRUE (makeBandParamId ("freq", 3).isEmpty());
    EXPECT_TRUE (makeBandParamName ("Freq", 7).isEmpty());
}

TEST (SideChainBandIds, ParsesIdsBackIntoSuffixAndBand)
{
    struct Case
    {
        const char* id;
        const char* suffix;
        unsigned band;
    };

    // An id without a band prefix gives band 0, the same as Lo, so only the empty suffix tells the
    // two apart.
    const Case cases[] = {
        { "SC_Mid_gain", "gain", 1 },
        { "SC_Lo_used", "used", 0 },
        { "SC_Hi_q", "q", 2 },
        { "in_level", "", 0 },
        { "xSC_Hi_slope", "xslope", 2 }, // text before the prefix is kept and joined to the rest
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        auto [suffix, band] = parseBandParamId (c.id);
        EXPECT_EQ (suffix, juce::String (c.suffix));
        EXPECT_EQ (band, c.band);
    }
}
