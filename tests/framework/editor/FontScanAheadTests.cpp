#include "framework/editor/FontScanAhead.h"

#include <gtest/gtest.h>

// The scan is once per process; nothing else in this program starts one.
TEST (FontScanAhead, NoScanStartsOnceTypefacesMayBeInUse)
{
    cmn::finishFontScanAhead();  // nothing under way: returns at once
    cmn::waitForFontScanAhead(); // as an editor does before it makes its first typeface
    EXPECT_FALSE (cmn::startFontScanAhead());
    EXPECT_FALSE (cmn::hasFontScanAheadStarted());
}
