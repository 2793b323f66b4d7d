#include "ParameterWatch.h"

namespace cmn
{
/** The frame tick every watch of the process shares: one message-thread timer that hands out the
    raised bits. It skips its walk over the watches while nothing was raised since the last tick. */
class ParameterWatch::Ticker : private juce::Timer
{
public:
    Ticker() { startTimerHz (ticksPerSecond); }
    ~Ticker() override { stopTimer(); }

    /** [message thread] The one ticker, made on first use and gone with its last watch. */
    static std::shared_ptr<Ticker> getShared()
    {
        auto ticker = getWeak().lock();
        if (ticker == nullptr)
        {
            ticker = std::make_shared<Ticker>();
            getWeak() = ticker;
        }
        return ticker;
    }

    static std::weak_ptr<Ticker>& getWeak()
    {
        static std::weak_ptr<Ticker> shared;
        return shared;
    }

    /** [message thread] An editor's visibility moves from one count to another. */
    void editorVisibilityChanged (EditorVisibility::State from, EditorVisibility::State to)
    {
        using State = EditorVisibility::State;
        const auto count = [from, to] (State s) { return (to == s ? 1 : 0) - (from == s ? 1 : 0); };
        shownEditors += count (State::shown);
        idleEditors += count (State::idle);
        hiddenEditors += count (State::hidden);
        auto rate = ticksPerSecond;
        if (shownEditors == 0 && idleEditors > 0)
            rate = idleTicksPerSecond;
        else if (shownEditors == 0 && hiddenEditors > 0)
            rate = hiddenTicksPerSecond;
        // Called from the editors' own ticks (or a repaint that wakes one): the two timers then start
        // together and keep coming in the same message.
        if (getTimerInterval() != 1000 / rate)
            startTimerHz (rate);
    }

    int getIntervalMs() const { return getTimerInterval(); }

    void add (ParameterWatch& watch) { watches.add (&watch); }
    void remove (ParameterWatch& watch) { watches.remove (&watch); }

    /** [any thread] */
    void raise() noexcept { anyRaised.store (true, std::memory_order_release); }

private:
    void timerCallback() override
    {
        // A bit raised after this exchange raises the flag again for the next tick, so none is lost.
        if (! anyRaised.exchange (false, std::memory_order_acq_rel))
            return;

        // The list's own iteration copes with watches that a callback adds or deletes.
        watches.call ([] (ParameterWatch& watch) { watch.dispatchNow(); });
    }

    juce::ListenerList<ParameterWatch> watches;
    std::atomic<bool> anyRaised { false };
    int shownEditors = 0, idleEditors = 0, hiddenEditors = 0;
};

ParameterWatch::EditorVisibility::EditorVisibility()
    : ticker (Ticker::getShared())
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
}

ParameterWatch::EditorVisibility::~EditorVisibility()
{
    set (State::offDesktop);
}

void ParameterWatch::EditorVisibility::set (State newState)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    if (newState == state)
        return;
    ticker->editorVisibilityChanged (state, newState);
    state = newState;
}

int ParameterWatch::getTickIntervalMs()
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    const auto ticker = Ticker::getWeak().lock();
    return ticker != nullptr ? ticker->getIntervalMs() : 0;
}

struct ParameterWatch::Entry : public juce::AudioProcessorValueTreeState::Listener,
                               public juce::AudioProcessorParameter::Listener
{
    Entry (ParameterWatch& w, int b, juce::AudioProcessorValueTreeState* t, const juce::String& id, float initial)
        : owner (w), bit (b), tree (t), parameterId (id), value (initial)
    {
    }

    Entry (ParameterWatch& w, int b, juce::RangedAudioParameter& p)
        : owner (w), bit (b), parameter (&p), normalisedFrom (&p), value (p.getValue())
    {
    }

    void parameterChanged (const juce::String&, float newValue) override { changed (newValue); }

    // The host's thread only stores the value as it comes; readers take it into the parameter's units.
    void parameterValueChanged (int, float newNormalisedValue) override { changed (newNormalisedValue); }
    void parameterGestureChanged (int, bool) override {}

    float getValue() const noexcept
    {
        const auto v = value.load (std::memory_order_relaxed);
        return normalisedFrom != nullptr ? normalisedFrom->convertFrom0to1 (v) : v;
    }

    void changed (float newValue)
    {
        value.store (newValue, std::memory_order_relaxed);
        owner.mark (bit);
        if (owner.delivery == OnMessageThread::atOnce && juce::MessageManager::existsAndIsCurrentThread())
            owner.dispatchNow();
    }

    ParameterWatch& owner;
    const int bit;
    juce::AudioProcessorValueTreeState* tree = nullptr;
    const juce::String parameterId;
    juce::RangedAudioParameter* parameter = nullptr;            // while listened to
    juce::RangedAudioParameter* const normalisedFrom = nullptr; // value is normalised, in this one's range
    std::atomic<float> value;
};

ParameterWatch::ParameterWatch (std::function<void (Changes)> callback, OnMessageThread whenOnMessageThread)
    : onChanges (std::move (callback)),
      delivery (whenOnMessageThread),
      ticker (Ticker::getShared())
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    // Never grows afterwards: getValue may read an entry while the message thread adds another.
    entries.reserve ((size_t) maxEntries);
    ticker->add (*this);
}

ParameterWatch::~ParameterWatch()
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    for (size_t bit = 0; bit < entries.size(); ++bit)
        remove ((int) bit);
    ticker->remove (*this);
}

int ParameterWatch::add (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    auto* value = tree.getRawParameterValue (parameterId);
    if (value == nullptr || (int) entries.size() >= maxEntries)
        return -1;

    const auto bit = (int) entries.size();
    entries.push_back (std::make_unique<Entry> (*this, bit, &tree, parameterId, value->load()));
    numEntries.store ((int) entries.size(), std::memory_order_release);
    tree.addParameterListener (parameterId, entries.back().get());
    return bit;
}

int ParameterWatch::add (juce::RangedAudioParameter& parameter)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    if ((int) entries.size() >= maxEntries)
        return -1;

    const auto bit = (int) entries.size();
    entries.push_back (std::make_unique<Entry> (*this, bit, parameter));
    numEntries.store ((int) entries.size(), std::memory_order_release);
    parameter.addListener (entries.back().get());
    return bit;
}

int ParameterWatch::addMark()
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    if ((int) entries.size() >= maxEntries)
        return -1;

    const auto bit = (int) entries.size();
    entries.push_back (std::make_unique<Entry> (*this, bit, nullptr, juce::String(), 0.0f));
    numEntries.store ((int) entries.size(), std::memory_order_release);
    return bit;
}

void ParameterWatch::remove (int bit)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    if (bit < 0 || bit >= (int) entries.size())
        return;

    auto& entry = *entries[(size_t) bit];
    if (entry.tree != nullptr)
        entry.tree->removeParameterListener (entry.parameterId, &entry);
    if (entry.parameter != nullptr)
        entry.parameter->removeListener (&entry);
    entry.tree = nullptr;
    entry.parameter = nullptr;
}

void ParameterWatch::mark (int bit) noexcept
{
    const auto changed = bitOf (bit);
    if (changed == 0)
        return;

    // The watch's bit before the ticker's flag: a tick that sees the flag also sees the bit.
    pending.fetch_or (changed, std::memory_order_acq_rel);
    ticker->raise();
}

void ParameterWatch::markAll() noexcept
{
    const auto count = numEntries.load (std::memory_order_acquire);
    if (count == 0)
        return;

    pending.fetch_or (count == maxEntries ? ~Changes { 0 } : (Changes { 1 } << count) - 1, std::memory_order_acq_rel);
    ticker->raise();
}

float ParameterWatch::getValue (int bit) const noexcept
{
    if (bit < 0 || bit >= numEntries.load (std::memory_order_acquire))
        return 0.0f;
    return entries[(size_t) bit]->getValue();
}

void ParameterWatch::dispatchNow()
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    const auto changes = pending.exchange (0, std::memory_order_acq_rel);
    if (changes != 0 && onChanges != nullptr)
        onChanges (changes);
}
} // namespace cmn
