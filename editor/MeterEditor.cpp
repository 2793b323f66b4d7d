/*
 * Polls a meter source on a timer and draws its levels as bars, each a software-painted bevel
 * around an inside drawn on the OpenGL thread. On the message thread, update() copies the source's
 * snapshot into the bars; each bar holds its values under a spin lock, and glRender() copies them
 * out again. New values ask for a frame only when a drawn mark moves visibly. When the channel
 * count differs, update() remakes the bars and leaves their values to the next poll. The render
 * manager's showing and idle notices stop, restart or slow the timer.
 */
#include "MeterEditor.h"

#include "MeterImages.h"

#include <framework/editor/NanoVGDrawing.h>
#include <nanovg.h>

#include <cmath>
#include <thread>
#include <utility>

namespace mtr
{
namespace
{
juce::uint8 scaleTowardsBlack (juce::uint8 c, double factor)
{
    // The cast drops the fraction: 255 at 5/6 is 212.5 and becomes 212.
    return (juce::uint8) (int) ((double) c * factor);
}

juce::uint8 scaleTowardsWhite (juce::uint8 c, double factor)
{
    // The factor scales the distance from white, so 1 keeps the channel and 0 gives white. Black
    // at 20/23 becomes 255 - 221.7, cut to 33.
    return (juce::uint8) (int) (255.0 - (255.0 - (double) c) * factor);
}

juce::Colour darkened (juce::Colour c, double factor)
{
    return juce::Colour (scaleTowardsBlack (c.getRed(), factor), scaleTowardsBlack (c.getGreen(), factor),
                         scaleTowardsBlack (c.getBlue(), factor), c.getAlpha());
}

juce::Colour brightened (juce::Colour c, double factor)
{
    return juce::Colour (scaleTowardsWhite (c.getRed(), factor), scaleTowardsWhite (c.getGreen(), factor),
                         scaleTowardsWhite (c.getBlue(), factor), c.getAlpha());
}

/** Draws the bar picture over the whole bar, showing only the given strip of it. [OpenGL thread] */
void drawImageStrip (NVGcontext* nvg, juce::GLImageTexture& image, juce::Rectangle<float> area, juce::Rectangle<float> strip, float alpha)
{
    if (strip.getWidth() <= 0.0f || strip.getHeight() <= 0.0f)
        return;
    nvgSave (nvg);
    // The picture keeps its full-bar placing and is only clipped, so each of its colours stays at
    // the same level however long the strip is. The save and restore around it keep the clip from
    // reaching later draws.
    nvgIntersectScissor (nvg, strip.getX(), strip.getY(), strip.getWidth(), strip.getHeight());
    image.draw (nvg, area, alpha);
    nvgRestore (nvg);
}
} // namespace

//==============================================================================
MeterEditor::LevelBar::LevelBar (juce::Render3DManager* manager, int channelIndex, MeterEditor& ownerMeter, bool isReversedBar)
    : channel (channelIndex), owner (ownerMeter), reversed (isReversedBar)
{
    renderManager = manager;
    values.clipCount = 0.0f;
}

MeterEditor::LevelBar::~LevelBar()
{
    // update() gave the manager a raw pointer to this bar, so it is withdrawn before the bar's
    // members go.
    if (renderManager != nullptr)
        renderManager->removeComponent (this);
}

// Takes the spin lock: one try, twenty quick retries, then a yield before each further try so that
// a waiting thread does not hold its core. A failed exchange writes the value it found into
// expected, so that must be set back to 0 each time; left at 1, the next try would match a lock
// still held by the other thread.
void MeterEditor::LevelBar::lock() const noexcept
{
    int expected = 0;
    if (spinLock.compare_exchange_strong (expected, 1, std::memory_order_acquire))
        return;
    for (int attempt = 0; attempt < 20; ++attempt)
    {
        expected = 0;
        if (spinLock.compare_exchange_strong (expected, 1, std::memory_order_acquire))
            return;
    }
    for (;;)
    {
        std::this_thread::yield();
        expected = 0;
        if (spinLock.compare_exchange_strong (expected, 1, std::memory_order_acquire))
            return;
    }
}

void MeterEditor::LevelBar::unlock() const noexcept
{
    // The release pairs with the acquire in lock(), so the next holder sees the values written
    // under the lock.
    spinLock.exchange (0, std::memory_order_release);
}

void MeterEditor::LevelBar::setValues (const BarValues& newValues) noexcept
{
    lock();
    // Only the swap happens under the lock; the comparison below works on the old copy and on
    // newValues, so the render thread is not kept waiting for it.
    const auto oldValues = std::exchange (values, newValues);
    unlock();

    // A frame only when a mark the bar draws moves by half a pixel (or the over mark turns on or off).
    const float topDb = owner.rangeTopDb.load(), bottomDb = owner.rangeBottomDb.load();
    const float span = topDb - bottomDb, h = (float) getHeight();
    // Gives a level's place in half pixels from the top. With a range of 0 to -72 dB and a height
    // of 360, -6 dB lies at y = 30 and gives 60. Places are limited to one pixel beyond either
    // end, so movement further out asks for no frame; an empty range or a value that is not finite
    // counts as the bottom.
    const auto row = [&] (float db) {
        const auto y = span != 0.0f ? h - (db - bottomDb) * h / span : h;
        return juce::roundToInt (2.0f * juce::jlimit (-1.0f, h + 1.0f, std::isfinite (y) ? y : h));
    };
    const auto moved = [&] (float BarValues::*field) { return row (oldValues.*field) != row (newValues.*field); };
    // The maximum peaks and the clip count are left out because glRender() does not draw them.
    if (moved (&BarValues::barDb) || moved (&BarValues::fillDb) || moved (&BarValues::holdDb) || moved (&BarValues::secondHoldDb)
        || (row (oldValues.holdDb) <= row (owner.overDb)) != (row (newValues.holdDb) <= row (owner.overDb)))
        markNeedsFrame();
}

MeterEditor::BarValues MeterEditor::LevelBar::getValues() const noexcept
{
    lock();
    const auto copy = values;
    unlock();
    return copy;
}

void MeterEditor::LevelBar::paint (juce::Graphics& g)
{
    markNeedsFrame(); // a new colour or size shows in the GPU part too
    // Only the bevel: the inside is the GPU's.
    const int w = getWidth(), h = getHeight();
    const auto base = owner.getBaseColour();
    // The left and top edges are darkened and the right and bottom ones brightened, which makes
    // the bar look sunken. The limits keep the first two strips inside a bar with no width or
    // height.
    const int one = juce::jmin (w, 1), top = juce::jmin (h, 1);
    g.setColour (darkened (base, 5.0 / 6.0));
    g.fillRect (0, 0, one, h);
    g.fillRect (one, 0, w - one, top);
    g.setColour (brightened (base, 20.0 / 23.0));
    g.fillRect (w - 1, 1, 1, h - 1);
    g.fillRect (1, h - 1, w - 2, 1);
}

void MeterEditor::LevelBar::glContextCreated()
{
    size_t size = 0;
    // Without picture data no image is made, and glRender() draws nothing while image is null.
    if (const auto* data = getMeterImageData (reversed ? MeterImage::reducedBar : MeterImage::levelBar, size))
        image = std::make_unique<juce::GLImageTexture> (data, size);
}

// [OpenGL thread] holds the bar's lock only while it copies the values
void MeterEditor::LevelBar::glRender()
{
    auto* context = renderManager != nullptr ? renderManager->getGraphicsContext() : nullptr;
    if (context == nullptr || image == nullptr)
        return;
    auto* nvg = context->getNVGContext();
    if (nvg == nullptr)
        return;

    const auto area = getGLBounds().withZeroOrigin();
    const float w = area.getWidth(), top = 0.0f, bottom = area.getHeight();
    const float topDb = owner.rangeTopDb.load(), bottomDb = owner.rangeBottomDb.load();
    const float span = topDb - bottomDb;
    // Maps bottomDb to the lower edge and topDb to 0: with 0 to -72 dB and a height of 360, -18 dB
    // gives y = 90. An empty range puts every level at the lower edge instead of dividing by zero.
    auto yOf = [&] (float db) { return span != 0.0f ? bottom + (db - bottomDb) * (top - bottom) / span : bottom; };

    juce::fillRectGL (nvg, area, brightened (owner.getBaseColour(), 40.0 / 43.0));

    const auto v = getValues();
    if (reversed)
    {
        // The strip runs from the top down to the reduction: with 0 to -72 dB and a height of 360,
        // -6 dB fills the upper 30 pixels, and 0 dB draws nothing.
        const auto yBar = yOf (v.barDb);
        if (top < yBar)
            drawImageStrip (nvg, *image, area, { 0.0f, top, w, yBar - top }, 1.0f);
        // The hold mark is the three pixels that end at the held reduction, so it lies within the
        // length the bar had there.
        const auto yHold = yOf (v.holdDb);
        if (top < yHold)
            drawImageStrip (nvg, *image, area, { 0.0f, yHold - 3.0f, w, 3.0f }, 1.0f);
        return;
    }

    // The order matters: the half-transparent bar goes first, the opaque fill covers its lower
    // part, and the two hold marks come last so that they stay visible over both.
    const auto yBar = yOf (v.barDb);
    if (yBar < bottom)
        drawImageStrip (nvg, *image, area, { 0.0f, yBar, w, bottom - yBar }, 0.5f);
    const auto yFill = yOf (v.fillDb);
    if (yFill < bottom)
        drawImageStrip (nvg, *image, area, { 0.0f, yFill, w, bottom - yFill }, 1.0f);
    const auto yHold = yOf (v.holdDb);
    if (yHold < bottom)
        drawImageStrip (nvg, *image, area, { 0.0f, yHold, w, 3.0f }, 1.0f);
    const auto ySecond = yOf (v.secondHoldDb);
    if (ySecond < bottom)
        drawImageStrip (nvg, *image, area, { 0.0f, ySecond, w, 3.0f }, 1.0f);
    // y grows downwards, so a smaller or equal y means the held level is at or above overDb. This
    // is drawn last, over any hold mark at the top.
    if (yHold <= yOf (owner.overDb))
        juce::fillRectGL (nvg, { 0.0f, top, w, 3.0f }, juce::Colour (0xffff0000));
}

void MeterEditor::LevelBar::glContextClosing()
{
    // The texture is released here because that needs the NanoVG context, which is still at hand
    // during this call. An image whose id is -1 is passed over.
    auto* context = renderManager != nullptr ? renderManager->getGraphicsContext() : nullptr;
    if (context != nullptr && image != nullptr && image->getImageId() != -1)
        image->release (context->getNVGContext());
}

//==============================================================================
MeterEditor::MeterEditor (juce::Render3DManager* manager, IMeterProcessor* meterSource)
    : renderManager (manager), source (meterSource)
{
    // A level source that is not prepared yet reports a channel but leaves the snapshot as it is:
    // start from the values that draw nothing, not from 0 dB, which would show full bars.
    const float restDb = isReversed() ? 0.0f : -100.0f;
    for (auto* values : { &snapshot.level, &snapshot.levelHold, &snapshot.peak, &snapshot.peakHold, &snapshot.maxPeak, &snapshot.maxSecondPeak })
        values->fill (restDb);

    // The timer must exist before the listener is added, since both listener callbacks use
    // updateTimer without checking it.
    updateTimer = std::make_unique<UpdateTimer> (*this);
    updateTimer->startTimer (updateIntervalMs);
    if (renderManager != nullptr)
        renderManager->addShowingListener (this);
}

MeterEditor::~MeterEditor()
{
    // The reverse of the constructor: no notice may arrive once updateTimer is gone, and no poll
    // may run while the bars are deleted. The bars go while the meter they refer to is still
    // whole.
    if (renderManager != nullptr)
        renderManager->removeShowingListener (this);
    updateTimer = nullptr;
    bars.clear();
}

void MeterEditor::editorShowingChanged (bool isShowing)
{
    // A meter in a window of its own keeps polling when the editor hides; the timer callback then
    // goes by the meter's own visibility.
    if (isShowing)
        updateTimer->startTimer (updateIntervalMs);
    else if (isInsideEditor())
        updateTimer->stopTimer();
}

void MeterEditor::editorIdleChanged (bool isIdle)
{
    // With audio stopped the values stand still and each poll only wakes the message thread. Slowed, the
    // poll comes in the tick's own message; the first value that moves again is news for that tick, which
    // then brings both back to their full rates.
    if (updateTimer->isTimerRunning())
        updateTimer->startTimer (isIdle ? idleUpdateIntervalMs : updateIntervalMs);
}

juce::Colour MeterEditor::getBaseColour() const noexcept
{
    return meterColour.getAlpha() != 0 ? meterColour : juce::Colour (0xff000000);
}

void MeterEditor::update()
{
    // The limit keeps the channel index inside the snapshot's arrays; without a source there are
    // no bars.
    const int n = source != nullptr ? juce::jlimit (0, MeterSnapshot::maxChannels, source->getNumChannels()) : 0;
    if (source != nullptr)
        source->getSnapshot (snapshot);

    if (n == bars.size())
    {
        const bool isReversedSource = isReversed();
        // The starting value also bounds the read-out: a level never reads below -96 and a
        // reduction never above 0. Levels of -10 and -4 give -4; reductions of -3 and -7 give -7.
        float readout = isReversedSource ? 0.0f : -96.0f;
        for (int i = 0; i < n; ++i)
        {
            const auto ch = (size_t) i;
            BarValues v;
            v.fillDb = snapshot.level[ch];
            v.secondHoldDb = snapshot.levelHold[ch];
            v.barDb = snapshot.peak[ch];
            v.holdDb = snapshot.peakHold[ch];
            v.maxPeakDb = snapshot.maxPeak[ch];
            v.maxSecondPeakDb = snapshot.maxSecondPeak[ch];
            v.clipCount = (float) snapshot.clipCount[ch];
            bars.getUnchecked (i)->setValues (v);
            if (isReversedSource ? v.barDb < readout : v.barDb > readout)
                readout = v.barDb;
        }
        readoutDb = readout;
        return;
    }

    bars.clear();
    for (int i = 0; i < n; ++i)
    {
        auto* bar = bars.add (std::make_unique<LevelBar> (renderManager, i, *this, isReversed()));
        bar->setOpaque (true);
        if (renderManager != nullptr)
            renderManager->addComponent (bar);
        addAndMakeVisible (bar);
    }
    // Adding children does not lay them out, so the new bars would have no size without this call.
    resized();
}

void MeterEditor::resized()
{
    const float width = (float) getWidth(), height = (float) getHeight();
    // Negative margins count as zero, and each margin takes at most the space still left, so the
    // width and height do not fall below zero.
    const float x0 = marginLeft > 0.0f ? juce::jmin (width, marginLeft) : 0.0f;
    float w = width - x0;
    if (marginRight > 0.0f)
        w -= juce::jmin (w, marginRight);
    const float y0 = marginTop > 0.0f ? juce::jmin (height, marginTop) : 0.0f;
    float h = height - y0;
    if (marginBottom > 0.0f)
        h -= juce::jmin (h, marginBottom);

    const int n = bars.size();
    if (n == 0)
        return;
    // Bars are two pixels apart: a width of 30 with two channels gives 14 each, at x = 0 and 16.
    // In a space too narrow for the gaps this is negative, and the loop limits it to zero.
    const float barWidth = (w - 2.0f * (float) (n - 1)) / (float) n;
    float x = x0, left = w;
    for (auto* bar : bars)
    {
        const float bw = juce::jmax (0.0f, juce::jmin (left, barWidth));
        bar->setBounds (juce::roundToInt (x), juce::roundToInt (y0), juce::roundToInt (bw), juce::roundToInt (h));
        left -= bw;
        const float gap = juce::jmax (0.0f, juce::jmin (left, 2.0f));
        left -= gap;
        x += bw + gap;
    }
}

void MeterEditor::paint (juce::Graphics& g)
{
    // A transparent colour paints nothing here, so the parent shows between the bars, while the
    // bars themselves fall back to opaque black.
    if (meterColour.getAlpha() != 0)
        g.fillAll (meterColour);
}
} // namespace mtr
