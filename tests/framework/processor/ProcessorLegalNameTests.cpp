/*
 * Runs a text-cleaning helper and a float comparison through tables of inputs with expected
 * results. A failed row reports its input and the loop goes on, so one run shows every broken row.
 */
#include <framework/processor/ApproximatelyEqual.h>
#include <framework/processor/ProcessorLegalName.h>

#include <gtest/gtest.h>

#include <cfloat>
#include <limits>

TEST (ProcessorLegalName, RemovesReservedCharactersThenReplacesSpaces)
{
    // In " a : b " the colon goes first and leaves two spaces side by side; each becomes its own
    // underscore, giving _a__b_. Runs are not merged and the ends are not trimmed.
    const std::pair<const char*, const char*> cases[] = {
        { "KV Orvix", "KV_Orvix" },
        { "Korvane", "Korvane" },
        { "a\"b#c@d,e;f:g<h>i*j^k|l?m\\n/o", "abcdefghijklmno" },
        { " a : b ", "_a__b_" },
        { "", "" },
    };
    for (const auto& [text, legal] : cases)
        EXPECT_EQ (cmn::ProcessorLegalName (text), legal) << text;

    const auto longTitle = juce::String::repeatedString ("ab ", 100);
    EXPECT_EQ (cmn::ProcessorLegalName (longTitle).length(), 300); // never shortened
}

TEST (ApproximatelyEqual, AbsoluteAndRelativeTolerancesAndExactNonFiniteValues)
{
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        float a, b;
        bool equal;
    };
    // One float step above 1000 is about 6.1e-5, within 1000 times FLT_EPSILON (about 1.2e-4),
    // while two epsilons above 1 are too far.
    const Case cases[] = {
        { 1.0f, 1.0f, true },
        { 1.0f, 1.0f + FLT_EPSILON, true },
        { 1.0f, 1.0f + 2.0f * FLT_EPSILON, false },
        { 1000.0f, std::nextafter (1000.0f, 2000.0f), true }, // relative to the larger magnitude
        { 0.0f, FLT_MIN, true },                              // absolute near zero
        { 0.0f, 2.0f * FLT_MIN, false },
        { -1.0f, 1.0f, false },
        { inf, inf, true },
        { inf, -inf, false },
        { inf, 3.0e38f, false },
        { nan, nan, false },
        { nan, 0.0f, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.a) + " vs " + juce::String (c.b));
        EXPECT_EQ (cmn::approximatelyEqual (c.a, c.b), c.equal);
        // The swapped call shows that argument order does not matter.
        EXPECT_EQ (cmn::approximatelyEqual (c.b, c.a), c.equal);
    }
}
