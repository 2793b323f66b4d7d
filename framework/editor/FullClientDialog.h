#pragma once

#include "DismissButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace cmn
{
/** A modal dialog inside its owner (the editor): covers it, dims it, frames the content with a shadowed title
    strip, lets the content be dragged, and closes through the message queue. */
class FullClientDialog : public juce::Component
{
public:
    /** The command that closes a dialog, posted with postCommandMessage. */
    static constexpr int closeCommandId = 0x3e93fe4b;

    struct Options
    {
        float dim = 0.0f;               // above 0 the owner is dimmed
        bool showDismissButton = false; // a cross in the title strip
        bool closable = false;          // with the cross: an outside click or Escape closes too
    };

    /** Shows content (which the dialog then owns) over owner, modal; null when content or owner is null. Only
        the first of stacked dialogs dims the owner. */
    static juce::Component::SafePointer<FullClientDialog> show (juce::Component* owner, const juce::String& title,
                                                                std::unique_ptr<juce::Component> content,
                                                                bool showDismissButton, bool closable, float dim);
    /** The same for a content handed over as a plain pointer (the dialog deletes it). */
    static juce::Component::SafePointer<FullClientDialog> show (juce::Component* owner, const juce::String& title,
                                                                juce::Component* content,
                                                                bool showDismissButton, bool closable, float dim);

    /** Posts the close command to the dialog; false when the component is no dialog. Safe from the dialog's
        own click handlers, and harmless when the dialog is gone by the time the message arrives. */
    static bool closeAsync (juce::Component* dialog);

    /** The nearest dialog around a component (the component itself included), or null. */
    static FullClientDialog* findEnclosingDialog (juce::Component* component);
    /** The topmost dialog showing over the owner (the last visible one among its children), or null. */
    static FullClientDialog* findOpenDialog (const juce::Component& owner);

    FullClientDialog (juce::Component* owner, const juce::String& title, std::unique_ptr<juce::Component> content, Options options);
    ~FullClientDialog() override;

    /** Gives the keyboard focus to the content's first control that takes it, or to the dialog itself when
        the content has none, so that the keys reach the dialog and never the editor behind it. Nothing
        happens while the dialog is not on the screen. [message thread] */
    void takeKeys();

    juce::Component* getContent() const noexcept { return content.get(); }
    DismissButton* getDismissButton() const noexcept { return dismissButton.get(); }
    const Options& getOptions() const noexcept { return options; }
    int getTitleHeight() const noexcept { return titleHeight; }
    /** The frame area including its 20-pixel shadow margin. */
    juce::Rectangle<int> getFrameBounds() const noexcept { return frameBounds; }
    const juce::Path& getFramePath() const noexcept { return framePath; }
    /** Where the title text goes: the title strip up to the dismiss button. */
    juce::Rectangle<int> getTitleTextArea() const;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void childBoundsChanged (juce::Component* child) override;
    void parentSizeChanged() override;
    void handleCommandMessage (int commandId) override;
    bool canModalEventBeSentToComponent (const juce::Component* target) override;
    void inputAttemptWhenModal() override;
    bool keyPressed (const juce::KeyPress& key) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;

    class Callback;

private:
    bool closesOnOutsideInput() const noexcept { return options.showDismissButton && options.closable; }
    void placeContent();
    void keepContentClearOfEdges();
    void updateFrame();

    juce::Component::SafePointer<juce::Component> owner;
    std::unique_ptr<juce::Component> content;
    juce::Rectangle<int> frameBounds;
    juce::Rectangle<int> lastBounds;
    std::unique_ptr<DismissButton> dismissButton;
    Options options;
    int titleHeight;
    juce::Path framePath;
    juce::Image shadowImage;
    bool dragging = false;
    juce::ComponentDragger dragger;
    juce::ComponentBoundsConstrainer constrainer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FullClientDialog)
};

/** Owns a dialog for JUCE's modal component manager, which deletes it once the modal state has ended. */
class FullClientDialog::Callback : public juce::ModalComponentManager::Callback
{
public:
    Callback (juce::Component* owner, const juce::String& title, std::unique_ptr<juce::Component> content, Options options);
    void modalStateFinished (int) override {}

    FullClientDialog dialog;
};
} // namespace cmn
