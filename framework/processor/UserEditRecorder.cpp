#include "UserEditRecorder.h"

#include <algorithm>

namespace cmn
{
/** One step of the user's: each parameter's value before the step and its latest value. It is made after
    the values were set, so its first perform changes nothing; a redo sets the latest values again. */
class UserEditRecorder::StepAction : public juce::UndoableAction
{
public:
    struct Change
    {
        juce::AudioProcessorParameter* parameter;
        float before, after;
    };

    /** alsoOnUndoRedo, if given, runs after the values were set back (true) or set again (false). */
    explicit StepAction (std::vector<Change> changesToKeep, std::function<void (bool undone)> alsoOnUndoRedo = {})
        : changes (std::move (changesToKeep)), also (std::move (alsoOnUndoRedo)) {}

    bool perform() override
    {
        // The undo manager performs a new action once and a merged one never; every later perform is a redo.
        if (std::exchange (firstPerform, false))
            return true;
        for (const auto& c : changes)
            c.parameter->setValueNotifyingHost (c.after);
        if (also != nullptr)
            also (false);
        return true;
    }

    bool undo() override
    {
        std::for_each (changes.rbegin(), changes.rend(), [] (const Change& c) { c.parameter->setValueNotifyingHost (c.before); });
        if (also != nullptr)
            also (true);
        return true;
    }

    /** The later changes of the same step join this one: the step keeps one change per parameter. */
    juce::UndoableAction* createCoalescedAction (juce::UndoableAction* nextAction) override
    {
        // A step that undoes more than its values (a preset load) stays as it is.
        auto* next = dynamic_cast<StepAction*> (nextAction);
        if (next == nullptr || also != nullptr || next->also != nullptr)
            return nullptr;

        auto merged = changes;
        for (const auto& later : next->changes)
        {
            auto same = std::find_if (merged.begin(), merged.end(), [&] (const Change& c) { return c.parameter == later.parameter; });
            if (same != merged.end())
                same->after = later.after;
            else
                merged.push_back (later);
        }
        auto* step = new StepAction (std::move (merged));
        step->firstPerform = false;
        return step;
    }

private:
    std::vector<Change> changes;
    std::function<void (bool)> also;
    bool firstPerform = true;
};

//==============================================================================
UserEditRecorder::UserEditRecorder (juce::UndoManager& um, const juce::Array<juce::AudioProcessorParameter*>& parameters)
    : undoManager (um)
{
    for (auto* parameter : parameters)
        watched.push_back ({ parameter, parameter->getValue(), false });
    for (auto& w : watched)
        w.parameter->addListener (this);
}

UserEditRecorder::~UserEditRecorder()
{
    for (auto& w : watched)
        w.parameter->removeListener (this);
    cancelPendingUpdate();
}

UserEditRecorder::Watched* UserEditRecorder::find (int parameterIndex) noexcept
{
    for (auto& w : watched)
        if (w.parameter->getParameterIndex() == parameterIndex)
            return &w;
    return nullptr;
}

bool UserEditRecorder::takesEditsNow() const
{
    // The host's thread returns at the first test; undo and redo set values that are no new edit.
    return juce::MessageManager::existsAndIsCurrentThread() && ! undoManager.isPerformingUndoRedo();
}

void UserEditRecorder::parameterGestureChanged (int parameterIndex, bool gestureIsStarting)
{
    if (! takesEditsNow())
        return;
    auto* w = find (parameterIndex);
    if (w == nullptr || w->inGesture == gestureIsStarting)
        return;

    w->inGesture = gestureIsStarting;
    if (! gestureIsStarting)
    {
        --openGestures;
        return;
    }

    if (openGestures++ == 0 && ! stepBegunInThisCallback)
    {
        undoManager.beginNewTransaction();
        stepBegunInThisCallback = true;
        triggerAsyncUpdate();
    }
    w->valueAtGestureStart = w->parameter->getValue();
}

void UserEditRecorder::parameterValueChanged (int parameterIndex, float)
{
    if (! takesEditsNow())
        return;
    auto* w = find (parameterIndex);
    if (w == nullptr || ! w->inGesture)
        return;

    undoManager.perform (new StepAction ({ { w->parameter, w->valueAtGestureStart, w->parameter->getValue() } }));
}

void UserEditRecorder::handleAsyncUpdate()
{
    stepBegunInThisCallback = false;
}

//==============================================================================
UserEditRecorder::ScopedStep::ScopedStep (UserEditRecorder& r, std::function<void (bool undone)> alsoOnUndoRedo)
    : recorder (r),
      also (std::move (alsoOnUndoRedo))
{
    recorder.undoManager.beginNewTransaction();
    for (const auto& w : recorder.watched)
        before.push_back (w.parameter->getValue());
}

UserEditRecorder::ScopedStep::~ScopedStep()
{
    std::vector<StepAction::Change> changes;
    for (size_t i = 0; i < before.size(); ++i)
    {
        auto* parameter = recorder.watched[i].parameter;
        if (const auto after = parameter->getValue(); after != before[i])
            changes.push_back ({ parameter, before[i], after });
    }
    if (! changes.empty())
        recorder.undoManager.perform (new StepAction (std::move (changes), std::move (also)));
}
} // namespace cmn
