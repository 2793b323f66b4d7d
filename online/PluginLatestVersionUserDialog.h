#pragma once

#include "DialogAppearance.h"
#include "PluginVersion.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace cmn
{
class PluginLatestVersionChecker;

/** Announces a newer version with its release notes; "OK" opens its download page in the web
    browser. Shown in a modal window of its own that may outlive the editor and its checker, so
    the download address is copied when the dialog is made. */
class PluginLatestVersionUserDialog : public juce::Component,
                                      private juce::Button::Listener
{
public:
    /** Sized 518 by 269. */
    PluginLatestVersionUserDialog (const PluginLatestVersionChecker& checker, const PluginVersion& latestVersion,
                                   const juce::String& productTitle, const juce::String& releaseNotes,
                                   const DialogAppearance& appearance = {});
    ~PluginLatestVersionUserDialog() override;

    /** [message thread] Opens the dialog in a modal window centred on the screen and returns at
        once; the window deletes itself and the dialog when it is answered or closed. */
    static juce::DialogWindow* show (const PluginLatestVersionChecker& checker, const PluginVersion& latestVersion,
                                     const juce::String& productTitle, const juce::String& releaseNotes,
                                     const DialogAppearance& appearance = {});

    /** Used only when the dialog is not inside a dialog window (for example in an overlay of the
        editor): called one message-loop turn after "OK" or "Cancel". When not set, the overlay
        close command is posted to the component holding the dialog. */
    std::function<void()> onCloseRequested;

    const juce::String& getDownloadUrl() const noexcept { return downloadUrl; }
    const PluginVersion& getLatestVersion() const noexcept { return latestVersion; }
    juce::Button& getOkButton() noexcept { return okButton; }
    juce::Button& getCancelButton() noexcept { return cancelButton; }
    const juce::TextEditor& getChangeLog() const noexcept { return changeLog; }
    bool hasIcon() const noexcept { return icon != nullptr; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void buttonClicked (juce::Button* button) override;

    const juce::String downloadUrl;
    const PluginVersion latestVersion;
    juce::Label contentLabel { "Content Label" };
    juce::Label changeLogLabel { "Change Log Label" };
    juce::TextButton okButton { "OK Button" };
    juce::TextButton cancelButton { "Cancel Button" };
    juce::TextEditor changeLog { "Change Log" };
    std::unique_ptr<juce::Drawable> icon;
    DialogAppearance appearance;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginLatestVersionUserDialog)
};
} // namespace cmn
