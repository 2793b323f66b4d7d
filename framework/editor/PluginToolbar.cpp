/*
 * Builds the row of command buttons around a centred preset combo and keeps their enabled and lit
 * states in step with the processor. Clicks go out to the processor, the preset manager or the
 * editor, some at once and some through defer, which waits for the message loop. News comes back
 * as change messages from the undo manager, the A/B state broadcaster and the combo's broadcaster,
 * and one enabling pass in changeListenerCallback answers them all. The layout reads most buttons
 * without a null test, so they must exist before resized first runs.
 */
#include "PluginToolbar.h"

#include "ImageHelpers.h"
#include "InputMuteHost.h"
#include "PluginEditor.h"
#include "PluginPresetCombo.h"

#include <online/OpenerTexts.h>
#include <online/WebPageOpener.h>

namespace cmn
{
namespace
{
enum IconId
{
    mainMenuIcon = 64020,
    undoIcon = 64030,
    redoIcon = 64027,
    savePresetIcon = 64028,
    savePresetAsIcon = 64029,
    stateAIcon = 64014,
    stateBIcon = 64015,
    syncIcon = 64016,
    previousPresetIcon = 64022,
    nextPresetIcon = 64023,
    deletePresetIcon = 64017,
    inputMutedIcon = 64019,
    onlineHelpIcon = 64026,
};

constexpr int menuEdgeIndent = 7;
constexpr int presetButtonWidth = 30;

// Searches from the given component itself up through its parents and returns the nearest host. A
// null start, or a chain without a host, gives null, and callers must expect that.
InputMuteHost* findInputMuteHost (juce::Component* start)
{
    for (auto* c = start; c != nullptr; c = c->getParentComponent())
        if (auto* host = dynamic_cast<InputMuteHost*> (c))
            return host;
    return nullptr;
}
} // namespace

//==============================================================================
void PluginToolbar::InputMutedButtonLF::drawDrawableButton (juce::Graphics& g, juce::DrawableButton& button, bool isHighlighted, bool isDown)
{
    // Draws just the red plate; the button's icon is a child component and is painted on top of
    // it. Pressed is tested before highlighted because a pressed button is normally under the
    // mouse too.
    auto plate = juce::Colour (0xffff0000);
    if (isDown)
        plate = plate.darker (0.4f);
    else if (isHighlighted)
        plate = plate.brighter (0.4f);

    const auto bounds = button.getLocalBounds().toFloat();
    juce::Path path;
    // Corner radii are an eighth of each side, so the rounding scales with the button.
    path.addRoundedRectangle (bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight(),
                              bounds.getWidth() / 8.0f, bounds.getHeight() / 8.0f, true, true, true, true);
    g.setColour (plate);
    g.fillPath (path);
}

//==============================================================================
PluginToolbar::PluginToolbar (PluginEditor& editorToUse)
    : editor (editorToUse)
{
    setOpaque (true);
    auto& processor = editor.getProcessor();

    auto makeButton = [this] (std::unique_ptr<juce::DrawableButton>& button, int icon, const juce::String& tooltip,
                              std::function<void()> onClick, bool visible = true) {
        button = createIconButton (icon, 1.0f);
        // A clicked command keeps no keyboard focus: Return (a host's play key) would run it again.
        button->setWantsKeyboardFocus (false);
        button->setTooltip (tooltip);
        button->onClick = std::move (onClick);
        if (visible)
            addAndMakeVisible (*button);
        else
            addChildComponent (*button);
    };

    makeButton (menuButton, mainMenuIcon, {}, [this] { editor.getMainMenuPanel().showOrHide (true); });
    makeButton (undoButton, undoIcon, "Undo", [&processor] { processor.undo(); });
    makeButton (redoButton, redoIcon, "Redo", [&processor] { processor.redo(); });
    // Saving is deferred, so it starts after the click handler has returned. The manager is looked
    // up when the action runs, not when the click happens, and may be null.
    makeButton (savePresetButton, savePresetIcon, "Save preset", [this] {
        defer ([] (PluginToolbar& t) {
            if (auto* manager = t.editor.getPresetManager())
                manager->savePresetReportingFailure();
        });
    });
    makeButton (savePresetAsButton, savePresetAsIcon, "Save preset as", [this] {
        defer ([] (PluginToolbar& t) {
            if (auto* manager = t.editor.getPresetManager())
                manager->savePresetAs();
        });
    });
    // The equality test repeats the one that enables the button, because the enabling pass runs on
    // change messages and may lag behind the states.
    makeButton (syncButton, syncIcon, "Sync settings between two plug-in states", [&processor] {
        if (! processor.abStatesEqual())
            processor.syncABStates();
    });
    // The toggle state shows which state is active, so a click on the lit button does nothing.
    makeButton (stateAButton, stateAIcon, "Switch between two plug-in states", [this, &processor] {
        if (! stateAButton->getToggleState())
            processor.switchToAState();
    });
    makeButton (stateBButton, stateBIcon, "Switch between two plug-in states", [this, &processor] {
        if (! stateBButton->getToggleState())
            processor.switchToBState();
    });
    makeButton (prevPresetButton, previousPresetIcon, "Previous preset", [this] { stepPreset (-1); });
    makeButton (nextPresetButton, nextPresetIcon, "Next preset", [this] { stepPreset (1); });
    makeButton (deletePresetButton, deletePresetIcon, "Delete preset", [this] {
        defer ([] (PluginToolbar& t) { t.editor.deleteCurrentPreset(); });
    });

    const auto white = juce::Colour (0xffffffff);
    // This button bypasses makeButton because it takes explicit colours, and it starts hidden
    // until setInputMutedIndicatorVisible shows it.
    inputMutedButton = createDrawableButton (inputMutedIcon, white, white, white, white, white);
    inputMutedButton->setTooltip ("Audio input is muted to avoid feedback loop...");
    inputMutedButton->setWantsKeyboardFocus (false);
    inputMutedButton->onClick = [this] {
        defer ([] (PluginToolbar& t) {
            if (auto* host = findInputMuteHost (t.getParentComponent()))
                host->showAudioSettings();
        });
    };
    addChildComponent (*inputMutedButton);

    makeButton (helpButton, onlineHelpIcon, "Online help", [this] {
        defer ([] (PluginToolbar& t) {
            const auto address = t.editor.getProcessor().getManualUrl();
            // If the browser cannot be opened, the user gets a message instead. It quotes the
            // address only when isSafeWebAddress accepts it, and otherwise says "(none)".
            if (! openWebPageInBrowser (address))
                t.editor.showMessage (openerTexts::onlineHelpTitle,
                                      openerTexts::onlineHelpNotShown + (isSafeWebAddress (address) ? address : juce::String ("(none)")));
        });
    });

    inputMutedLookAndFeel = std::make_unique<InputMutedButtonLF>();
    inputMutedButton->setLookAndFeel (inputMutedLookAndFeel.get());

    auto combo = std::make_unique<PluginPresetCombo> (editor);
    // The broadcaster pointer has to be taken before the move empties the combo pointer. The call
    // below also runs resized, so it must come after every button has been made.
    auto* comboChanges = combo.get();
    setPresetCombo (std::move (combo), comboChanges);

    // The A/B buttons are lit only by the enabling pass, never by their own clicks.
    stateAButton->setClickingTogglesState (false);
    stateBButton->setClickingTogglesState (false);

    // Both registrations are undone in the destructor, as the processor's broadcasters would
    // otherwise keep a pointer to a deleted toolbar.
    processor.undoManager.addChangeListener (this);
    processor.activeABElementChanges.addChangeListener (this);
}

PluginToolbar::~PluginToolbar()
{
    // Listening stops before anything is destroyed, and the combo's broadcaster is released while
    // the combo still exists.
    editor.getProcessor().undoManager.removeChangeListener (this);
    editor.getProcessor().activeABElementChanges.removeChangeListener (this);
    // The button must let go of its look and feel before that object is deleted.
    inputMutedButton->setLookAndFeel (nullptr);
    if (presetComboChanges != nullptr)
        presetComboChanges->removeChangeListener (this);

    helpButton = nullptr;
    inputMutedButton = nullptr;
    inputMutedLookAndFeel = nullptr;
    for (auto* button : { &deletePresetButton, &nextPresetButton, &prevPresetButton, &stateBButton, &stateAButton,
                          &syncButton, &savePresetAsButton, &savePresetButton, &redoButton, &undoButton, &menuButton })
        button->reset();
    presetCombo = nullptr;
}

// Takes ownership of the combo but only borrows the broadcaster, which must stay alive until it is
// replaced here or the toolbar is destroyed. Either argument may be null; without a broadcaster,
// the enabling pass depends on the undo and A/B messages alone.
void PluginToolbar::setPresetCombo (std::unique_ptr<juce::Component> combo, juce::ChangeBroadcaster* changes)
{
    // Has to happen before the assignment below, which deletes the old combo and possibly its
    // broadcaster with it.
    if (presetComboChanges != nullptr)
        presetComboChanges->removeChangeListener (this);

    presetCombo = std::move (combo);
    presetComboChanges = changes;
    if (presetCombo != nullptr)
        addAndMakeVisible (*presetCombo);
    if (presetComboChanges != nullptr)
    {
        presetComboChanges->addChangeListener (this);
        // The first enabling pass runs once the message loop turns.
        presetComboChanges->sendChangeMessage();
    }
    resized();
}

// Posts the action to the message loop. The safe pointer turns null if the toolbar is deleted in
// the meantime, and the action is then dropped, so actions should use the reference they are given
// rather than a captured this.
void PluginToolbar::defer (std::function<void (PluginToolbar&)> action)
{
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<PluginToolbar> (this), action = std::move (action)] {
        if (safe != nullptr)
            action (*safe);
    });
}

void PluginToolbar::stepPreset (int direction)
{
    auto* manager = editor.getPresetManager();
    if (manager == nullptr)
        return;

    // An unknown current uid leaves the selection alone, since there is no position to step from.
    PresetInfo info;
    if (! manager->findPresetByUid (editor.getProcessor().getCurrentPresetUid(), info))
        return;

    // Item ids count from 1 and do not wrap. With 12 presets, stepping back from 1 gives 0 and
    // stepping on from 12 gives 13, and both are ignored.
    const auto target = info.itemId + direction;
    if (target >= 1 && target <= manager->getNumPresets())
        manager->selectPreset (target);
}

void PluginToolbar::setInputMutedIndicatorVisible (bool shouldBeVisible)
{
    if (inputMutedButton == nullptr)
        return;
    inputMutedButton->setVisible (shouldBeVisible);
    // The layout skips the indicator while it is hidden, so it needs a fresh pass to get current
    // bounds when shown.
    resized();
}

void PluginToolbar::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    auto& processor = editor.getProcessor();
    // The null test matters when there is no combo broadcaster: a null source would otherwise
    // match the null member.
    if (source != &processor.undoManager && source != &processor.activeABElementChanges
        && (source == nullptr || source != presetComboChanges))
        return;

    auto* manager = editor.getPresetManager();
    const bool user = manager != nullptr && manager->isCurrentPresetUser();
    const bool canUndo = processor.canUndo();
    const bool canRedo = processor.canRedo();

    undoButton->setEnabled (canUndo);
    redoButton->setEnabled (canRedo);
    deletePresetButton->setEnabled (user);
    // Saving in place needs a user preset and some undo or redo history; deleting needs only the
    // user preset.
    savePresetButton->setEnabled (user && (canUndo || canRedo));
    prevPresetButton->setEnabled (editor.canSelectPreviousPreset());
    nextPresetButton->setEnabled (editor.canSelectNextPreset());

    const bool bActive = processor.isBStateActive();
    // Exactly one of the two buttons is lit. Sending no notification keeps this update from acting
    // like a click.
    stateAButton->setToggleState (! bActive, juce::dontSendNotification);
    stateBButton->setToggleState (bActive, juce::dontSendNotification);
    syncButton->setEnabled (! processor.abStatesEqual());
}

void PluginToolbar::paint (juce::Graphics& g)
{
    g.fillAll (PluginLookAndFeel::getInstance()->barColour);
}

void PluginToolbar::resized()
{
    const auto W = getWidth(), H = getHeight();
    // Leaves two pixels above and below; the height doubles as the width of the square buttons.
    const auto y = 2, h = juce::jmax (H - 4, 0);

    int left = 6;
    const auto w = juce::jmax (W - 12, 0);
    const auto stripRight = left + w;

    // The combo is centred in the strip, inset 6 at both ends, and the other groups are fitted
    // around it. With a width of 1200 and a combo 300 wide, w is 1188 and the combo starts at 6 +
    // 444 = 450.
    const auto comboX = 6 + (w - comboWidth) / 2;
    if (presetCombo != nullptr)
        presetCombo->setBounds (comboX, y, comboWidth, h);

    if (menuButton->getEdgeIndent() != menuEdgeIndent)
        menuButton->setEdgeIndent (menuEdgeIndent);
    const auto menuWidth = juce::jmin (w, presetButtonWidth);
    menuButton->setBounds (left, y, menuWidth, h);
    left += menuWidth;

    // Left area: from the strip's left edge to the combo, filled from its right end.
    auto L = comboX - left;
    auto leftAreaRight = comboX;
    // Grants at most what is left and subtracts it from the caller's counter, so pieces asked for
    // later shrink first when space runs out.
    auto take = [] (int& width, int amount) {
        const auto t = juce::jmin (width, amount);
        width -= t;
        return t;
    };
    leftAreaRight -= take (L, 4);
    // Works leftwards from the combo, so the order of calls is the reverse of the order on screen.
    // A null component just leaves a gap.
    auto placeFromRight = [&] (juce::Component* c, int amount) {
        const auto t = take (L, amount);
        leftAreaRight -= t;
        if (c != nullptr)
            c->setBounds (leftAreaRight, y, t, h);
    };
    placeFromRight (prevPresetButton.get(), presetButtonWidth);
    placeFromRight (nullptr, h / 2);
    placeFromRight (syncButton.get(), h);
    placeFromRight (nullptr, h / 2);
    placeFromRight (stateBButton.get(), h);
    placeFromRight (stateAButton.get(), h);

    // What is left holds the save and undo group, centred.
    auto t = juce::roundToInt (6.5 * h);
    const auto start = left + (L - t) / 2;
    const auto s1 = take (t, h);
    savePresetButton->setBounds (start, y, s1, h);
    const auto g1 = take (t, (2 * h) / 3);
    const auto s2 = take (t, h);
    savePresetAsButton->setBounds (start + s1 + g1, y, s2, h);
    const auto g2 = take (t, h);
    const auto u = juce::roundToInt (2.5 * h);
    const auto undoStart = start + s1 + g1 + s2 + g2 + (t - u) / 2;
    const auto uw = juce::jmin (u, h);
    undoButton->setBounds (undoStart, y, uw, h);
    const auto rw = juce::jmin (u - uw, h);
    redoButton->setBounds (undoStart + u - rw, y, rw, h);

    // Right area: from the combo to the strip's right end.
    auto rightLeft = comboX + comboWidth;
    // Continuing that example, the right area runs from 750 to 1194: next lands at 754 and delete
    // at 814, each 30 wide.
    auto R = juce::jmax (0, stripRight - rightLeft);
    rightLeft += take (R, 4);
    auto placeFromLeft = [&] (juce::Component* c, int amount) {
        const auto taken = take (R, amount);
        if (c != nullptr)
            c->setBounds (rightLeft, y, taken, h);
        rightLeft += taken;
    };
    placeFromLeft (nextPresetButton.get(), presetButtonWidth);
    placeFromLeft (nullptr, h);
    placeFromLeft (deletePresetButton.get(), h);
    placeFromLeft (nullptr, h);

    // Help is pinned to the strip's right end, at 1164 in the example, and its width leaves R so
    // that the indicator cannot be centred over it.
    const auto helpWidth = juce::jmin (R, h);
    helpButton->setBounds (rightLeft + R - helpWidth, y, helpWidth, h);
    R -= helpWidth;

    // Centred between the delete button's trailing gap and help: 874 + (290 - 30) / 2 = 1004 in
    // the example.
    if (inputMutedButton->isVisible())
        inputMutedButton->setBounds (rightLeft + (R - h) / 2, y, h, h);
}
} // namespace cmn
