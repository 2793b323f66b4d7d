/*
 * Checks the about box by numbers and pixels: where its logo and text bands land, which version
 * line it shows and what a rendered snapshot contains. A test builds a box from a logo id and a
 * wrapper type, compares getLayout() with literal rectangles, and may then paint it and scan the
 * picture with textRows(). The expected rectangles build on one another from top to bottom, so a
 * change to one height shifts the literals below it.
 */
#include <framework/editor/PluginAboutBox.h>

#include <gtest/gtest.h>

using namespace cmn;

namespace
{
/** Rows of the box (between x = 20 and 380) holding bright text pixels. */
std::vector<int> textRows (const juce::Image& image, int fromRow)
{
    // Rows come out in ascending order without duplicates, because the inner loop stops at the
    // first bright pixel; an empty result means no text was found.
    std::vector<int> rows;
    for (int y = fromRow; y < image.getHeight(); ++y)
        for (int x = 20; x < 380; ++x)
            if (image.getPixelAt (x, y).getBrightness() > 0.5f)
            {
                rows.push_back (y);
                break;
            }
    return rows;
}
} // namespace

TEST (PluginAboutBox, BandsOfAFullBoxInThePlugIn)
{
    PluginAboutBox box (1, juce::AudioProcessor::wrapperType_VST3);
    EXPECT_EQ (box.getBounds(), juce::Rectangle<int> (0, 0, 400, 400));
    EXPECT_TRUE (box.isOpaque());

    const auto layout = box.getLayout();
    // The logo is centred at (400 - 120) / 2 = 140 and ends at row 140. The title starts 10 px
    // lower and ends at 220, the version ends at 251, and the notice follows 20 px later at 271.
    EXPECT_EQ (layout.logo, juce::Rectangle<int> (140, 20, 120, 120));
    EXPECT_EQ (layout.title, juce::Rectangle<int> (20, 150, 360, 70));
    EXPECT_FLOAT_EQ (layout.titleFontHeight, 24.5f);
    EXPECT_EQ (layout.version, juce::Rectangle<int> (20, 220, 360, 31));
    EXPECT_FLOAT_EQ (layout.versionFontHeight, 18.375f);
    EXPECT_EQ (layout.notice, juce::Rectangle<int> (20, 271, 360, 24));
    EXPECT_FLOAT_EQ (layout.noticeFontHeight, 18.0f);
    EXPECT_EQ (box.getVersionText(), "ver. 2.3.0(VST3)");

    // Painted: the logo resampled once to 120 x 120, and text only inside the three bands.
    const auto image = box.createComponentSnapshot (box.getLocalBounds());
    EXPECT_EQ (box.getLogoImage().getWidth(), 120);
    EXPECT_EQ (box.getLogoImage().getHeight(), 120);
    EXPECT_EQ (image.getPixelAt (5, 5), juce::Colour (0xff0e1621));
    EXPECT_NE (image.getPixelAt (200, 80), juce::Colour (0xff0e1621));

    // Starting at 145 skips the logo, which ends at row 140 and may hold bright pixels of its own.
    const auto rows = textRows (image, 145);
    ASSERT_FALSE (rows.empty());
    int inTitle = 0, inVersion = 0, inNotice = 0;
    for (auto y : rows)
    {
        const bool inside = layout.title.getY() <= y && y < layout.notice.getBottom();
        EXPECT_TRUE (inside) << "text at row " << y;
        inTitle += layout.title.getY() <= y && y < layout.title.getBottom();
        inVersion += layout.version.getY() <= y && y < layout.version.getBottom();
        inNotice += layout.notice.getY() <= y && y < layout.notice.getBottom();
    }
    EXPECT_GT (inTitle, 12);
    EXPECT_GT (inVersion, 8);
    EXPECT_GT (inNotice, 8);
}

TEST (PluginAboutBox, StandaloneVersionLineHasNoFormat)
{
    PluginAboutBox box (1, juce::AudioProcessor::wrapperType_Standalone);
    EXPECT_EQ (box.getVersionText(), "ver. 2.3.0");
}

TEST (PluginAboutBox, WithoutALogoEverythingMovesUp)
{
    PluginAboutBox box (9999, juce::AudioProcessor::wrapperType_VST3);
    const auto layout = box.getLayout();
    EXPECT_TRUE (layout.logo.isEmpty());
    // Losing the 120 px logo and its 10 px gap lifts the bands by 130: 150 becomes 20, 220 becomes
    // 90 and 271 becomes 141.
    EXPECT_EQ (layout.title, juce::Rectangle<int> (20, 20, 360, 70));
    EXPECT_EQ (layout.version, juce::Rectangle<int> (20, 90, 360, 31));
    EXPECT_EQ (layout.notice, juce::Rectangle<int> (20, 141, 360, 24));
    const auto image = box.createComponentSnapshot (box.getLocalBounds()); // paints without a logo
    EXPECT_FALSE (textRows (image, 20).empty());
    EXPECT_LT (textRows (image, 20).back(), layout.notice.getBottom());
}

TEST (PluginAboutBox, ShortBoxMovesTheLogoUpAndShrinksTheBands)
{
    PluginAboutBox box (1, juce::AudioProcessor::wrapperType_VST3);
    box.setSize (400, 100);
    const auto layout = box.getLayout();
    // A box lower than its logo still centres it: (100 - 120) / 2 = -10. The bands stop at height
    // 0 and do not turn negative.
    EXPECT_EQ (layout.logo, juce::Rectangle<int> (140, -10, 120, 120));
    EXPECT_EQ (layout.title.getHeight(), 0);
    EXPECT_EQ (layout.version.getHeight(), 0);
    EXPECT_EQ (layout.notice.getHeight(), 0);
    box.createComponentSnapshot (box.getLocalBounds());

    box.setSize (400, 200); // 40 px left under the logo: the title takes them all
    const auto taller = box.getLayout();
    EXPECT_EQ (taller.logo.getY(), 20);
    // The title runs from 150 to 180, 20 px short of the bottom edge, which leaves the version
    // line no height.
    EXPECT_EQ (taller.title, juce::Rectangle<int> (20, 150, 360, 30));
    EXPECT_EQ (taller.version.getHeight(), 0);
}
