/*
 * Shows a gain slider over decaying peak bars, with dB and position related by one exponential
 * law. Attaching a measurer starts a timer whose ticks reach updateLevels, which stores the peaks
 * in the bars' atomics for glRender to read on the OpenGL thread. While the editor is hidden the
 * timer stops, and on return the bars are decayed by the ticks they missed before it starts again.
 * timerRunning says that polling is wanted and survives such a pause; isPaused and pausedAtMs
 * describe the pause itself. A captioned variant shifts the same fader to the right of its label.
 */
#include "LevelFader.h"

#include "EditorServices.h"
#include "NanoVGDrawing.h"
#include "Render3DManager.h"
#include "nanovg.h"

#include <framework/processor/EditorImages.h>

#include <cmath>

namespace cmn
{
namespace
{
constexpr double silenceDb = -100.0;
constexpr double lawOffsetDb = 6.0;
// A fader position, not a dB value: 0.98 corresponds to about +5.6 dB under the fader law.
constexpr float clipThreshold = 0.98f;
constexpr int hoverPopupTimeoutMs = 2000;

juce::Colour darkerByThird (juce::Colour c)
{
    // The product is formed in int, so 255 * 2 does not overflow before the division; a channel of
    // 90 becomes 60.
    return juce::Colour ((juce::uint8) (c.getRed() * 2 / 3), (juce::uint8) (c.getGreen() * 2 / 3),
                         (juce::uint8) (c.getBlue() * 2 / 3), c.getAlpha());
}

juce::Colour brighterByTenth (juce::Colour c)
{
    // Shrinks the distance to white by a factor of 1.1, so even black gets lighter: 0 becomes 255
    // - 231 = 24.
    auto up = [] (juce::uint8 v) { return (juce::uint8) (255 - (int) ((255 - v) * 0.9090909)); };
    return juce::Colour (up (c.getRed()), up (c.getGreen()), up (c.getBlue()), c.getAlpha());
}
} // namespace

//==============================================================================
double LevelFader::levelToPosition (double db) noexcept
{
    // 0 dB gives e^-0.3, about 0.741, and +6 dB gives 1. Louder levels go past 1 (+12 dB gives
    // about 1.35), so drawing code has to cap the result. Just above the cutoff the position is
    // still about 0.005, then it drops straight to 0.
    return db > silenceDb ? std::exp ((db - lawOffsetDb) * 0.05) : 0.0;
}

double LevelFader::positionToLevel (double position) noexcept
{
    // The logarithm is undefined at 0, so the left end of the slider maps to the silence level
    // instead.
    return position > 0.0 ? 20.0 * std::log (position) + lawOffsetDb : silenceDb;
}

//==============================================================================
LevelFader::VolumeSlider::VolumeSlider()
    : juce::Slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox),
      thumbImage (loadEditorImage (EditorImage::faderThumb))
{
    setOpaque (false);
    setPopupDisplayEnabled (true, true, nullptr, hoverPopupTimeoutMs);
    setTextValueSuffix (" dB");
    // The slider's value is a position, not dB; its right end at 1.0 means +6 dB.
    setRange (0.0, 1.0);
    setValue (zeroDbPosition(), juce::dontSendNotification);
}

juce::String LevelFader::VolumeSlider::getTextFromValue (double value)
{
    const auto db = positionToLevel (value);
    // Tested before the sign is added, so tiny rounding errors around zero never read as "+0.0 dB"
    // or "-0.0 dB".
    if (std::abs (db) < 0.1)
        return "0 dB";
    if (db <= silenceDb)
        return "-inf";
    return (db >= 0.0 ? "+" : "") + juce::String (db, 1) + " dB";
}

double LevelFader::VolumeSlider::snapValue (double attemptedValue, DragMode)
{
    // Rounds in dB rather than in position, because equal steps in position are not equal steps in
    // dB. After rounding, the 0.15 limit catches exactly -0.1, 0 and +0.1: an attempt at 0.14 dB
    // lands on 0, one at 0.16 dB stays at 0.2.
    auto db = std::round (positionToLevel (attemptedValue) * 10.0) / 10.0;
    if (std::abs (db) <= 0.15)
        db = 0.0;
    if (db <= silenceDb)
        return 0.0;
    return levelToPosition (db);
}

void LevelFader::VolumeSlider::mouseDoubleClick (const juce::MouseEvent&)
{
    // One gesture around the reset, notified at once: the host and the undo history see one change.
    const juce::Slider::ScopedDragNotification gesture (*this);
    setValue (zeroDbPosition(), juce::sendNotificationSync);
}

juce::Rectangle<float> LevelFader::VolumeSlider::getThumbBounds()
{
    if (! thumbImage.isValid())
        return {};
    const auto h = (float) getHeight();
    // Scales the picture to the full height and keeps its proportions. resized relies on this
    // width to line the bars up with the thumb's centre.
    const auto w = (float) thumbImage.getWidth() * h / (float) thumbImage.getHeight();
    const auto centre = (float) getPositionOfValue (getValue());
    return { centre - w * 0.5f, 0.0f, w, h };
}

void LevelFader::VolumeSlider::paint (juce::Graphics& g)
{
    const auto thumb = getThumbBounds();
    if (! thumb.isEmpty())
        g.drawImage (thumbImage, thumb, juce::RectanglePlacement::stretchToFit);
}

//==============================================================================
LevelFader::LevelBar::LevelBar (LevelFader& ownerFader)
    : owner (ownerFader)
{
    // The bar uses the fader's render manager, so the fader must have its own set before it
    // creates bars. With none, the bar is never registered for GPU drawing.
    renderManager = owner.renderManager;
    if (renderManager != nullptr)
        renderManager->addComponent (this);
    setOpaque (true);
    // Mouse events pass through the bar, so it cannot take a drag from the slider.
    setInterceptsMouseClicks (false, false);
}

LevelFader::LevelBar::~LevelBar()
{
    if (renderManager != nullptr)
        renderManager->removeComponent (this);
}

void LevelFader::LevelBar::glContextCreated()
{
    auto* context = renderManager != nullptr ? renderManager->getGraphicsContext() : nullptr;
    if (context == nullptr)
        return;
    // Without picture data the texture stays null, and glRender still draws the background and the
    // clip lamp.
    size_t size = 0;
    if (const auto* data = getEditorImageData (EditorImage::faderBar, size))
        texture = std::make_unique<juce::GLImageTexture> (data, size);
}

// [OpenGL thread] reads only the atomics and the bounds snapshot
void LevelFader::LevelBar::glRender()
{
    auto* context = renderManager != nullptr ? renderManager->getGraphicsContext() : nullptr;
    if (context == nullptr)
        return;
    auto* nvg = context->getNVGContext();
    const auto bounds = getGLBounds().withZeroOrigin();

    juce::fillRectGL (nvg, bounds, owner.barBackgroundColour);

    if (texture != nullptr)
    {
        // Levels above +6 dB exceed 1 and are capped here. At 200 pixels and 0 dB (0.741) the lit
        // width is about 147.
        const auto v = juce::jmin (level.load(), 1.0f);
        const auto litWidth = juce::jmax (0.0f, bounds.getWidth() * v - 1.0f);
        if (litWidth > 0.0f && bounds.getHeight() > 0.0f)
        {
            nvgSave (nvg);
            // The picture is drawn at full size and cut off by the scissor, so a low level reveals
            // its left part instead of squeezing it. The save and restore pair keeps the scissor
            // off the lamp drawn afterwards.
            nvgIntersectScissor (nvg, 0.0f, 0.0f, litWidth, bounds.getHeight());
            texture->draw (nvg, bounds, 1.0f);
            nvgRestore (nvg);
        }
    }

    // The clip value starts at 1 and loses 3% per tick, so after the last overload it takes 23
    // ticks, about 0.9 s at 40 ms, to fall below 0.5 and put the lamp out.
    if (clip.load() > 0.5f)
    {
        const auto lampWidth = juce::jmin (bounds.getWidth(), 4.0f);
        juce::fillRectGL (nvg, { bounds.getWidth() - lampWidth, 0.0f, lampWidth, bounds.getHeight() }, juce::Colour (0xffff0000));
    }
}

void LevelFader::LevelBar::glContextClosing()
{
    auto* context = renderManager != nullptr ? renderManager->getGraphicsContext() : nullptr;
    // The texture is released through the context's NanoVG handle, so this has to happen before
    // that context is gone.
    if (context != nullptr && texture != nullptr)
        texture->release (context->getNVGContext());
    texture = nullptr;
}

void LevelFader::LevelBar::paint (juce::Graphics& g)
{
    markNeedsFrame(); // a new colour or size shows in the GPU part too
    // Only a bevel over the GPU-drawn bar; the inside stays clear.
    const auto w = (float) getWidth(), h = (float) getHeight();
    g.setColour (darkerByThird (owner.barBackgroundColour));
    g.fillRect (0.0f, 0.0f, 1.0f, h);
    g.fillRect (0.0f, 0.0f, w, 1.0f);
    g.setColour (brighterByTenth (owner.barBackgroundColour));
    g.fillRect (w - 1.0f, 0.0f, 1.0f, h);
    g.fillRect (0.0f, h - 1.0f, w, 1.0f);
}

//==============================================================================
LevelFader::LevelFader (juce::Render3DManager* manager)
{
    renderManager = manager;
    setOpaque (false);
    // The fader itself lets clicks through, while its child slider still receives them.
    setInterceptsMouseClicks (false, true);
    slider = std::make_unique<VolumeSlider>();
    addAndMakeVisible (*slider);
    if (renderManager != nullptr)
        renderManager->addShowingListener (this);
}

LevelFader::~LevelFader()
{
    if (renderManager != nullptr)
        renderManager->removeShowingListener (this);
    // No tick may arrive during teardown, so the timer stops first. The bars hold a reference to
    // this fader and go while its members are still alive.
    updateTimer.stopTimer();
    if (measurer != nullptr)
        measurer->removeClient (this);
    bars.clear();
    slider = nullptr;
    measurer = nullptr;
}

void LevelFader::stopPolling()
{
    // Clears timerRunning as well, unlike pausePolling, so showing the editor again does not
    // restart the timer.
    updateTimer.stopTimer();
    timerRunning = false;
}

void LevelFader::setLevelMeasurer (LevelMeasurer* newMeasurer)
{
    stopPolling();
    if (measurer != nullptr)
        measurer->removeClient (this);
    // Runs after the old measurer is detached and before the new one is attached, so the new
    // source does not start with the old one's peaks.
    reset();

    measurer = newMeasurer;

    if (measurer != nullptr)
    {
        measurer->addClient (this);
        // Bars are not created here; the first tick adds them from the channel count. If the
        // editor is hidden, that tick pauses the polling instead.
        updateTimer.startTimer (updateIntervalMs);
        timerRunning = true;
    }
    else
    {
        bars.clear();
    }
    resized();
}

void LevelFader::updateLevels()
{
    const auto wanted = juce::jmin (maxBars, getNumChannels());
    bool changed = false;
    while (bars.size() < wanted)
    {
        auto* bar = bars.add (std::make_unique<LevelBar> (*this));
        addAndMakeVisible (bar);
        // A bar added later would otherwise cover the thumb.
        bar->toBehind (slider.get());
        changed = true;
    }
    while (bars.size() > wanted)
    {
        bars.removeLast();
        changed = true;
    }

    for (int i = 0; i < bars.size(); ++i)
    {
        auto& bar = *bars[i];
        const auto current = bar.level.load();
        const auto target = (float) levelToPosition (takePeak (i).db);

        // A higher peak shows at once; otherwise the level falls by 3% per tick, for example 0.741
        // to 0.719. At 0.01 or less it goes to 0, since multiplying alone would take very long to
        // get there.
        const auto newLevel = target > current ? target : (current > 0.01f ? current * decayPerTick : 0.0f);
        const auto oldClip = bar.clip.load();
        const auto newClip = target > clipThreshold ? 1.0f : oldClip * decayPerTick;
        bar.clip.store (newClip);
        bar.level.store (newLevel);

        // A frame only when the lit part moves by half a pixel or the clip lamp turns on or off.
        const auto litUnits = [w = (float) bar.getWidth()] (float v) { return juce::roundToInt (2.0f * w * juce::jmin (v, 1.0f)); };
        // Compares rounded positions, so a slow decay still gets its frame once it crosses a step.
        // On a 100 pixel bar, 0.0200 to 0.0194 stays at 4 units and needs none.
        if (litUnits (newLevel) != litUnits (current) || (newClip > 0.5f) != (oldClip > 0.5f))
            bar.markNeedsFrame();
    }

    if (changed)
        resized();
}

void LevelFader::resized()
{
    const auto area = getBarsArea();
    // Must come before getThumbBounds below, whose width follows from the slider's height.
    slider->setBounds (area.toNearestInt());

    if (bars.isEmpty())
        return;

    const auto thumbWidth = slider->getThumbBounds().getWidth();
    // Insetting by half a thumb at both ends makes the bar span the travel of the thumb's centre.
    const juce::Rectangle<float> track (area.getX() + thumbWidth * 0.5f, area.getY() + 3.0f,
                                        juce::jmax (0.0f, area.getWidth() - thumbWidth), juce::jmax (0.0f, area.getHeight() - 6.0f));
    const auto n = (float) bars.size();
    // n bars share the height with n + 1 gaps, each a quarter of a bar high. With two bars and a
    // track of 22 pixels, 22 / 2.75 gives bars of 8 and gaps of 2.
    const auto barHeight = track.getHeight() / (n + (n + 1.0f) * 0.25f);
    auto y = track.getY();
    for (auto* bar : bars)
    {
        y += barHeight * 0.25f;
        bar->setBounds (juce::Rectangle<float> (track.getX(), y, track.getWidth(), barHeight).toNearestInt());
        y += barHeight;
    }
}

void LevelFader::pollTick()
{
    // Stopped while nobody sees the editor; the render manager tells us when it shows again.
    if (renderManager == nullptr || renderManager->isEditorShowing())
        updateLevels();
    else
        pausePolling();
}

void LevelFader::pausePolling()
{
    updateTimer.stopTimer();
    // Both the hidden notification and a late tick can come here; the first one's time is kept, so
    // the pause is measured from its start.
    if (! isPaused)
    {
        isPaused = true;
        pausedAtMs = juce::Time::getMillisecondCounter();
    }
}

void LevelFader::skipPausedTicks()
{
    if (! isPaused)
        return;
    isPaused = false;

    // The peaks the slots gathered while nobody saw the bars are old news: shown now, a burst long gone would
    // light the bars again. The bars stand where the ticks missed meanwhile would have left them, and the next
    // tick brings what plays now.
    reset();
    // Unsigned subtraction stays correct when the millisecond counter wraps. A pause of 10 s
    // counts as 250 ticks.
    const auto ticks = (int) ((juce::Time::getMillisecondCounter() - pausedAtMs) / (juce::uint32) updateIntervalMs);
    for (auto* bar : bars)
    {
        // Repeats the tick's own decay, including its cut to 0, and ends early once the bar is
        // dark, so a long pause costs few steps.
        auto level = bar->level.load();
        for (int tick = 0; tick < ticks && level > 0.0f; ++tick)
            level = level > 0.01f ? level * decayPerTick : 0.0f;
        bar->clip.store (bar->clip.load() * std::pow (decayPerTick, (float) ticks));
        bar->level.store (level);
        bar->markNeedsFrame();
    }
}

void LevelFader::editorShowingChanged (bool isShowing)
{
    if (isShowing)
    {
        // Uses the time since the pause began, so it runs before new ticks can change the levels.
        skipPausedTicks();
        if (timerRunning)
            updateTimer.startTimer (updateIntervalMs);
    }
    else
    {
        pausePolling();
    }
}

void LevelFader::editorIdleChanged (bool isIdle)
{
    // As the meters: with nothing moving, the poll comes in the slowed tick's message.
    if (timerRunning && updateTimer.isTimerRunning())
        updateTimer.startTimer (isIdle ? idleUpdateIntervalMs : updateIntervalMs);
}

//==============================================================================
HorzLevelFader::HorzLevelFader (PluginEditor& editorToUse, const juce::String& captionText, juce::Colour colour)
    : LevelFader (getEditorServices (editorToUse).renderManager),
      editor (editorToUse),
      caption (captionText),
      captionColour (colour)
{
    setOpaque (true);
    // Given a parent, the value popup opens inside the editor component instead of as a separate
    // desktop window.
    getVolumeSlider().setPopupDisplayEnabled (true, true, &getEditorServices (editor).editor, 2000);
}

int HorzLevelFader::getCaptionWidth() const
{
    if (caption.isEmpty())
        return 0;
    const auto& font = PluginLookAndFeel::getInstance()->boldFont;
    // The extra quarter leaves room around the text: a width of 23.4 becomes 24, then 30.
    return juce::roundToInt (std::ceil (font.getStringWidthFloat (caption)) * 1.25f);
}

juce::Rectangle<float> HorzLevelFader::getBarsArea()
{
    // In a component narrower than its caption the bars area shrinks to zero width rather than
    // going negative.
    const auto x = (float) juce::jmin (getWidth(), getCaptionWidth());
    return { x, 0.0f, (float) getWidth() - x, (float) getHeight() };
}

void HorzLevelFader::paint (juce::Graphics& g)
{
    auto* lf = PluginLookAndFeel::getInstance();
    g.fillAll (lf->barColour);

    if (caption.isNotEmpty() && ! captionColour.isTransparent())
    {
        g.setFont (lf->boldFont);
        g.setColour (captionColour);
        // Starting at 2 and taking 4 off the width leaves 2 pixels free on both sides of the
        // caption.
        g.drawText (caption, 2, 0, juce::jmax (0, juce::jmin (getWidth(), getCaptionWidth()) - 4), getHeight(),
                    juce::Justification::centredRight, true);
    }
}
} // namespace cmn
