#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace cmn
{
/** What a view needs to follow a set of parameters without burdening the thread that changes them.

    A parameter callback, on whatever thread the host or another view changes the parameter, only
    stores the new value and raises the parameter's bit: no lock, no allocation, nothing posted to the
    message queue. One shared frame tick on the message thread (about 60 times a second) hands each
    watch the bits raised since its last turn, in one call, so that a view refreshes at most once a
    frame however fast its parameters move. Other threads (a worker whose result is ready) raise bits
    of their own with mark().

    Entries are added on the message thread; the watch stops listening when it is destroyed, so it must
    be declared after anything its callback touches. */
class ParameterWatch
{
    class Ticker;

public:
    using Changes = std::uint64_t;
    static constexpr int maxEntries = 64;

    /** When a change made on the message thread itself reaches the callback: at the next tick with the
        rest (a view that redraws once a frame), or at once, before the change returns (a control that
        shows a value, as JUCE's attachments do; changes from other threads still wait for the tick). */
    enum class OnMessageThread
    {
        atTheTick,
        atOnce
    };

    /** onChanges runs on the message thread with the bits raised since its last call. */
    explicit ParameterWatch (std::function<void (Changes)> onChanges, OnMessageThread delivery = OnMessageThread::atTheTick);
    ~ParameterWatch();

    /** [message thread] Listens to a parameter of a tree; returns its bit, or -1 when the tree has no
        such parameter (nothing is listened to then). */
    int add (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId);
    /** [message thread] Listens to a parameter itself, which must outlive the watch; its values are
        reported in its own units, as a tree reports them. Returns its bit, or -1 when the watch is full. */
    int add (juce::RangedAudioParameter& parameter);
    /** [message thread] Reserves a bit that only mark() raises. */
    int addMark();
    /** [message thread] Stops listening to the parameter of a bit (the bit stays reserved and quiet).
        Returns at once when the parameter's callback is not running on another thread. */
    void remove (int bit);

    /** [any thread] Raises a bit; lock-free and allocation-free. */
    void mark (int bit) noexcept;
    /** [any thread] Raises every bit the watch has. */
    void markAll() noexcept;

    /** [any thread] The last value reported for a parameter's bit (its value when it was added). */
    float getValue (int bit) const noexcept;

    /** Whether a raised bit waits for the next tick. [any thread] */
    bool isPending() const noexcept { return pending.load() != 0; }

    /** [message thread] Runs the callback now with whatever is raised, if anything. */
    void dispatchNow();

    static constexpr Changes bitOf (int bit) noexcept { return bit >= 0 && bit < maxEntries ? Changes { 1 } << bit : 0; }
    static constexpr bool contains (Changes changes, int bit) noexcept { return (changes & bitOf (bit)) != 0; }

    /** Frames per second of the shared tick. */
    static constexpr int ticksPerSecond = 60;
    /** Its rate while no editor shows anything new (audio stopped, nobody touching it). */
    static constexpr int idleTicksPerSecond = 20;
    /** Its rate while every editor on the desktop is hidden. */
    static constexpr int hiddenTicksPerSecond = 10;

    /** An editor's word to the shared tick whether it shows. While every editor on the desktop is hidden (a
        host hides plug-in windows rather than closing them) the tick comes only hiddenTicksPerSecond times a
        second, while none of the showing ones has had anything new to draw for a while only
        idleTicksPerSecond times, and at its full rate again as soon as one shows something new. Editors off
        the desktop say nothing. [message thread] */
    class EditorVisibility
    {
    public:
        enum class State
        {
            offDesktop,
            shown,
            idle, // shown, with nothing new to draw for a while
            hidden
        };

        EditorVisibility();
        ~EditorVisibility();
        void set (State newState);

    private:
        std::shared_ptr<Ticker> ticker;
        State state = State::offDesktop;

        JUCE_DECLARE_NON_COPYABLE (EditorVisibility)
    };

    /** [message thread] The shared tick's current interval, 0 when no watch or editor uses it. */
    static int getTickIntervalMs();

private:
    struct Entry;

    std::function<void (Changes)> onChanges;
    const OnMessageThread delivery;
    std::vector<std::unique_ptr<Entry>> entries;
    std::atomic<int> numEntries { 0 }; // the entries other threads may read
    std::atomic<Changes> pending { 0 };
    std::shared_ptr<Ticker> ticker;

    static_assert (std::atomic<Changes>::is_always_lock_free);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterWatch)
};
} // namespace cmn
