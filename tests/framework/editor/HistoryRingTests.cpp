#include "support/GLTestHarness.h"

#include <framework/editor/GLAreaFill.h>
#include <framework/editor/HistoryRing.h>
#include <framework/editor/LevelMeterTimeline.h>
#include <framework/editor/NanoVGDrawing.h>
#include <framework/editor/SpectrumComp.h>

#include <gtest/gtest.h>
#include <nanovg.h>

#include <cmath>
#include <limits>

using cmn::HistoryRing;
using cmn::LevelMeterTimeline;
using orvix::test::GLTestHarness;

namespace
{
const juce::Colour background { 0xff141009 };

/** A plot like the compressor's: input and output level histories filled towards the bottom, and a
    gain-reduction history filled towards the 0 dB row and shown only below it. Levels come from fixed
    sequences with a few peaks, so that some frames change the fills' gradients; the clock is the test's. */
struct Plot
{
    static constexpr int width = 300, height = 120;

    Plot()
    {
        for (auto* t : { &input, &output, &reduction })
            t->setArea (plotArea, { -96.0f, 12.0f });
    }

    /** The histories as a display hands them to its ring. */
    void addTo (HistoryRing& ring)
    {
        ring.clearCurves();
        for (const auto& c : curves())
            ring.addCurve (c);
    }

    std::vector<HistoryRing::Curve> curves()
    {
        const auto plot = plotArea.toFloat();
        const auto zeroDbY = plot.getY() + plot.getHeight() * 12.0f / 108.0f;
        auto towardsZero = plot;
        towardsZero.setTop (zeroDbY + 1.0f);
        const auto reductionClip = clip.getIntersection (plot.withTop (zeroDbY + 3.0f));
        return { { &input, juce::Colour (0xff3e82a6), juce::Colour (0x403e82a6), 0.75f, 10, plot, clip },
                 { &output, juce::Colour (0xbfffcc02), juce::Colour (0x40ffcc02), 0.75f, 10, plot, clip },
                 { &reduction, juce::Colour (0xfff75555), juce::Colour (0x40f75555), 0.75f, 9, towardsZero, reductionClip } };
    }

    /** The histories as a display draws them without a ring: each whole curve over the background. */
    void drawWhole (NVGcontext* nvg, cmn::GLAreaFill& fill)
    {
        cmn::GLAreaFill::clearRect (nvg, { 0.0f, 0.0f, (float) width, (float) height }, background);
        constexpr auto own = std::numeric_limits<float>::quiet_NaN();
        for (const auto& c : curves())
        {
            nvgSave (nvg);
            nvgIntersectScissor (nvg, c.clip.getX(), c.clip.getY(), c.clip.getWidth(), c.clip.getHeight());
            HistoryRing::drawCurve (nvg, fill, c.timeline->getPath(), c.fillArea, c.fillFlags, c.strokeColour, c.fillColour,
                                    c.strokeWidth, own, own);
            nvgRestore (nvg);
        }
    }

    double nowMs = 5000.0;
    int inputIndex = 0, outputIndex = 0, reductionIndex = 0;
    juce::Rectangle<int> plotArea { 3, 3, width - 6, height - 6 };
    juce::Rectangle<float> clip = plotArea.toFloat().reduced (2.0f);
    LevelMeterTimeline input { [this] { const auto i = inputIndex++; return (i % 37 == 0 ? -6.0f : -30.0f) + 12.0f * std::sin (0.3f * (float) i); },
                               [this] { return nowMs; } };
    LevelMeterTimeline output { [this] { const auto i = outputIndex++; return -40.0f + 16.0f * std::sin (0.21f * (float) i + 1.0f); },
                                [this] { return nowMs; } };
    LevelMeterTimeline reduction { [this] { const auto i = reductionIndex++; return -(9.0f + 7.0f * std::sin (0.17f * (float) i)); },
                                   [this] { return nowMs; } };
};
} // namespace

TEST (HistoryRing, AScrolledPictureEqualsTheWholeCurvesDrawnAgain)
{
    GLTestHarness gl;
    ASSERT_TRUE (gl.isReady());

    for (const float scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        Plot plot;
        HistoryRing ring;
        cmn::GLAreaFill fill;
        const int w = (int) (Plot::width * scale), h = (int) (Plot::height * scale);
        // Frames at the display's pace, with the irregular gaps of a busy machine and of a hidden editor.
        const double gaps[] = { 16.7, 16.6, 16.7, 3.0, 16.7, 40.0, 16.7, 16.6, 16.7, 8.0, 16.7 };
        int partial = 0, worst = 0;
        juce::Image scrolled, worstScrolled, worstWhole;
        for (int frame = 0; frame < 150; ++frame)
        {
            plot.nowMs += frame == 60 ? 400.0 : gaps[(size_t) frame % std::size (gaps)];
            bool drawn = false;
            scrolled = gl.render (w, h, [&] (juce::NanoVGGraphicsContext& g) {
                auto* nvg = g.getNVGContext();
                nvgScale (nvg, scale, scale);
                cmn::GLAreaFill::clearRect (nvg, { 0.0f, 0.0f, (float) Plot::width, (float) Plot::height }, background);
                nvgSave (nvg);
                nvgIntersectScissor (nvg, plot.clip.getX(), plot.clip.getY(), plot.clip.getWidth(), plot.clip.getHeight());
                plot.addTo (ring);
                drawn = ring.draw (nvg, plot.clip, background, plot.nowMs);
                nvgRestore (nvg);
                if (ring.getColumnsRedrawn() < (int) (plot.clip.getWidth() * scale) / 2)
                    ++partial;
            });
            ASSERT_TRUE (scrolled.isValid());
            ASSERT_TRUE (drawn);

            // The same data drawn whole, at the same time (nothing new is sampled).
            const auto whole = gl.render (w, h, [&] (juce::NanoVGGraphicsContext& g) {
                auto* nvg = g.getNVGContext();
                nvgScale (nvg, scale, scale);
                plot.drawWhole (nvg, fill);
            });
            ASSERT_TRUE (whole.isValid());
            if (const auto differences = GLTestHarness::countDifferences (scrolled, whole); differences >= worst)
            {
                worst = differences;
                worstScrolled = scrolled;
                worstWhole = whole;
            }
        }
        // Most frames draw only their new columns. The others redraw it all: the time jumped, or a gradient's
        // span changed by enough to change a fill pixel by more than a step (130 frames: the span's other
        // end, or any move of it, redrawing the ring too gave 121).
        EXPECT_GE (partial, 130);
        EXPECT_LE (worst, w * h / 100);
        GLTestHarness::saveIfFailed (worstScrolled, "history-ring-scrolled");
        GLTestHarness::saveIfFailed (worstWhole, "history-ring-whole");

        gl.runOnGLThread ([&] (juce::OpenGLContext&) {
            ring.release();
            fill.release();
        });
    }
}

TEST (HistoryRing, LeavesAViewWithFractionalPixelEdgesToTheOrdinaryDrawing)
{
    GLTestHarness gl;
    ASSERT_TRUE (gl.isReady());
    Plot plot;
    HistoryRing ring;
    bool drawn = true;
    gl.render (450, 180, [&] (juce::NanoVGGraphicsContext& g) {
        auto* nvg = g.getNVGContext();
        nvgScale (nvg, 1.5f, 1.5f); // the area's left edge, x 5, falls on 7.5
        plot.addTo (ring);
        drawn = ring.draw (nvg, plot.clip, background, plot.nowMs);
    });
    EXPECT_FALSE (drawn);
    EXPECT_TRUE (plot.input.getPoints().empty()) << "the histories have not been brought to the time";
    gl.runOnGLThread ([&] (juce::OpenGLContext&) { ring.release(); });
}
