#pragma once

#include "Padding.h"
#include "ViewStyle.h"

#include <eq/engine/BandixController.h>
#include <framework/editor/ParameterWatch.h>
#include <framework/editor/PublishedSnapshot.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <mutex>

namespace bdx
{
class BandPanel;

/** The summed response of the equaliser: one curve per channel routing that a used, switched-on band
    feeds. The worker thread "sum_calc" is the display's curve worker: 25 times a second, or at the
    next frame tick after a band's frequency, gain or Q changed, it recomputes the response of each
    band whose filter changed (once per change), tells that band's layer, sums the band responses
    into the curves, builds them into a back set of paths, flips the sets and marks the layer for a
    repaint at the next frame tick. Takes no mouse clicks. */
class ResponcesPanel : public juce::Component,
                       public juce::Thread,
                       public Padding<float>
{
public:
    static constexpr int numRoutings = 5;

    using Bands = std::array<BandixProcessor<float>::Band, BandixProcessor<float>::numBands>;
    using BandRoutings = std::array<std::atomic<int>, BandixProcessor<float>::numBands>;

    /** Sums the responses of the controller's bands, each into the curve of its routing, and follows their
        frequency, gain and Q parameters. */
    ResponcesPanel (BandixController<float>& controller, ViewStyle& style);
    ~ResponcesPanel() override;

    /** Display range in dB; 0 stops the worker from computing. Taken up on the worker's next cycle.
        [any thread] */
    void setRangeDb (float newRangeDb);
    float getRangeDb() const noexcept { return rangeDb.load(); }

    /** Hands the worker the curve area of the current size and insets, and wakes it. The display panel
        calls this after changing the insets; resized calls it too. [message thread] */
    void publishCurveArea();

    /** [message thread, before the layer is shown] The worker computes this band's response for the
        band layer and tells it when it is ready; the layer must outlive the worker. */
    void attachBandLayer (int band, BandPanel& layer);

    /** Whether a repaint or a wake-up of the worker waits for the frame tick. [any thread] */
    bool isUpdatePending() const noexcept { return watch.isPending(); }

    /** While paused (nobody sees the editor) the worker computes nothing, neither on its own nor for
        changes; resuming wakes it at once, and it takes up everything that changed meanwhile.
        [message thread] */
    void setPaused (bool shouldPause);

    void resized() override;
    void paint (juce::Graphics& g) override;

    /** Whether a routing has at least one used, switched-on band. [any thread] */
    std::array<bool, numRoutings> getShownRoutings() const noexcept;

private:
    /** The worker's last computed points of one routing: channel 0 x, channel 1 y. */
    struct PointStore
    {
        juce::AudioBuffer<float> points { 2, numDisplayFrequencies };
        bool isClear = true;
    };

    void run() override;
    /** One cycle: returns false when the thread was told to exit part-way. */
    bool computeCurves();
    /** Recomputes the response of each band whose filter changed; true when any did. [worker] */
    bool updateBandResponses();
    /** Sums the responses of the used, switched-on bands of a routing into summed. [worker] */
    void sumBandResponses (int routing);
    juce::Rectangle<float> getPublishedCurveArea() const noexcept { return publishedCurveArea.read(); }

    Bands& bands;
    const BandRoutings& bandRouting;
    ViewStyle& style;
    int framesPerSecond = 25;
    std::atomic<bool> paused { false };
    std::atomic<float> rangeDb { 0.0f };
    std::array<std::array<juce::Path, numRoutings>, 2> pathSets;
    std::atomic<int> frontSet { 0 };
    std::array<PointStore, numRoutings> pointStores;
    std::array<bool, numRoutings> previouslyShown {};
    std::array<float, numDisplayFrequencies> summed {};

    // What the last cycle computed for: a cycle in which none of it changed computes nothing. [worker]
    struct BandState
    {
        bool used = false, off = false;
        int routing = -1;
        bool operator!= (const BandState& other) const noexcept
        {
            return used != other.used || off != other.off || routing != other.routing;
        }
    };
    std::array<BandState, BandixProcessor<float>::numBands> lastBandStates {};
    juce::Rectangle<float> lastArea;
    float lastRangeDb = 0.0f;

    std::array<std::atomic<BandPanel*>, BandixProcessor<float>::numBands> bandLayers {};

    // The worker never reads the component's own size or insets, which the message thread changes:
    // it reads this copy, which the message thread publishes, without a lock.
    cmn::PublishedSnapshot<juce::Rectangle<float>> publishedCurveArea;

    // Held by the flip and by paint while it draws the front set, so the worker cannot flip twice
    // and rebuild the set being drawn.
    std::mutex frontSetMutex;

    // Band changes wake the worker and a flip asks for a repaint, both at the next frame tick.
    cmn::ParameterWatch watch { [this] (cmn::ParameterWatch::Changes changes) { applyChanges (changes); } };
    int repaintBit = -1;
    void applyChanges (cmn::ParameterWatch::Changes changes);

    /** Where paint draws the front set's shown curves. [message thread] */
    juce::Rectangle<int> getPaintedArea();
    juce::Rectangle<int> lastPaintedArea; // what the last flip's repaint asked for [message thread]

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ResponcesPanel)
};
} // namespace bdx
