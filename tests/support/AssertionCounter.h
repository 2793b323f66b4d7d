#pragma once

#include <string>

namespace orvix::test
{
/** Catches what is written to standard error while it lives and counts JUCE's assertion messages in it:
    JUCE's debug builds print "JUCE Assertion failure in <file>:<line>" and go on, and a plug-in's own copy
    of JUCE writes to the same standard error. Everything caught is passed on to standard error when the
    counter ends. One at a time. */
class ScopedAssertionCounter
{
public:
    ScopedAssertionCounter();
    ~ScopedAssertionCounter();

    /** Assertion messages written so far. */
    int count();
    /** The assertion messages written so far, one a line. */
    std::string messages();

private:
    std::string caught();

    int savedStderr = -1;
    int captureFd = -1;
};
} // namespace orvix::test
