#include "ChartTestSupport.h"
#include "support/GLTestHarness.h"

#include <eq/views/FftAnalyzerPanel.h>

#include <gtest/gtest.h>

using namespace orvix::test;

namespace
{
class FftAnalyzerPanelTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { gl = std::make_unique<GLTestHarness>(); }
    static void TearDownTestSuite() { gl = nullptr; }

    void SetUp() override
    {
        ASSERT_TRUE (gl->isReady());
        layer.setInsets (16.0f, 16.0f, 0.0f, 0.0f);
        layer.setBounds (0, 0, 200, 300);
    }

    juce::Image draw (bool spectra, bool conflicts)
    {
        auto image = gl->render (200, 300, [&] (juce::NanoVGGraphicsContext& g) {
            if (spectra)
                layer.drawSpectra (g.getNVGContext());
            if (conflicts)
                layer.drawConflicts (g.getNVGContext());
        });
        EXPECT_TRUE (image.isValid());
        return image;
    }

    /** The darkest row of a column: where a dark line crosses it on the light background. */
    static int darkestRow (const juce::Image& image, int x)
    {
        int row = -1;
        auto darkest = 2.0f;
        for (int y = 0; y < image.getHeight(); ++y)
            if (const auto b = image.getPixelAt (x, y).getPerceivedBrightness(); b < darkest)
            {
                darkest = b;
                row = y;
            }
        return row;
    }

    static inline std::unique_ptr<GLTestHarness> gl;
    ChartFixture f;
    bdx::BandixProcessor<float>& processor = *f.controller->processor;
    bdx::FftAnalyzerPanel layer { *f.controller, f.style };
};
} // namespace

TEST_F (FftAnalyzerPanelTest, KeepsTheAnalysersRunningWhileItExists)
{
    EXPECT_TRUE (processor.spectrumAnalyser.enabled.load());
    EXPECT_TRUE (processor.spectrumAnalyser.isThreadRunning());
    EXPECT_TRUE (processor.conflictAnalyser.active.load());

    {
        bdx::FftAnalyzerPanel second (*f.controller, f.style);
    }
    EXPECT_FALSE (processor.spectrumAnalyser.enabled.load());
    EXPECT_FALSE (processor.spectrumAnalyser.isThreadRunning());
    EXPECT_FALSE (processor.conflictAnalyser.active.load());
}

TEST_F (FftAnalyzerPanelTest, RangeEdgesLandOnTheCurveAreaEdges)
{
    // A reset channel shows its floor on every point: put that level on the range's bottom, then its top.
    processor.spectrumAnalyser.inOn = false;
    processor.spectrumAnalyser.sideOn = false;
    processor.spectrumAnalyser.out.reset();
    const auto floorDb = -144.0f;

    struct Case
    {
        float topDb, bottomDb;
        int expectedRow;
    };
    for (const auto& c : { Case { floorDb + 72.0f, floorDb, 300 - 16 }, Case { floorDb, floorDb - 72.0f, 16 } })
    {
        SCOPED_TRACE (c.topDb);
        layer.setLevelRange (c.topDb, c.bottomDb);
        processor.spectrumAnalyser.out.hasNewData = true;
        const auto image = draw (true, false);
        EXPECT_NEAR (darkestRow (image, 100), c.expectedRow, 1);
        EXPECT_FALSE (processor.spectrumAnalyser.out.hasNewData.load());
        GLTestHarness::saveIfFailed (image, "spectrum-range");
    }

    // Without new data the last spectrum stays (as a frozen channel's does).
    const auto image = draw (true, false);
    EXPECT_NEAR (darkestRow (image, 100), 16, 1);
}

TEST_F (FftAnalyzerPanelTest, AllModesOffDrawsTheBackgroundOnly)
{
    processor.spectrumAnalyser.inOn = false;
    processor.spectrumAnalyser.outOn = false;
    processor.spectrumAnalyser.sideOn = false;
    for (auto* channel : { &processor.spectrumAnalyser.in, &processor.spectrumAnalyser.out, &processor.spectrumAnalyser.side })
        channel->hasNewData = true;

    const auto background = f.style.getColourScheme().getBackgroundColour();
    const auto image = draw (true, false);
    EXPECT_EQ (countPixels (image, background, image.getBounds()), 200 * 300);
}

TEST_F (FftAnalyzerPanelTest, ConflictBarsShowScaledValuesWhileABandIsActive)
{
    auto& conflict = processor.conflictAnalyser;
    conflict.on = true;
    conflict.scale = 6.0f;
    {
        const juce::ScopedLock lock (conflict.lock);
        conflict.conflictValues.fill (0.0f);
        conflict.conflictValues[10] = 0.2f;   // 6 x 0.2 capped at 0.75
        conflict.conflictValues[50] = 0.005f; // below the threshold: no bar
        conflict.conflictValues[70] = 0.05f;  // 6 x 0.05 = 0.3
    }
    conflict.hasNewValues = true;

    // No used band: no marks, and the values are not taken.
    auto image = draw (false, true);
    EXPECT_EQ (countPixels (image, juce::Colours::black, image.getBounds()), 200 * 300);
    EXPECT_TRUE (conflict.hasNewValues.load());

    f.setPeak (0, 1000.0f, 6.0f);
    image = draw (false, true);
    EXPECT_FALSE (conflict.hasNewValues.load());

    // 100 bars of 2 pixels over the black clear colour.
    EXPECT_TRUE (GLTestHarness::isNear (image.getPixelAt (21, 150), juce::Colour (191, 0, 0)));
    EXPECT_TRUE (GLTestHarness::isNear (image.getPixelAt (141, 5), juce::Colour (77, 0, 0)));
    EXPECT_EQ (image.getPixelAt (101, 150), juce::Colours::black);
    EXPECT_EQ (image.getPixelAt (25, 150), juce::Colours::black);
    GLTestHarness::saveIfFailed (image, "conflict-bars");

    // Conflict analysis off: no marks.
    conflict.on = false;
    image = draw (false, true);
    EXPECT_EQ (countPixels (image, juce::Colours::black, image.getBounds()), 200 * 300);
}

TEST_F (FftAnalyzerPanelTest, OnePassAreasAndLineLookAsNanoVGDrawsThem)
{
    // Three spectra of different shapes and heights, as the analysers show them while audio runs.
    auto& spectrum = processor.spectrumAnalyser;
    spectrum.sideOn = true;
    layer.setLevelRange (0.0f, -96.0f);
    spectrum.prepare ({ 48000.0, 512, 1 });
    juce::Random random (3);
    const auto feed = [&] (bdx::AnalyzerChannel& channel, float noise, float sineLevel, float cyclesPerSample) {
        channel.speed = 0.0f;
        channel.hasNewData = false;
        std::vector<float> block (512);
        for (int turn = 0; ! channel.hasNewData.load() && turn < 2000; ++turn)
        {
            for (size_t i = 0; i < block.size(); ++i)
                block[i] = noise * (random.nextFloat() - 0.5f)
                           + sineLevel * std::sin (juce::MathConstants<float>::twoPi * cyclesPerSample * (float) (turn * 512 + (int) i));
            const float* channels[] = { block.data() };
            channel.pushSamples (channels, 1, (int) block.size());
            spectrum.notify(); // the worker analyses what waits
            GLTestHarness::waitUntil ([&] { return channel.hasNewData.load(); }, 5);
        }
        ASSERT_TRUE (channel.hasNewData.load());
    };
    feed (spectrum.in, 0.5f, 0.3f, 0.01f);
    feed (spectrum.out, 0.05f, 0.8f, 0.1f);
    feed (spectrum.side, 0.02f, 0.05f, 0.003f);

    // Drawn once as NanoVG draws them (fills and stencilled stroke), once with the areas in one pass each and
    // the output's line stroked in one pass. At the width of the editor's analyser, where the line's points
    // lie pixels apart, the pictures are all but the same; in a narrow view the points crowd within a pixel,
    // and the line's overlapping joins may differ, as may the areas' softened tops.
    struct Case
    {
        int width, mostDiffering;
    };
    for (const auto c : { Case { 1400, 1400 * 300 / 1000 }, Case { 200, 200 * 300 / 100 } })
    {
        SCOPED_TRACE (c.width);
        layer.setBounds (0, 0, c.width, 300);
        spectrum.in.hasNewData = spectrum.out.hasNewData = spectrum.side.hasNewData = true; // paths made at this width
        const auto withNanoVG = gl->render (c.width, 300, [&] (juce::NanoVGGraphicsContext& g) { layer.drawSpectra (g.getNVGContext()); });
        cmn::GLAreaFill areaFill;
        const auto onePass = gl->render (c.width, 300, [&] (juce::NanoVGGraphicsContext& g) { layer.drawSpectra (g.getNVGContext(), &areaFill); });
        gl->runOnGLThread ([&] (juce::OpenGLContext&) { areaFill.release(); });
        ASSERT_TRUE (withNanoVG.isValid() && onePass.isValid());

        int differing = 0, spectrumPixels = 0;
        const auto background = f.style.getColourScheme().getBackgroundColour();
        for (int y = 0; y < onePass.getHeight(); ++y)
            for (int x = 0; x < onePass.getWidth(); ++x)
            {
                differing += GLTestHarness::isNear (onePass.getPixelAt (x, y), withNanoVG.getPixelAt (x, y), 8) ? 0 : 1;
                spectrumPixels += withNanoVG.getPixelAt (x, y) != background ? 1 : 0;
            }
        EXPECT_GT (spectrumPixels, c.width * 300 / 10) << "the spectra cover a good part of the picture";
        EXPECT_LE (differing, c.mostDiffering);
        if (differing > c.mostDiffering)
        {
            GLTestHarness::saveImage (withNanoVG, "spectra-nanovg-" + juce::String (c.width));
            GLTestHarness::saveImage (onePass, "spectra-one-pass-" + juce::String (c.width));
        }
    }
}
