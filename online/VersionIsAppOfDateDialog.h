#pragma once

#include "DialogAppearance.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace cmn
{
/** The short message of the update check (up to date, failed, no internet) with an "Ok" button:
    the content of the editor's modal overlay titled "Latest Version Checker". */
class VersionIsAppOfDateDialog : public juce::Component
{
public:
    /** The command that closes the modal overlay holding this content. */
    static constexpr int closeCommandId = 0x3e93fe4b;

    /** Sized 500 by 200. */
    VersionIsAppOfDateDialog (juce::Component* parent, const juce::String& message, const DialogAppearance& appearance = {});

    /** Called one message-loop turn after "Ok" was pressed (the click has finished by then). When
        not set, the close command is posted to the component holding this content. */
    std::function<void()> onCloseRequested;

    const juce::String& getMessage() const noexcept { return message; }
    juce::Component* getDialogParent() const noexcept { return parent.getComponent(); }
    juce::TextButton& getOkButton() noexcept { return okButton; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void requestClose();

    juce::Component::SafePointer<juce::Component> parent;
    juce::String message;
    juce::TextButton okButton { "Ok" };
    DialogAppearance appearance;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VersionIsAppOfDateDialog)
};
} // namespace cmn
