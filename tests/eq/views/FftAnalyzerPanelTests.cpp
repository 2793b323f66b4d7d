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

    /** Plays noise and a sine into a channel until its worker has published a spectrum of them. */
    void feed (bdx::AnalyzerChannel& channel, float noise, float sineLevel, float cyclesPerSample)
    {
        auto& spectrum = processor.spectrumAnalyser;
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
    }

    static inline std::unique_ptr<GLTestHarness> gl;
    juce::Random random { 3 };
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
    feed (spectrum.in, 0.5f, 0.3f, 0.01f);
    feed (spectrum.out, 0.05f, 0.8f, 0.1f);
    feed (spectrum.side, 0.02f, 0.05f, 0.003f);

    // Drawn once as NanoVG draws them (fills and stencilled stroke), once with the input's and output's areas in
    // one pass together, the side chain's in one of its own and the output's line stroked in one pass. At the width of the editor's analyser, where the line's points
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

TEST_F (FftAnalyzerPanelTest, NewSpectraChangeOnlyTheRowsFromTheHighestSpectrumDown)
{
    // Quiet spectra, low in the chart, as a mix's are over most of their range: each new one changes the
    // rows from the highest point of the spectra before or after it down, and no row above.
    auto& spectrum = processor.spectrumAnalyser;
    layer.setLevelRange (0.0f, -120.0f);
    layer.setBounds (0, 0, 400, 300);
    spectrum.prepare ({ 48000.0, 512, 1 });
    const auto background = f.style.getColourScheme().getBackgroundColour();
    const auto highestRowDrawn = [&] (const juce::Image& image) {
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y) != background)
                    return y;
        return image.getHeight();
    };
    cmn::GLAreaFill areaFill;
    juce::Rectangle<float> changed;
    const auto drawNews = [&] {
        return gl->render (400, 300, [&] (juce::NanoVGGraphicsContext& g) {
            changed = layer.takeNewsForDrawing();
            layer.drawSpectra (g.getNVGContext(), &areaFill);
            layer.drawConflicts (g.getNVGContext());
        });
    };

    feed (spectrum.in, 0.002f, 0.001f, 0.01f);
    feed (spectrum.out, 0.001f, 0.002f, 0.05f);
    const auto first = drawNews();
    EXPECT_EQ (changed, juce::Rectangle<float> (400.0f, 300.0f)) << "the first drawing changes all of it";

    struct Case
    {
        const char* name;
        float noise, sine;
    };
    auto last = first;
    for (const auto c : { Case { "louder", 0.01f, 0.005f }, Case { "quieter", 0.0005f, 0.0002f }, Case { "the same", 0.0005f, 0.0002f } })
    {
        SCOPED_TRACE (c.name);
        feed (spectrum.in, c.noise, c.sine, 0.01f);
        feed (spectrum.out, c.noise / 2, c.sine * 2, 0.05f);
        const auto next = drawNews();
        ASSERT_TRUE (last.isValid() && next.isValid());
        EXPECT_EQ (changed.getX(), 0.0f);
        EXPECT_EQ (changed.getWidth(), 400.0f);
        EXPECT_EQ (changed.getBottom(), 300.0f);
        EXPECT_LE (changed.getY(), (float) juce::jmin (highestRowDrawn (last), highestRowDrawn (next)));
        EXPECT_GT (changed.getY(), 60.0f) << "well short of the whole chart";
        const auto top = (int) std::floor (changed.getY());
        const juce::Rectangle<int> above (0, 0, 400, top);
        EXPECT_EQ (GLTestHarness::countDifferences (last.getClippedImage (above), next.getClippedImage (above), 0), 0);
        if (HasFailure())
        {
            GLTestHarness::saveImage (last, "spectra-before");
            GLTestHarness::saveImage (next, "spectra-after");
        }
        last = next;
    }

    // Conflict marks run from top to bottom: all of the chart while they show, and once after.
    auto& conflict = processor.conflictAnalyser;
    conflict.on = true;
    {
        const juce::ScopedLock lock (conflict.lock);
        conflict.conflictValues.fill (0.0f);
        conflict.conflictValues[10] = 0.2f;
    }
    conflict.hasNewValues = true;
    f.setPeak (0, 1000.0f, 6.0f);
    drawNews();
    EXPECT_EQ (changed, juce::Rectangle<float> (400.0f, 300.0f));
    conflict.on = false;
    drawNews();
    EXPECT_EQ (changed, juce::Rectangle<float> (400.0f, 300.0f)) << "the marks go";
    drawNews();
    EXPECT_GT (changed.getY(), 60.0f);
    gl->runOnGLThread ([&] (juce::OpenGLContext&) { areaFill.release(); });
}
