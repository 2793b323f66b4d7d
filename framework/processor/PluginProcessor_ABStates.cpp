// cmn::PluginProcessor: the A/B states, their switch and copy as undoable actions, and undo and redo.
//
// Threads: the message thread, under stateLock; a clearing of the undo history asked for on another
// thread is posted to the message thread.

#include "PluginProcessor.h"

namespace cmn
{
//==============================================================================
// A/B states and undo.

/** Switches to the other A/B state; undo switches back. */
class PluginProcessor::SwitchABStatesAction : public juce::UndoableAction
{
public:
    explicit SwitchABStatesAction (PluginProcessor& processor)
        : owner (processor)
    {
        const juce::ScopedLock lock (owner.stateLock);
        wasBState = owner.bStateActive;
        activeElement = &owner.getActiveABElement();
        otherCopy = owner.getInactiveABElement();
        owner.storeParameters (currentValues);
    }

    bool perform() override
    {
        {
            const juce::ScopedLock lock (owner.stateLock);
            *activeElement = currentValues;
        }
        owner.loadParameters (otherCopy);
        owner.bStateActive = ! wasBState;
        owner.sendActionMessage (abStateChangedMessage);
        return true;
    }

    bool undo() override
    {
        {
            const juce::ScopedLock lock (owner.stateLock);
            *activeElement = otherCopy;
        }
        owner.loadParameters (currentValues);
        owner.bStateActive = wasBState;
        owner.sendActionMessage (abStateChangedMessage);
        return true;
    }

private:
    PluginProcessor& owner;

public:
    bool wasBState = false;
    juce::XmlElement* activeElement = nullptr;
    juce::XmlElement otherCopy { abStateTag };
    juce::XmlElement currentValues { abStateTag };
};

/** Copies the active A/B state over the other one; undo restores the other one. */
class PluginProcessor::CopyABStatesAction : public juce::UndoableAction
{
public:
    explicit CopyABStatesAction (PluginProcessor& processor)
        : owner (processor)
    {
        const juce::ScopedLock lock (owner.stateLock);
        targetElement = &owner.getInactiveABElement();
        oldCopy = *targetElement;
        owner.storeParameters (owner.getActiveABElement());
        newCopy = owner.getActiveABElement();
    }

    bool perform() override
    {
        const juce::ScopedLock lock (owner.stateLock);
        *targetElement = newCopy;
        return true;
    }

    bool undo() override
    {
        const juce::ScopedLock lock (owner.stateLock);
        *targetElement = oldCopy;
        return true;
    }

private:
    PluginProcessor& owner;

public:
    juce::XmlElement* targetElement = nullptr;
    juce::XmlElement newCopy { abStateTag };
    juce::XmlElement oldCopy { abStateTag };
};

void PluginProcessor::performUndoable (const char* transactionName, juce::UndoableAction* action)
{
    const juce::ScopedLock lock (stateLock);
    undoManager.beginNewTransaction (transactionName);
    undoManager.perform (action);
}

bool PluginProcessor::switchToAState()
{
    performUndoable ("a_state", new SwitchABStatesAction (*this));
    return true;
}

bool PluginProcessor::switchToBState()
{
    performUndoable ("b_state", new SwitchABStatesAction (*this));
    return true;
}

bool PluginProcessor::syncABStates()
{
    performUndoable ("sync_state", new CopyABStatesAction (*this));
    return true;
}

bool PluginProcessor::abStatesEqual() const
{
    const juce::ScopedLock lock (stateLock);
    return abStateA.isEquivalentTo (&abStateB, true);
}

void PluginProcessor::storeActiveABState()
{
    const juce::ScopedLock lock (stateLock);
    storeParameters (getActiveABElement());
}

// The A/B actions read and write the elements that a host's state calls use on their own threads under
// stateLock, so undo and redo hold it too.
void PluginProcessor::undo()
{
    const juce::ScopedLock lock (stateLock);
    undoManager.undo();
}

void PluginProcessor::redo()
{
    const juce::ScopedLock lock (stateLock);
    undoManager.redo();
}

bool PluginProcessor::canUndo() const
{
    const juce::ScopedLock lock (stateLock);
    return undoManager.canUndo();
}

bool PluginProcessor::canRedo() const
{
    const juce::ScopedLock lock (stateLock);
    return undoManager.canRedo();
}

void PluginProcessor::clearUndoHistory()
{
    // The user's edits are recorded on the message thread, inside the parameters' change callbacks, which
    // take no stateLock: another thread leaves the clearing to the message thread.
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        const juce::ScopedLock lock (stateLock);
        undoManager.clearUndoHistory();
        return;
    }

    // While the processor is built on another thread, the clearing waits until it is live.
    if (! liveness->isLive)
    {
        undoClearPending = true;
        return;
    }
    postToMessageThread ([this] { clearUndoHistory(); });
}
} // namespace cmn
