#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <vector>

namespace cmn
{
/** Records the user's edits of a set of parameters as undo steps, and nothing else.

    A change is the user's when it is made on the message thread inside a change gesture on its parameter,
    as every control makes it, or inside a ScopedStep. The host's automation comes without a gesture, mostly
    on the audio thread, and is left out: a parameter tree that records every value it takes grows its open
    transaction without limit while the host plays, wipes the redo history, and makes an undo take back the
    automation together with the user's last edit.

    A gesture that opens while no other is open begins a new step, unless a step began earlier in the same
    message callback: a control that sets several parameters one after the other (a band's settings, a group
    of bands) makes one step, and so does a drag, whatever else its gesture moves. A step holds one action
    that keeps each parameter's value from before the step and its latest value.

    Message thread, apart from the parameters' change callbacks, which return at once on any other thread. */
class UserEditRecorder : private juce::AudioProcessorParameter::Listener,
                         private juce::AsyncUpdater
{
public:
    UserEditRecorder (juce::UndoManager& undoManager, const juce::Array<juce::AudioProcessorParameter*>& parameters);
    ~UserEditRecorder() override;

    /** Makes the changes of its lifetime one new undo step, gesture or not (a preset being loaded). When
        they change anything, alsoOnUndoRedo runs after each undo of the step (true) and each redo (false),
        for what the step changed besides the parameters. */
    class ScopedStep
    {
    public:
        explicit ScopedStep (UserEditRecorder& recorder, std::function<void (bool undone)> alsoOnUndoRedo = {});
        ~ScopedStep();

    private:
        UserEditRecorder& recorder;
        std::function<void (bool)> also;
        std::vector<float> before;

        JUCE_DECLARE_NON_COPYABLE (ScopedStep)
    };

private:
    class StepAction;

    struct Watched
    {
        juce::AudioProcessorParameter* parameter = nullptr;
        float valueAtGestureStart = 0.0f;
        bool inGesture = false;
    };

    void parameterValueChanged (int parameterIndex, float) override;
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;
    void handleAsyncUpdate() override;

    /** The entry of the parameter with that index, or null for one that is not watched. */
    Watched* find (int parameterIndex) noexcept;
    bool takesEditsNow() const;

    juce::UndoManager& undoManager;
    std::vector<Watched> watched;
    int openGestures = 0;
    bool stepBegunInThisCallback = false;

    JUCE_DECLARE_NON_COPYABLE (UserEditRecorder)
};
} // namespace cmn
