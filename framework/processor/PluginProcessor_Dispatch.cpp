// cmn::PluginProcessor: parameter dispatch. A change marks its parameter on whatever thread made it; the
// next block puts it into the DSP at its start, and the message thread hands it to the product
// (onParameterChanged) and the active A/B element.
//
// Threads: parameterChanged on any thread (host automation arrives on the audio thread); takePendingParameters
// on the audio thread, or under the dispatch lock while no block runs; handleAsyncUpdate on the message
// thread, which only tries the dispatch lock.

#include "PluginProcessor.h"

#include "CommonParameters.h"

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

    // Taken before the entries are looked at: a change flagged meanwhile sets it again for the next block.
    if (! anyDspPending.exchange (false, std::memory_order_acq_rel))
        return;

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
    // marks made until then.
    if (liveness->isLive)
        triggerAsyncUpdate();
}

void PluginProcessor::handleAsyncUpdate()
{
    const juce::ScopedLock lock (liveness->lock);
    if (! liveness->isLive)
        return;

    for (int index = 0; index < (int) dispatchEntries.size(); ++index)
    {
        const auto& entry = dispatchEntries[(size_t) index];
        if (! entry.smoother->pending.exchange (false, std::memory_order_acq_rel))
            continue;

        const auto& id = dispatchIds.getReference (index);
        if (entry.rawValue == nullptr)
            continue;

        // No block took the change (none runs, or none ran since): it reaches the DSP here.
        {
            // A block running now holds the lock and takes the change at its start or the next one's.
            const juce::SpinLock::ScopedTryLockType dispatchLock (dspDispatchLock);
            if (dispatchLock.isLocked() && entry.smoother->dspPending.exchange (false, std::memory_order_acq_rel))
            {
                const float target = computeTarget (entry);
                entry.smoother->setTarget (target);
                applyParameterToDsp (index, target);
            }
        }

        const float target = computeTarget (entry);

        if (auto* parameter = params.getParameter (id))
        {
            const juce::ScopedLock abLock (stateLock);
            getActiveABElement().setAttribute (id, (double) parameter->getValue());
        }

        onParameterChanged (id, target);
    }
}

void PluginProcessor::onParameterChanged (const juce::String&, float)
{
}

float PluginProcessor::getParameterTarget (const juce::String& parameterId, float value) const
{
    return isLevelParameter (parameterId) ? levelValueToGain (value) : value;
}
} // namespace cmn
