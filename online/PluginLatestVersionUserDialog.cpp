/*
 * Builds and lays out the update announcement and carries out the user's answer. The dialog can
 * live in two places: in the modal window made by show(), or inside another component, and
 * buttonClicked finds out which by looking for a parent dialog window. Everything needed later is
 * copied in the constructor, so the checker is not used after that.
 */
#include "PluginLatestVersionUserDialog.h"

#include "PluginLatestVersionChecker.h"
#include "UpdateIcon.h"
#include "UpdateTexts.h"
#include "VersionIsAppOfDateDialog.h"
#include "WebPageOpener.h"

namespace cmn
{
PluginLatestVersionUserDialog::PluginLatestVersionUserDialog (const PluginLatestVersionChecker& checker, const PluginVersion& latest,
                                                              const juce::String& productTitle, const juce::String& releaseNotes,
                                                              const DialogAppearance& look)
    : downloadUrl (checker.getDownloadUrl()),
      latestVersion (latest),
      appearance (look)
{
    contentLabel.setText (updateTexts::withProductTitle (updateTexts::newVersionQuestion, productTitle), juce::dontSendNotification);
    contentLabel.setFont (juce::Font (15.0f, juce::Font::plain));
    contentLabel.setJustificationType (juce::Justification::topLeft);
    contentLabel.setEditable (false, false, false);
    addAndMakeVisible (contentLabel);

    okButton.setButtonText ("OK");
    cancelButton.setButtonText ("Cancel");
    for (auto* button : { &okButton, &cancelButton })
    {
        addAndMakeVisible (*button);
        button->addListener (this);
    }

    changeLogLabel.setText (updateTexts::releaseNotesHeading, juce::dontSendNotification);
    changeLogLabel.setFont (juce::Font (15.0f, juce::Font::plain));
    changeLogLabel.setJustificationType (juce::Justification::topLeft);
    changeLogLabel.setEditable (false, false, false);
    addAndMakeVisible (changeLogLabel);

    changeLog.setMultiLine (true);
    changeLog.setReturnKeyStartsNewLine (true);
    changeLog.setReadOnly (true);
    changeLog.setScrollbarsShown (true);
    changeLog.setCaretVisible (false);
    changeLog.setPopupMenuEnabled (false);
    // The false suppresses the change notification; the notes are only displayed.
    changeLog.setText (releaseNotes, false);
    addAndMakeVisible (changeLog);

    // May be null when the icon cannot be loaded; paint() then leaves its place empty.
    icon = createUpdateIconDrawable (1.0f);

    // Setting the size triggers resized(), which places the children made above.
    setSize (518, 269);
}

PluginLatestVersionUserDialog::~PluginLatestVersionUserDialog()
{
    okButton.removeListener (this);
    cancelButton.removeListener (this);
}

juce::DialogWindow* PluginLatestVersionUserDialog::show (const PluginLatestVersionChecker& checker, const PluginVersion& latest,
                                                         const juce::String& productTitle, const juce::String& releaseNotes,
                                                         const DialogAppearance& look)
{
    juce::DialogWindow::LaunchOptions options;
    // The window takes ownership of the dialog, so the caller must not delete it.
    options.content.setOwned (new PluginLatestVersionUserDialog (checker, latest, productTitle, releaseNotes, look));
    options.dialogTitle = updateTexts::withProductTitle (updateTexts::newVersionTitle, productTitle);
    options.dialogBackgroundColour = look.backgroundColour;
    options.componentToCentreAround = nullptr;
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = false;
    options.useBottomRightCornerResizer = false;
    return options.launchAsync();
}

void PluginLatestVersionUserDialog::resized()
{
    // The texts have fixed places that fit the 518 by 269 size; the label starts at 88, just right
    // of the icon, which covers 20 to 84.
    contentLabel.setBounds (88, 40, 397, 51);
    changeLogLabel.setBounds (22, 92, 341, 24);
    changeLog.setBounds (24, 112, 476, 102);
    // The buttons are placed from the bottom right corner: at 518 by 269, Cancel spans 424 to 494
    // and OK 340 to 410, both with their top at 232.
    cancelButton.setBounds (getWidth() - 94, getHeight() - 37, 70, 28);
    okButton.setBounds (getWidth() - 178, getHeight() - 37, 70, 28);
}

void PluginLatestVersionUserDialog::paint (juce::Graphics& g)
{
    g.fillAll (appearance.backgroundColour);
    if (icon != nullptr)
        icon->drawWithin (g, { 20.0f, 17.0f, 64.0f, 64.0f }, juce::RectanglePlacement::stretchToFit, 1.0f);
}

void PluginLatestVersionUserDialog::buttonClicked (juce::Button* button)
{
    const bool accepted = button == &okButton;
    if (! accepted && button != &cancelButton)
        return;

    if (auto* window = findParentComponentOfClass<juce::DialogWindow>())
    {
        // Ending the modal state does not delete the window at once but in a later message, so
        // this dialog and its address can still be used below.
        window->exitModalState (accepted ? 1 : 0);
    }
    else
    {
        // Inside an overlay: closing deletes this dialog, so leave the click handler first.
        juce::MessageManager::callAsync ([safeThis = juce::Component::SafePointer<PluginLatestVersionUserDialog> (this)] {
            // The dialog may have been deleted between the click and this message; the safe
            // pointer is null in that case.
            if (safeThis == nullptr)
                return;
            // The callback takes precedence; the command is posted to the parent only when no
            // callback is set, and nothing happens when there is no parent either.
            if (safeThis->onCloseRequested)
                safeThis->onCloseRequested();
            else if (auto* holder = safeThis->getParentComponent())
                holder->postCommandMessage (VersionIsAppOfDateDialog::closeCommandId);
        });
    }

    // Reached in both cases, after the closing has been set in motion, and only for OK.
    if (accepted)
        openWebPageInBrowser (downloadUrl);
}
} // namespace cmn
