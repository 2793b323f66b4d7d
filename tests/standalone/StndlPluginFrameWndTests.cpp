#include <framework/editor/FullClientDialog.h>
#include <standalone/SingleInstanceLink.h>
#include <standalone/StndlPluginFrameWnd.h>
#include <support/MessagePump.h>

#include <gtest/gtest.h>

namespace
{
juce::PropertySet positionSettings (std::optional<int> x, std::optional<int> y)
{
    juce::PropertySet settings;
    if (x)
        settings.setValue ("posX", *x);
    if (y)
        settings.setValue ("posY", *y);
    return settings;
}
} // namespace

TEST (StndlPluginFrameWnd, WindowPositionIsKeptOnADisplay)
{
    const juce::Array<juce::Rectangle<int>> screen { juce::Rectangle<int> (0, 0, 1920, 1080) };
    struct Case
    {
        std::optional<int> x, y;
        int w, h;
        juce::Rectangle<int> expected;
    };
    const Case cases[] = {
        { 100, 50, 800, 600, { 100, 50, 800, 600 } },
        { 5000, 100, 800, 600, { 1120, 100, 800, 600 } },
        { 100, 5000, 800, 600, { 100, 480, 800, 600 } },
        // -100 is a position like any other, not a marker for "unset".
        { -100, -100, 800, 600, { 0, 0, 800, 600 } },
        // Wider than the display: the left edge stays on the display's left edge.
        { 300, 0, 2500, 600, { 0, 0, 2500, 600 } },
        // Only one key, or none: centred on the primary display.
        { 100, std::nullopt, 800, 600, { 560, 240, 800, 600 } },
        { std::nullopt, std::nullopt, 801, 601, { 560, 240, 801, 601 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.expected.toString());
        auto settings = positionSettings (c.x, c.y);
        EXPECT_EQ (cmn::StndlPluginFrameWnd::restoreWindowPosition (&settings, c.w, c.h, screen), c.expected);
    }
}

TEST (StndlPluginFrameWnd, PositionOnAMissingDisplayMovesToTheNearestOne)
{
    const juce::Array<juce::Rectangle<int>> screens { juce::Rectangle<int> (0, 0, 1920, 1080), juce::Rectangle<int> (-1280, 0, 1280, 1024) };
    auto onLeft = positionSettings (-1000, 100);
    EXPECT_EQ (cmn::StndlPluginFrameWnd::restoreWindowPosition (&onLeft, 800, 600, screens), juce::Rectangle<int> (-1000, 100, 800, 600));

    auto gone = positionSettings (-5000, 100);
    EXPECT_EQ (cmn::StndlPluginFrameWnd::restoreWindowPosition (&gone, 800, 600, screens), juce::Rectangle<int> (-1280, 100, 800, 600));
}

TEST (SingleInstanceLink, SecondStartHandsItsCommandLineToTheFirst)
{
    auto folder = juce::File::createTempFile ("run");
    folder.createDirectory();

    juce::String received;
    int calls = 0;
    {
        cmn::SingleInstanceLink first ("KV Orvix", folder);
        first.onAnotherInstanceStarted = [&] (const juce::String& line) {
            received = line;
            ++calls;
        };
        ASSERT_TRUE (first.becomePrimaryOrHandOver ("one"));
        EXPECT_TRUE (first.getLockFile().getParentDirectory() == folder);

        for (auto line : { "second", "third" })
        {
            cmn::SingleInstanceLink later ("KV Orvix", folder);
            EXPECT_FALSE (later.becomePrimaryOrHandOver (line));
        }

        for (int i = 0; i < 100 && calls < 2; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        EXPECT_EQ (calls, 2);
        EXPECT_EQ (received, "third");
    }

    // With the first gone, the next start becomes the primary instance, reusing the leftover pipe files.
    cmn::SingleInstanceLink next ("KV Orvix", folder);
    EXPECT_TRUE (next.becomePrimaryOrHandOver ({}));
    folder.deleteRecursively();
}

TEST (StndlPluginFrameWnd, ShowsTheAudioSettingsOverTheComponentThatAsks)
{
    // What the editor's "Audio/MIDI Settings..." row reaches through its parents.
    const auto settingsFile = juce::File::createTempFile (".cfg");
    {
        juce::PropertiesFile settings (settingsFile, juce::PropertiesFile::Options());
        cmn::StndlPluginFrameWnd window ("Test", juce::Colours::black, &settings);
        auto* host = dynamic_cast<cmn::AudioSettingsHost*> (&window);
        ASSERT_NE (host, nullptr);

        juce::Component asking;
        asking.setSize (800, 600);
        host->showAudioSettingsDialog (&asking);
        auto* dialog = dynamic_cast<cmn::FullClientDialog*> (asking.getChildComponent (0));
        ASSERT_NE (dialog, nullptr);
        EXPECT_NE (dynamic_cast<cmn::StndlPluginHolder::SettingsComponent*> (dialog->getContent()), nullptr);
        dialog->exitModalState (0);
        orvix::test::pumpFor (20);
    }
    settingsFile.deleteFile();
}
