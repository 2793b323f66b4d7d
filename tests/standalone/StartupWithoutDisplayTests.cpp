#include <support/ChildProgram.h>

#include <gtest/gtest.h>

#include <string>

TEST (OrvixApp, WithoutADisplayItSaysWhatItNeedsAndEnds)
{
    const auto outcome = orvix::test::runWithoutDisplay (ORVIX_APP_BINARY, {});
    ASSERT_TRUE (outcome.started);
    ASSERT_TRUE (outcome.finished) << outcome.output;
    EXPECT_EQ (outcome.signal, 0) << outcome.output;
    EXPECT_NE (outcome.exitCode, 0);
    // One line says what is missing and how to run it anyway (a debug build's JUCE prints its version too).
    const auto start = outcome.output.find ("needs a graphical desktop");
    ASSERT_NE (start, std::string::npos) << outcome.output;
    const auto line = outcome.output.substr (start, outcome.output.find ('\n', start) - start);
    EXPECT_NE (line.find ("xvfb-run"), std::string::npos) << outcome.output;
}
