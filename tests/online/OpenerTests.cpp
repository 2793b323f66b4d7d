/*
 * Checks that web addresses and folder paths reach the desktop as one literal argument after
 * xdg-open, and that unsuitable input launches nothing. The web and folder tests create a
 * RecordingLauncher first, so what the openers launch lands in a list and no program starts. The
 * last test has no such override: it runs the real launch with touch and reads the effect from the
 * file system.
 */
#include "OnlineTestHelpers.h"

#include <online/DesktopLauncher.h>
#include <online/FolderOpener.h>
#include <online/WebPageOpener.h>

#include <gtest/gtest.h>

namespace
{
using cmn::DesktopLauncher;

/** Replaces the launcher for the test and keeps every argument vector it was given. */
struct RecordingLauncher
{
    // Declared before scope: it exists before the override can be called, and it is destroyed
    // after the override has ended.
    std::vector<juce::StringArray> launches;
    // The lambda captures this, so the object must stay where it was built. Returning true stands
    // for a started program, which the openers are expected to report as their own success.
    DesktopLauncher::ScopedOverride scope { [this] (const juce::StringArray& args) {
        launches.push_back (args);
        return true;
    } };
};

// Gives temp/orvix-opener-random/name. The random parent keeps runs apart, and callers delete that
// parent, not just the folder returned. A failure to create the folder is not reported here.
juce::File makeTestFolder (const juce::String& name)
{
    auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getChildFile ("orvix-opener-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()))
                      .getChildFile (name);
    folder.createDirectory();
    return folder;
}

TEST (WebPageOpener, OpensOnlyHttpAndHttpsPagesAsOneArgument)
{
    // Shell syntax passes as long as it has no raw space, because it stays one argument and no
    // shell reads it. The scheme may be in capitals, and 65535 is the highest port.
    const char* accepted[] = {
        "http://127.0.0.1:1/download",
        "https://www.korvane.com/kv-orvix",
        "HTTPS://Example.COM",
        "http://user@127.0.0.1:8080/a?b=c#d",
        "http://[::1]:8080/",
        "http://127.0.0.1/$(touch${IFS}f)",
        "http://127.0.0.1/`touch${IFS}f`;'\"|&",
        "http://127.0.0.1:65535/",
        "https://xn--bcher-kva.example./a",
        "http://a-b.c-d.example/",
    };
    // Many rows are one step away from an accepted one: $(touch f) has a raw space where the
    // accepted form has ${IFS}, and port 65536 is one too high. The "b\xc3\xbc" "cher" literal is
    // split because the c would otherwise be read as part of the hex escape.
    const char* refused[] = {
        "",
        "file:///etc/passwd",
        "javascript:alert(1)",
        "ftp://127.0.0.1/x",
        "/usr/bin/xterm",
        "xterm",
        "http://",
        "http:///path",
        "http://@/",
        "http://:80/",
        "http://127.0.0.1:8o/",
        "http://exa mple.com/",
        "http://127.0.0.1/a b",
        "http://127.0.0.1/$(touch f)",
        "http://127.0.0.1/\n-x",
        " http://127.0.0.1/",
        "-http://127.0.0.1/",
        "http:127.0.0.1",
        "http://$(touch f)/",
        // Hosts that are no host name or address, and ports out of range.
        "http://-/",
        "http://./",
        "https://--help/",
        "http://-x.example/",
        "http://x-.example/",
        "http://a..b/",
        "http://%00/",
        "http://example%2ecom/",
        "http://a_b.example/",
        "http://exa\xc2\xa0mple.com/",
        "http://exa\xe2\x80\xaemple.com/",
        "http://b\xc3\xbc" "cher.example/",
        "http://999.1.1.1/",
        "http://1.2.3/",
        "http://[::1/",
        "http://[not:an:address]/",
        "http://127.0.0.1:65536/",
        "http://127.0.0.1:0/",
        "http://127.0.0.1:/",
        "http://127.0.0.1:99999999999/",
        "https://a\\@b/",
        "http://127.0.0.1/a\\b",
    };

    RecordingLauncher launcher;
    for (auto url : accepted)
    {
        SCOPED_TRACE (url);
        EXPECT_TRUE (cmn::isSafeWebAddress (url));
        EXPECT_TRUE (cmn::openWebPageInBrowser (url));
        // Fatal, because back() on an empty vector is undefined.
        ASSERT_FALSE (launcher.launches.empty());
        EXPECT_EQ (launcher.launches.back(), juce::StringArray ("xdg-open", url));
    }
    EXPECT_EQ (launcher.launches.size(), std::size (accepted));

    for (auto url : refused)
    {
        SCOPED_TRACE (url);
        // Some rows hold UTF-8 bytes above 127, which juce::String's plain char constructor does
        // not take.
        const auto text = juce::String::fromUTF8 (url);
        EXPECT_FALSE (cmn::isSafeWebAddress (text));
        EXPECT_FALSE (cmn::openWebPageInBrowser (text));
    }
    // Still the count from the first loop: a refused address must not get as far as the launcher,
    // whatever the opener returns.
    EXPECT_EQ (launcher.launches.size(), std::size (accepted));
}

TEST (FolderOpener, HandsTheFullPathOverLiterallyAndOnlyForAFolder)
{
    const auto folder = makeTestFolder ("Presets $HOME \"quoted\" 'single' `id` $(touch f); ok");
    ASSERT_TRUE (folder.isDirectory());

    RecordingLauncher launcher;
    EXPECT_TRUE (cmn::openFolderInFileManager (folder));
    ASSERT_EQ (launcher.launches.size(), 1u);
    EXPECT_EQ (launcher.launches[0], juce::StringArray ("xdg-open", folder.getFullPathName()));

    EXPECT_FALSE (cmn::openFolderInFileManager (folder.getChildFile ("missing")));
    EXPECT_FALSE (cmn::openFolderInFileManager (juce::File()));
    EXPECT_EQ (launcher.launches.size(), 1u);
    folder.getParentDirectory().deleteRecursively();
}

TEST (DesktopLauncher, StartsTheProgramWithEachArgumentUntouched)
{
    // The real launch, with a harmless program: a shell would expand $HOME, the quotes and the
    // backquotes; a plain argument vector leaves the name as it is.
    const auto folder = makeTestFolder ("launch");
    const auto target = folder.getChildFile ("made $HOME \"q\" 'x' `id`");
    ASSERT_TRUE (DesktopLauncher::launch ({ "touch", target.getFullPathName() }));
    // Polled, since a successful launch means that touch was started, not that it has already made
    // the file.
    EXPECT_TRUE (orvix::test::pumpUntil ([&] { return target.existsAsFile(); }));
    // A single entry rules out a second file beside the target under an expanded or shortened
    // name.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);

    EXPECT_FALSE (DesktopLauncher::launch ({}));
    EXPECT_FALSE (DesktopLauncher::launch ({ "touch", "" }));

    // A program that is not installed (as xdg-open on a desktop without xdg-utils) is reported, not
    // counted as started.
    EXPECT_TRUE (DesktopLauncher::isProgramAvailable ("touch"));
    EXPECT_FALSE (DesktopLauncher::isProgramAvailable ("orvix-no-such-opener"));
    EXPECT_FALSE (DesktopLauncher::launch ({ "orvix-no-such-opener", target.getFullPathName() }));
    EXPECT_FALSE (DesktopLauncher::launch ({ folder.getChildFile ("missing").getFullPathName(), "x" }));
    folder.getParentDirectory().deleteRecursively();
}
} // namespace
