#pragma once

#include "Padding.h"
#include "ViewStyle.h"

#include <eq/engine/BandixController.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <mutex>

namespace bdx
{
/** The summed response of the equaliser: one curve per channel routing that a used, switched-on band
    feeds. The sums are computed on the worker thread "sum_calc", 25 times a second or at once when a
    band's frequency, gain or Q changes; it builds the curves into a back set of paths, flips the sets
    and asks the message thread to repaint. Takes no mouse clicks. */
class ResponcesPanel : public juce::Component,
                       public juce::Thread,
                       public juce::AudioProcessorValueTreeState::Listener,
                       public Padding<float>
{
public:
    static constexpr int numRoutings = 5;

    ResponcesPanel (BandixController<float>& controller, ViewStyle& style);
    ~ResponcesPanel() override;

    /** Display range in dB; 0 stops the worker from computing. Taken up on the worker's next cycle.
        [any thread] */
    void setRangeDb (float newRangeDb);
    float getRangeDb() const noexcept { return rangeDb.load(); }

    /** Hands the worker the curve area of the current size and insets, and wakes it. The display panel
        calls this after changing the insets; resized calls it too. [message thread] */
    void publishCurveArea();

    /** [any thread] Wakes the worker. */
    void parameterChanged (const juce::String& parameterID, float newValue) override;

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
    juce::Rectangle<float> getPublishedCurveArea();
    juce::StringArray getParameterIds() const;

    BandixController<float>& controller;
    ViewStyle& style;
    int framesPerSecond = 25;
    std::atomic<float> rangeDb { 0.0f };
    std::array<std::array<juce::Path, numRoutings>, 2> pathSets;
    std::atomic<int> frontSet { 0 };
    std::array<PointStore, numRoutings> pointStores;
    std::array<bool, numRoutings> previouslyShown {};

    // The worker never reads the component's own size or insets, which the message thread changes:
    // it reads this copy, published by the message thread under its lock.
    std::mutex curveAreaMutex;
    juce::Rectangle<float> publishedCurveArea;

    // Held by the flip and by paint while it draws the front set, so the worker cannot flip twice
    // and rebuild the set being drawn.
    std::mutex frontSetMutex;

    // Made on the message thread; the worker only copies it into its repaint calls.
    juce::Component::SafePointer<juce::Component> safeThis;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ResponcesPanel)
};
} // namespace bdx
