/*
 * Points the process's standard error at a temporary file, so text written through any library's
 * copy of the descriptor's number is caught. Both queries read the whole file again and search it
 * for JUCE's assertion text. The destructor puts the old descriptor back, then writes the caught
 * text to it.
 */
#include "AssertionCounter.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <unistd.h>

namespace orvix::test
{
namespace
{
constexpr const char* assertionText = "JUCE Assertion failure in ";
}

ScopedAssertionCounter::ScopedAssertionCounter()
{
    char path[] = "/tmp/orvix-stderr-XXXXXX";
    captureFd = mkstemp (path);
    if (captureFd < 0)
        return;
    // The nameless file lives on until its last descriptor is closed.
    unlink (path);
    std::cerr.flush();
    std::fflush (stderr);
    savedStderr = dup (STDERR_FILENO);
    dup2 (captureFd, STDERR_FILENO);
}

ScopedAssertionCounter::~ScopedAssertionCounter()
{
    if (captureFd < 0)
        return;
    const auto text = caught();
    dup2 (savedStderr, STDERR_FILENO);
    close (savedStderr);
    close (captureFd);
    if (! text.empty())
        (void) ! write (STDERR_FILENO, text.data(), text.size());
}

std::string ScopedAssertionCounter::caught()
{
    std::string text;
    if (captureFd < 0)
        return text;
    std::cerr.flush();
    std::fflush (stderr);
    char buffer[4096];
    for (off_t offset = 0;;)
    {
        // pread leaves the file offset alone; standard error shares it, so later writes still land
        // at the end.
        const auto count = pread (captureFd, buffer, sizeof (buffer), offset);
        if (count <= 0)
            break;
        text.append (buffer, (size_t) count);
        offset += count;
    }
    return text;
}

std::string ScopedAssertionCounter::messages()
{
    const auto text = caught();
    std::string found;
    for (auto pos = text.find (assertionText); pos != std::string::npos; pos = text.find (assertionText, pos + 1))
        found += text.substr (pos, text.find ('\n', pos) - pos) + "\n";
    return found;
}

int ScopedAssertionCounter::count()
{
    const auto text = caught();
    int found = 0;
    for (auto pos = text.find (assertionText); pos != std::string::npos; pos = text.find (assertionText, pos + 1))
        ++found;
    return found;
}
} // namespace orvix::test
