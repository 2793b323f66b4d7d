#include "BandixPanel.h"

#include <eq/engine/EqParameters.h>

namespace bdx
{
BandixPanel::BandixPanel (juce::Render3DManager* manager, BandixController<float>& c, ViewStyle& s)
    : controller (c),
      style (s)
{
    renderManager = manager;

    // The panel covers its whole area: its background, and the GPU drawing where the (opaque, unpainted)
    // analyser layer leaves a hole. Opaque, so that no parent paints over that hole either.
    setOpaque (true);

    const juce::StringArray labels { "20", "50", "100", "200", "500", "1k", "2k", "5k", "10k", "20k" };
    const juce::Array<float> levelFractions { 0.0f, 1.0f / 6.0f, 2.0f / 6.0f, 3.0f / 6.0f, 4.0f / 6.0f, 5.0f / 6.0f, 1.0f };

    // The analyser layer is drawn only on the GPU: without a render manager there is none.
    if (renderManager != nullptr)
        analyserLayer = std::make_unique<FftAnalyzerPanel> (controller, style);
    freqScaleLayer = std::make_unique<FreqScalePanel> (controller, style, labels);
    gridLayer = std::make_unique<GridPanel> (controller, style, levelFractions, labels);
    summedLayer = std::make_unique<ResponcesPanel> (controller, style);
    overlay = std::make_unique<OverlayPanel> (controller, style);

    if (analyserLayer != nullptr)
    {
        analyserLayer->setLevelRange (analyserTopDb, analyserBottomDb);
        addAndMakeVisible (*analyserLayer);
    }
    addAndMakeVisible (*freqScaleLayer);
    addAndMakeVisible (*gridLayer);

    // Added as they are: a band layer shows itself while its band is used.
    for (size_t band = 0; band < bandLayers.size(); ++band)
    {
        bandLayers[band] = std::make_unique<BandPanel> ((std::uint64_t) band, controller, style);
        summedLayer->attachBandLayer ((int) band, *bandLayers[band]);
        addChildComponent (*bandLayers[band]);
    }

    addAndMakeVisible (*summedLayer);
    addAndMakeVisible (*overlay);

    maximumDbBit = watch.add (controller.processor->otherStateTree, globalParamIds::maximumDb);
    if (maximumDbBit >= 0)
        applyMaximumDb (watch.getValue (maximumDbBit));

    if (renderManager != nullptr)
        renderManager->addComponent (this);
}

BandixPanel::~BandixPanel()
{
    if (renderManager != nullptr)
        renderManager->removeComponent (this);

    overlay.reset();
    summedLayer.reset();
    gridLayer.reset();
    freqScaleLayer.reset();
    analyserLayer.reset();
    for (auto& layer : bandLayers)
        layer.reset();
}

void BandixPanel::paint (juce::Graphics& g)
{
    wholeChartWanted = true; // a new colour scheme shows in the GPU layer too
    markNeedsFrame();
    g.fillAll (style.getColourScheme().getBackgroundColour());
}

int BandixPanel::getScaleHeight (int panelHeight, float fontHeight) noexcept
{
    return juce::jmin (panelHeight, (int) (1.5f * fontHeight + 0.5f));
}

void BandixPanel::resized()
{
    const auto fh = style.fontHeight.load();
    setInsets (fh, fh, 0.0f, 0.0f);

    const auto w = getWidth();
    const auto h = getHeight();
    const auto scaleHeight = getScaleHeight (h, fh);

    freqScaleLayer->copyInsetsFrom (*this);
    freqScaleLayer->setBounds (0, h - scaleHeight, w, scaleHeight);

    const juce::Rectangle<int> chartBounds (0, 0, w, h - scaleHeight);
    if (analyserLayer != nullptr)
    {
        analyserLayer->copyInsetsFrom (*this);
        analyserLayer->setBounds (chartBounds);
        analyserLayer->publishGeometry();
    }

    gridLayer->copyInsetsFrom (*this);
    gridLayer->setBounds (chartBounds);

    // Insets may change without a change of size: band curves are rebuilt and the summing worker is
    // given the new curve area either way.
    for (auto& layer : bandLayers)
    {
        layer->copyInsetsFrom (*this);
        layer->setBounds (chartBounds);
        layer->invalidateCurves();
    }

    summedLayer->copyInsetsFrom (*this);
    summedLayer->setBounds (chartBounds);
    summedLayer->publishCurveArea();

    overlay->copyInsetsFrom (*this);
    overlay->setBounds (chartBounds);
    wholeChartWanted = true; // new insets reach the analyser layer without a new size
    markNeedsFrame();
}

void BandixPanel::checkForNews()
{
    if (analyserLayer != nullptr && analyserLayer->hasNews())
        markNeedsFrame();
}

void BandixPanel::showingChanged (bool isShowing)
{
    // Nothing is computed for a picture nobody sees; each takes up where it was when it shows again.
    if (analyserLayer != nullptr)
        analyserLayer->setPaused (! isShowing);
    summedLayer->setPaused (! isShowing);
    overlay->setPaused (! isShowing);
}

void BandixPanel::glRender()
{
    auto* graphics = renderManager != nullptr ? renderManager->getGraphicsContext() : nullptr;
    if (graphics == nullptr || analyserLayer == nullptr)
        return;

    analyserLayer->drawSpectra (graphics->getNVGContext(), &areaFill);
    analyserLayer->drawConflicts (graphics->getNVGContext());
}

juce::Rectangle<float> BandixPanel::getGLChangedArea()
{
    if (analyserLayer == nullptr || wholeChartWanted.exchange (false))
        return getGLBounds().withZeroOrigin();
    return analyserLayer->takeNewsForDrawing(); // the layer lies at the panel's origin
}

juce::Rectangle<float> BandixPanel::getOpaqueGLArea() const
{
    return analyserLayer != nullptr ? analyserLayer->getOpaqueArea() : juce::Rectangle<float>();
}

void BandixPanel::applyMaximumDb (float choice)
{
    const auto index = juce::jlimit (0, (int) maximumDbValues.size() - 1, juce::roundToInt (choice));
    const auto rangeDb = maximumDbValues[(size_t) index];

    gridLayer->setRangeDb (rangeDb);
    summedLayer->setRangeDb (rangeDb);
    for (auto& layer : bandLayers)
        layer->setRangeDb (rangeDb);
}
} // namespace bdx
