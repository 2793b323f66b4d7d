#include "OrvixPanel_PlotPanel.h"

#include "DisplaySourceHost.h"
#include "OrvixDisplaySources.h"

#include <compressor/OrvixParams.h>

#include <nanovg.h>

#include <cstdio>

const char* const OrvixPanel::PlotPanel::watchedIds[] = { OrvixParamIds::threshold, OrvixParamIds::easyPower,
                                                          OrvixParamIds::easyVocal, OrvixParamIds::ratio,
                                                          OrvixParamIds::knee, OrvixParamIds::kneeDepth,
                                                          OrvixParamIds::kneeSlope, OrvixParamIds::kneeRange };

namespace
{
constexpr float dashLengths[] = { 7.5f, 7.5f };
constexpr float lineThickness = 1.5f;
/** Lines of 1.5 px are drawn half their thickness below a level's row, so that they cover the row's grid line. */
constexpr float lineOffset = 0.75f;

/** Transfer-curve input levels: 12 dB down in steps of 0.85 dB, then one far below the floor. */
std::vector<float> makeCurveInputLevels()
{
    std::vector<float> levels;
    for (int i = 0; i < 120; ++i)
        levels.push_back (12.0f - 0.85f * (float) i);
    levels.push_back (-113.0f);
    return levels;
}
} // namespace

OrvixPanel::PlotPanel::PlotPanel (cmn::PluginEditor& owner, int plotFlags)
    : PlotPanel (owner, plotFlags, *DisplaySourceHost::getViewServices (owner).sources)
{
}

OrvixPanel::PlotPanel::PlotPanel (cmn::PluginEditor& owner, int plotFlags, OrvixDisplaySources& sources)
    : cmn::SpectrumPanel (owner),
      transferCurveReader (sources),
      curveInputDb (makeCurveInputLevels())
{
    curveOutputDb.reserve (curveInputDb.size());
    setShownViews (plotFlags);

    // The display source lives as long as the editor, and the reading is atomic: no lock on the OpenGL thread.
    GainReductionReader& gainReduction = sources;
    grTimeline = std::make_unique<cmn::LevelMeterTimeline> ([&gainReduction] { return gainReduction.readGainReductionDb(); });

    auto& comp = getDisplay();
    comp.overlayOn = true;
    comp.showLegend = false;
    {
        const juce::ScopedLock lock (comp.getHookLock());
        comp.setOnPaint ([this] (cmn::SpectrumComp&, juce::Graphics& g, const juce::Rectangle<int>& area) { paintOverlay (g, area); });
        comp.setOnResize ([this] (cmn::SpectrumComp&, const juce::Rectangle<int>& area, const juce::Range<float>& range) {
            grTimeline->setArea (area, range);
            transferCurve.clear();
            curveArea = {};
        });
        comp.setOnGLRender ([this] (cmn::SpectrumComp& c, juce::NanoVGGraphicsContext& context, const juce::Rectangle<int>& area) {
            renderGainReduction (c, context, area);
        });
    }
    comp.setOnCheckForNews ([this] { return (viewMask.load() & gainReductionView) != 0 && grTimeline != nullptr && grTimeline->hasNews(); });

    auto& tree = sources.getParameters();
    for (const auto* id : watchedIds)
    {
        const auto bit = watch.add (tree, id);
        if (juce::String (id) == OrvixParamIds::threshold)
            thresholdBit = bit;
        else if (juce::String (id) == OrvixParamIds::easyPower)
            easyPowerBit = bit;
    }
    catchUpBit = watch.addMark();
    watch.markAll();
    watch.dispatchNow();
}

OrvixPanel::PlotPanel::~PlotPanel()
{
    auto& comp = getDisplay();
    {
        const juce::ScopedLock lock (comp.getHookLock());
        comp.setOnPaint (nullptr);
        comp.setOnResize (nullptr);
    }
    comp.setOnCheckForNews (nullptr);
    comp.setOnGLRender (nullptr); // waits for a call under way on the OpenGL thread

    grTimeline.reset();
}

bool OrvixPanel::PlotPanel::initialise()
{
    auto& comp = getDisplay();
    comp.repaint();
    repaint();
    comp.inputLevelStyle = { juce::Colour (inputColour), juce::Colour (0x403e82a6), 0.75f, comp.inputLevelStyle.fillFlags };
    comp.outputLevelStyle = { juce::Colour (0xbfffcc02), juce::Colour (0x40ffcc02), 0.75f, comp.outputLevelStyle.fillFlags };
    return true;
}

void OrvixPanel::PlotPanel::setShownViews (int mask)
{
    viewMask = mask;
    auto& comp = getDisplay();
    comp.showInputLevel = (mask & inputView) != 0;
    comp.showOutputLevel = (mask & outputView) != 0;
    comp.markNeedsFrame();
}

void OrvixPanel::PlotPanel::applyChanges (cmn::ParameterWatch::Changes changes)
{
    if ((changes & ~cmn::ParameterWatch::bitOf (catchUpBit)) != 0)
    {
        if (cmn::ParameterWatch::contains (changes, thresholdBit))
            threshold = watch.getValue (thresholdBit);
        if (cmn::ParameterWatch::contains (changes, easyPowerBit))
            fullMode = watch.getValue (easyPowerBit) < 0.5f;

        transferCurve.clear();
        getDisplay().repaint();
        repaint();
        catchingUp = true;
    }

    // The curve is the compressor's, which takes a change made off the audio thread only at its next block:
    // a curve read before then would show the old settings until the next change. So until the compressor
    // has taken everything, look again every frame, and read the curve once more if it took anything since.
    if (! catchingUp)
        return;
    std::uint32_t takeCount = 0;
    if (transferCurveReader.isCurveCatchingUp (takeCount))
    {
        watch.mark (catchUpBit);
        return;
    }
    catchingUp = false;
    if (takeCount != curveTakeCount && ! transferCurve.isEmpty())
    {
        transferCurve.clear();
        getDisplay().repaint();
        repaint();
    }
}

juce::String OrvixPanel::PlotPanel::formatThreshold (float thresholdDb)
{
    char digits[32];
    std::snprintf (digits, sizeof (digits), "%g", (double) thresholdDb);
    return (thresholdDb > 0.0f ? "+" : "") + juce::String (digits) + " dB";
}

std::optional<OrvixPanel::PlotPanel::LevelScale> OrvixPanel::PlotPanel::getLevelScale() const
{
    const auto& comp = *display;
    const auto lines = comp.getDbGridLines();
    if (lines.isEmpty())
        return std::nullopt;

    // The display's grid rows and its 0 dB row are in the display's own coordinates, the plot area's top
    // included; every position below is measured from that top once.
    const auto area = comp.getPlotArea();
    const float zeroOffset = comp.getZeroDbY() - (float) area.getY();
    const auto& last = lines.getReference (lines.size() - 1);
    if (std::abs (last.level) < 1.0e-6)
        return std::nullopt;
    const float pxPerDb = (last.y - comp.getZeroDbY()) / (float) (0.0 - last.level);
    return LevelScale { area, zeroOffset, pxPerDb };
}

void OrvixPanel::PlotPanel::paintOverlay (juce::Graphics& g, const juce::Rectangle<int>& area)
{
    if (! fullMode.load())
        return;
    const auto scale = getLevelScale();
    if (! scale.has_value())
        return;

    const auto thresholdDb = threshold.load();
    const auto top = (float) area.getY(), bottom = (float) area.getBottom();

    g.setColour (juce::Colour (thresholdColour));
    const float yT = scale->rowOf (thresholdDb) + lineOffset;
    g.drawDashedLine ({ (float) area.getX(), yT, (float) area.getRight(), yT }, dashLengths, 2, lineThickness);

    if ((viewMask.load() & kneeView) == 0)
        return;

    g.setColour (juce::Colour (kneeGridColour));
    for (const auto& line : getDisplay().getDbGridLines())
        if (juce::roundToInt (line.level) % 2 == 0)
            g.fillRect (juce::Rectangle<float> (scale->columnOf ((float) line.level), top, 1.0f, bottom - top));

    const float xT = scale->columnOf (thresholdDb) + lineOffset;
    g.setColour (juce::Colour (thresholdColour));
    g.drawDashedLine ({ xT, top, xT, bottom }, dashLengths, 2, lineThickness);

    const float xZero = scale->columnOf (0.0f);
    g.setColour (juce::Colour (zeroDbLineColour));
    g.drawDashedLine ({ xZero, top, xZero, bottom }, dashLengths, 2, lineThickness);

    if (transferCurve.isEmpty() || curveArea != area)
        rebuildTransferCurve (area);
    if (! transferCurve.isEmpty())
    {
        g.setColour (juce::Colour (transferCurveColour));
        g.strokePath (transferCurve, juce::PathStrokeType (3.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }

    g.setColour (juce::Colour (thresholdColour));
    g.setFont (juce::Font (14.0f, juce::Font::plain));
    g.drawText (formatThreshold (thresholdDb), juce::Rectangle<float> (xT + 10.0f, bottom - 20.0f, 40.0f, 20.0f),
                juce::Justification::centredTop, true);
}

void OrvixPanel::PlotPanel::rebuildTransferCurve (const juce::Rectangle<int>& area)
{
    transferCurve.clear();
    curveArea = area;

    const auto scale = getLevelScale();
    if (! scale.has_value())
        return;

    transferCurveReader.isCurveCatchingUp (curveTakeCount); // the count before the read: a take under way shows
    transferCurveReader.readTransferCurve (curveInputDb, curveOutputDb);
    if (curveOutputDb.size() != curveInputDb.size())
        return;

    // Louder inputs lie to the left, louder outputs at the top; each level on the same scale as the grid rows.
    for (size_t i = 0; i < curveInputDb.size(); ++i)
    {
        const juce::Point<float> point (scale->columnOf (curveInputDb[i]), scale->rowOf (curveOutputDb[i]));
        if (i == 0)
            transferCurve.startNewSubPath (point);
        else
            transferCurve.lineTo (point);
    }
}

void OrvixPanel::PlotPanel::renderGainReduction (cmn::SpectrumComp& comp, juce::NanoVGGraphicsContext& context,
                                                 const juce::Rectangle<int>& area)
{
    auto* nvg = context.getNVGContext();
    if (nvg == nullptr || area.isEmpty() || grTimeline == nullptr || (viewMask.load() & gainReductionView) == 0)
        return;

    // Reduction shows only from a few pixels under the 0 dB row: a resting curve on the row itself stays hidden.
    const float clipTop = comp.getZeroDbY() + gainReductionGap;
    const cmn::SpectrumComp::CurveStyle style { juce::Colour (gainReductionColour), juce::Colour (0x40f75555), 0.75f,
                                                cmn::SpectrumComp::CurveStyle::fillTowardsZeroDb | cmn::SpectrumComp::CurveStyle::gradientFill };
    comp.drawHistoryGL (nvg, *grTimeline, style,
                        { (float) area.getX(), clipTop, (float) area.getWidth(), juce::jmax (0.0f, (float) area.getBottom() - clipTop) });
}
