#pragma once

#include "ChartTestSupport.h"

#include <eq/views/BandPopupControls.h>
#include <eq/views/CurveMapping.h>
#include <eq/views/OverlayPanel.h>

#include <memory>

namespace orvix::test
{
/** Three used peak bands (100 Hz, 1 kHz, 5 kHz at 0 dB) under an overlay of 800 x 300 with the
    chart's insets, a display range of 30 dB and band 0 selected. */
struct OverlayFixture : ChartFixture
{
    /** The side-chain equaliser's option flags: type, gain, Q, slope. */
    static constexpr std::array<bool, 4> slopeOnly { false, false, false, true };
    static constexpr std::array<bool, 4> typeGainQ { true, true, true, false };

    explicit OverlayFixture (bool withProductOptions = false)
    {
        if (withProductOptions)
            useProductOptions();
        setGlobal ("maximum_db", 2.0f);
        setGlobal ("selected_band_idx", 0.0f);
        const float freqs[] = { 100.0f, 1000.0f, 5000.0f };
        for (int band = 0; band < 3; ++band)
            setPeak (band, freqs[band], 0.0f, 1.0f);
        overlay = std::make_unique<bdx::OverlayPanel> (*controller, style);
        overlay->setInsets (14.0f, 14.0f, 0.0f, 0.0f);
        overlay->setBounds (0, 0, 800, 300);
        settle();
    }

    void useProductOptions()
    {
        controller->bandSettings[0].extraFlags = slopeOnly;
        controller->bandSettings[1].extraFlags = typeGainQ;
        controller->bandSettings[2].extraFlags = slopeOnly;
    }

    bool isSettled() const
    {
        if (overlay->isUpdatePending())
            return false;
        for (std::uint64_t band = 0; band < 3; ++band)
            if (overlay->getHandleLayer (band)->isUpdatePending())
                return false;
        auto* popup = overlay->getPopup();
        if (popup == nullptr)
            return true;
        for (auto* editor : { popup->getFreqEditor(), popup->getGainEditor(), popup->getQEditor() })
            if (editor != nullptr && editor->isUpdatePending())
                return false;
        return ! popup->isUpdatePending();
    }

    void settle()
    {
        pumpUntil ([this] { return isSettled(); });
    }

    float band (int index, const char* suffix) { return EqTestTrees::get (trees.params, makeBandParamId (suffix, (unsigned) index)); }

    /** The curve area of the overlay. */
    juce::Rectangle<float> curveArea() const { return { 0.0f, 14.0f, 800.0f, 272.0f }; }

    juce::Point<float> knobCentre (int index) const
    {
        auto& button = overlay->getHandleLayer ((std::uint64_t) index)->getHandle().button;
        return overlay->getLocalPoint (&button, button.getLocalBounds().toFloat().getCentre());
    }

    juce::MouseEvent event (juce::Component& target, juce::Point<float> position, juce::Point<float> downPosition, bool dragged,
                            juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        time += 20;
        const auto when = juce::Time (time);
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods, juce::MouseInputSource::defaultPressure, 0.0f,
                                 0.0f, 0.0f, 0.0f, &target, &target, when, downPosition, when, 1, dragged);
    }

    /** Draws a lasso on the overlay from one point to another. */
    void lasso (juce::Point<float> from, juce::Point<float> to)
    {
        overlay->mouseDown (event (*overlay, from, from, false));
        overlay->mouseDrag (event (*overlay, to, from, true));
        overlay->mouseUp (event (*overlay, to, from, true));
        pumpFor (30); // the selection tells its listeners asynchronously
        settle();
    }

    /** Presses a band's knob, drags it by offset in steps and releases it. */
    void dragKnob (int index, juce::Point<float> offset)
    {
        auto& layer = *overlay->getHandleLayer ((std::uint64_t) index);
        const auto start = layer.getLocalPoint (overlay.get(), knobCentre (index));
        layer.mouseDown (event (layer, start, start, false));
        for (int step = 1; step <= 4; ++step)
            layer.mouseDrag (event (layer, start + offset * (float) step / 4.0f, start, true));
        layer.mouseUp (event (layer, start + offset, start, true));
        settle();
    }

    void wheel (float deltaY)
    {
        juce::MouseWheelDetails details {};
        details.deltaY = deltaY;
        const juce::Point<float> at { 400.0f, 150.0f };
        overlay->mouseWheelMove (event (*overlay, at, at, false, {}), details);
        settle();
    }

    /** Highlights a band as the hover does, through the parameter. (The overlay's own hover check finds
        no mouse over an overlay that is not on the screen, and writes nothing new then.) */
    void highlight (int index)
    {
        setGlobal ("highlighted_band_idx", (float) index);
        settle();
    }

    juce::int64 time = juce::Time::currentTimeMillis();
    std::unique_ptr<bdx::OverlayPanel> overlay;
};
} // namespace orvix::test
