// cmn::PluginProcessor: parameter dispatch. A change marks its parameter on whatever thread made it; the
// next block puts it into the DSP at its start, and the message thread hands it to the product
// (onParameterChanged) and the active A/B element: at once for a change made there, at the next turn of
// a tick shared by the process's processors for one made on another thread, which posts nothing.
//
// Threads: parameterChanged on any thread (host automation arrives on the audio thread); takePendingParameters
// on the audio thread, or under the dispatch lock while no block runs; handleAsyncUpdate on the message
// thread, which only tries the dispatch lock.

#include "PluginProcessor.h"

#include "CommonParameters.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace cmn
{
void PluginProcessor::applyPendingParameters() noexcept
{
    const juce::SpinLock::ScopedLockType lock (dspDispatchLock);
    takePendingParameters();
}

void PluginProcessor::takePendingParameters() noexcept
{
    if (! anyDspPending.load (std::memory_order_relaxed))
        return;

    // Odd from before the flag is cleared until the changes are in: a reader that finds nothing waiting
    // still sees that they are on their way.
    dspTakeCount.fetch_add (1, std::memory_order_acq_rel);

    // Taken before the entries are looked at: a change flagged meanwhile sets it again for the next block.
    if (anyDspPending.exchange (false, std::memory_order_acq_rel))
    {
        for (int index = 0; index < (int) dispatchEntries.size(); ++index)
        {
            const auto& entry = dispatchEntries[(size_t) index];
            // A plain load first: the exchange is a locked instruction, too dear for every parameter
            // in every block when hardly any has changed.
            if (! entry.smoother->dspPending.load (std::memory_order_relaxed)
                || ! entry.smoother->dspPending.exchange (false, std::memory_order_acq_rel))
                continue;

            const float target = computeTarget (entry);
            entry.smoother->setTarget (target);
            applyParameterToDsp (index, target);
        }
    }

    dspTakeCount.fetch_add (1, std::memory_order_release);
}

float PluginProcessor::computeTarget (const DispatchEntry& entry) const noexcept
{
    const float value = entry.rawValue != nullptr ? entry.rawValue->load (std::memory_order_relaxed) : 0.0f;
    return entry.isLevel ? levelValueToGain (value) : value;
}

void PluginProcessor::applyParameterToDsp (int, float) noexcept
{
}

//==============================================================================
void PluginProcessor::parameterChanged (const juce::String& parameterId, float)
{
    const auto entry = parameterSmoothers.find (parameterId);
    if (entry == parameterSmoothers.end())
        return;

    entry->second.dspPending.store (true, std::memory_order_release);
    anyDspPending.store (true, std::memory_order_release);
    entry->second.pending.store (true, std::memory_order_release);
    // While the processor is built, or once it is going, nothing is posted: finishConstruction posts the
    // marks made until then. Off the message thread (a host automates on its audio thread) the mark is
    // all: posting to the message queue takes its lock and may allocate, and the shared tick takes it.
    if (! juce::MessageManager::existsAndIsCurrentThread())
        liveness->dispatchMarked.store (true, std::memory_order_release);
    else if (liveness->isLive)
        triggerAsyncUpdate();
}

//==============================================================================
class PluginProcessor::DispatchTick : private juce::Timer
{
public:
    static constexpr int ticksPerSecond = 20;

    /** [any thread, never the audio thread] */
    static void add (const std::shared_ptr<Liveness>& life)
    {
        auto& tick = get();
        const juce::ScopedLock lock (tick.listLock);
        if (std::find (tick.lives.begin(), tick.lives.end(), life) == tick.lives.end())
            tick.lives.push_back (life);
        if (! tick.isTimerRunning())
            tick.startTimerHz (ticksPerSecond);
    }

    /** [any thread, never the audio thread] */
    static void remove (const Liveness* life)
    {
        auto& tick = get();
        const juce::ScopedLock lock (tick.listLock);
        tick.lives.erase (std::remove_if (tick.lives.begin(), tick.lives.end(), [life] (const auto& l) { return l.get() == life; }),
                          tick.lives.end());
        if (tick.lives.empty())
            tick.stopTimer(); // nothing ticks while no processor lives
    }

private:
    static DispatchTick& get()
    {
        static DispatchTick tick;
        return tick;
    }

    void timerCallback() override
    {
        {
            const juce::ScopedLock lock (listLock);
            marked.clear();
            for (const auto& life : lives)
                if (life->dispatchMarked.load (std::memory_order_relaxed))
                    marked.push_back (life);
        }
        // Without the list's lock: a processor going on another thread waits only for its own dispatch.
        for (const auto& life : marked)
        {
            if (! life->dispatchMarked.exchange (false, std::memory_order_acq_rel))
                continue;
            const juce::ScopedLock lock (life->lock);
            if (life->isLive)
                life->processor->handleAsyncUpdate();
        }
        marked.clear();
    }

    juce::CriticalSection listLock;
    std::vector<std::shared_ptr<Liveness>> lives, marked;
};

void PluginProcessor::startDispatchTick()
{
    liveness->processor = this;
    DispatchTick::add (liveness);
}

void PluginProcessor::stopDispatchTick()
{
    DispatchTick::remove (liveness.get());
}

void PluginProcessor::handleAsyncUpdate()
{
    const juce::ScopedLock lock (liveness->lock);
    if (! liveness->isLive)
        return;

    // Changes no block took (none runs, or none ran since) reach the DSP here, as a block's start takes
    // them. A block running now holds the lock and takes them at its start or the next one's.
    {
        const juce::SpinLock::ScopedTryLockType dispatchLock (dspDispatchLock);
        if (dispatchLock.isLocked())
            takePendingParameters();
    }

    bool elementChanged = false;
    for (int index = 0; index < (int) dispatchEntries.size(); ++index)
    {
        const auto& entry = dispatchEntries[(size_t) index];
        if (! entry.smoother->pending.exchange (false, std::memory_order_acq_rel))
            continue;

        const auto& id = dispatchIds.getReference (index);
        if (entry.rawValue == nullptr)
            continue;

        const float target = computeTarget (entry);

        if (auto* parameter = params.getParameter (id))
        {
            const juce::ScopedLock abLock (stateLock);
            getActiveABElement().setAttribute (id, (double) parameter->getValue());
            elementChanged = true;
        }

        onParameterChanged (id, target);
    }

    if (elementChanged)
        activeABElementChanges.sendChangeMessage();
}

void PluginProcessor::onParameterChanged (const juce::String&, float)
{
}

float PluginProcessor::getParameterTarget (const juce::String& parameterId, float value) const
{
    return isLevelParameter (parameterId) ? levelValueToGain (value) : value;
}
} // namespace cmn
