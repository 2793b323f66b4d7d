#include "PluginEditor.h"

#include "AudioSettingsHost.h"
#include "EditorServices.h"
#include "FullClientDialog.h"
#include "PluginAboutBox.h"
#include "PluginControlPanel.h"
#include "PluginControlPanelFrame.h"
#include "PluginEditor_MainMenuContent.h"
#include "PluginEditor_MainMenuHeader.h"
#include "PluginLookAndFeel.h"
#include "PluginPresetCombo.h"
#include "PluginPresetManager_AskUserAboutDelete.h"
#include "PluginPresetManager_AskUserAboutPresetName.h"
#include "PluginPresetManager_AskUserAboutSaveChanges.h"

#include <online/FolderOpener.h>
#include <online/OpenerTexts.h>
#include <online/PluginLatestVersionUserDialog.h>
#include <online/UpdateTexts.h>
#include <online/VersionIsAppOfDateDialog.h>
#include <plugin/ProductInfo.h>
#include <plugin/WebAddresses.h>

#include <cmath>

namespace cmn
{
namespace
{
/** A stored panel fraction made safe to place with: non-finite gives the default, the rest is held to 0..1. */
double sanitisedFraction (float fraction, double fallback)
{
    return std::isfinite (fraction) ? juce::jlimit (0.0, 1.0, (double) fraction) : fallback;
}
} // namespace

PluginEditor::PluginEditor (PluginProcessor& p)
    : juce::AudioProcessorEditor (p),
      renderManager (std::make_unique<juce::Render3DManager> (*this)),
      processor (p)
{
    processor.prepareAnalysers (false);
    juce::LookAndFeel::setDefaultLookAndFeel (PluginLookAndFeel::getInstance());

    tooltipWindow = std::make_unique<juce::TooltipWindow> (nullptr, 700);
    tooltipWindow->setLookAndFeel (&getLookAndFeel());

    addMainMenuItems();

    mainMenuPanel = std::make_unique<PluginSidePanel> ("Panel");
    mainMenuPanel->shadowWidth = 0;
    mainMenuPanel->setDismissOnOutsideClick (true);
    mainMenuPanel->animate = true;
    auto header = std::make_unique<MainMenuHeader> (*this);
    mainMenuPanel->titleBarHeight = header->getHeight();
    mainMenuPanel->setTitleBarComponent (header.release());

    menuFont = PluginLookAndFeel::getInstance()->mainFont;
    menuFont.setHeight (menuFont.getHeight() * 1.1f);
    mainMenuPanel->setContent (new MainMenuContent (*this, juce::roundToInt (menuFont.getHeight() * 2.5f)));

    addAndMakeVisible (*mainMenuPanel);

    mainMenuPanel->onPanelMove = [this] { resized(); };
    mainMenuPanel->onPanelShowHide = [this] (bool showing) {
        if (showing)
        {
            resized();
            if (auto* handler = mainMenuPanel->getAccessibilityHandler())
                if (! handler->hasFocus (false))
                    handler->grabFocus();
        }
        else
        {
            // The editor may be closed within the delay.
            juce::Timer::callAfterDelay (250, [safeThis = juce::Component::SafePointer<PluginEditor> (this)] {
                if (safeThis != nullptr)
                    safeThis->resized();
            });
        }
    };

    rightPanel = std::make_unique<PluginRightPanel> (*this);
    rightPanel->setOpaque (true);
    rightPanel->setSize (250, 250);
    addChildComponent (*rightPanel);
    // Showing or closing the right panel gives its width to the main panel or takes it back.
    rightPanel->addComponentListener (this);

    toolbar = std::make_unique<PluginToolbar> (*this);
    addAndMakeVisible (*toolbar);
    statusBar = std::make_unique<PluginStatusBar> (*this);
    addAndMakeVisible (*statusBar);

    presetManager = std::make_unique<PluginPresetManager> (processor, PluginPresetCombo::findIn (toolbar.get()));
    presetManager->showSaveChangesDialog = [this] (int targetItemId, bool asNewPreset) {
        FullClientDialog::show (this, "Preset has changes",
                                std::make_unique<PluginPresetManager::AskUserAboutSaveChanges> (*presetManager, targetItemId, asNewPreset),
                                true, true, 0.25f);
    };
    presetManager->showSaveAsDialog = [this] (const juce::String& proposedName, std::unique_ptr<juce::ModalComponentManager::Callback> callback) {
        FullClientDialog::show (this, "Save Preset As",
                                std::make_unique<PluginPresetManager::AskUserAboutPresetName> (*presetManager, proposedName, std::move (callback)),
                                true, true, 0.25f);
    };
    // The folder's name goes to the opener as one argument; without an opener the editor says where it is.
    presetManager->showFolder = [this] (const juce::File& folder) {
        if (openFolderInFileManager (folder))
            return true;
        showMessage (openerTexts::presetFolderTitle, openerTexts::presetFolderNotShown + folder.getFullPathName());
        return false;
    };
}

PluginEditor::~PluginEditor()
{
    // Closing the OpenGL context and unregistering views may serve the message loop: what was posted to the
    // preset manager for this editor (a confirmed deletion) goes with the editor, not during its going.
    if (presetManager != nullptr)
        presetManager->dropWeakReferences();
    renderManager->closeContext(); // before any child goes: nothing draws a half-deleted editor
    dismissOwnModalComponents();
    processor.storeActiveABState();

    tooltipWindow->setLookAndFeel (nullptr);
    tooltipWindow.reset();
    setLookAndFeel (nullptr);

    rightPanel->removeComponentListener (this);

    // Unregistering a view from the render manager may serve the message loop, and the window may be painted
    // meanwhile: hidden, a part that is half deleted is never painted.
    for (auto* child : getChildren())
        child->setVisible (false);

    // Members go in reverse order of declaration, the views before the analysers: a view drawing on another
    // thread must have stopped before the analysers it reads are deleted.
    internetProbe.reset();
    versionChecker.reset();
    statusBar.reset();
    controlPanel.reset();
    controlPanelFrame.reset();
    mainPanel.reset();
    mainMenuItems.clear();
    toolbar.reset();
    rightPanel.reset();
    mainMenuPanel.reset();
    presetManager.reset();
    renderManager.reset(); // ends the OpenGL thread

    processor.resetAnalysers();
}

void PluginEditor::dismissOwnModalComponents()
{
    // Only this editor's dialogs: another instance of the plug-in may have one open at the same time.
    auto& manager = *juce::ModalComponentManager::getInstance();
    juce::Array<juce::Component::SafePointer<juce::Component>> own;
    for (int i = 0; i < manager.getNumModalComponents(); ++i) // newest first
        if (auto* modal = manager.getModalComponent (i); modal != nullptr && isParentOf (modal))
            own.add (modal);

    for (auto& modal : own)
        if (modal != nullptr)
            modal->exitModalState (0);
}

bool PluginEditor::isStandalone()
{
    return juce::JUCEApplicationBase::createInstance != nullptr;
}

//==============================================================================
void PluginEditor::initialise()
{
    mainPanel = createMainPanel();
    if (mainPanel != nullptr)
    {
        mainPanel->initialise();
        addAndMakeVisible (*mainPanel);
    }

    controlPanel = createControlPanel();
    if (controlPanel != nullptr)
    {
        if (auto* productPanel = dynamic_cast<PluginControlPanel*> (controlPanel.get()))
            productPanel->initialise(); // the product builds its controls; the result is not needed
        controlPanelFrame = createControlPanelFrame (*this, controlPanel.get());
        if (controlPanelFrame != nullptr)
            addAndMakeVisible (*controlPanelFrame);
    }

    int minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
    getSizeLimits (minWidth, minHeight, maxWidth, maxHeight);

    // The size saved with the plug-in state is applied only now that limits exist, and held inside them: a
    // damaged state must not make an editor of any size the limits forbid.
    int width = getWidth(), height = getHeight();
    const int savedWidth = processor.savedEditorWidth.load();
    const int savedHeight = processor.savedEditorHeight.load();
    if (savedWidth > 0 && savedHeight > 0)
    {
        width = savedWidth;
        height = savedHeight;
    }
    width = juce::jlimit (minWidth, juce::jmax (minWidth, maxWidth), width);
    height = juce::jlimit (minHeight, juce::jmax (minHeight, maxHeight), height);

    // Nor larger than the display can show (the minimum still holds): a window beyond the work area
    // hides the toolbar or status bar and costs a GPU surface of that size.
    if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
    {
        width = juce::jmax (minWidth, juce::jmin (width, display->userArea.getWidth()));
        height = juce::jmax (minHeight, juce::jmin (height, display->userArea.getHeight()));
    }

    if (width != getWidth() || height != getHeight())
        setSize (width, height);
    else
        resized();

    setResizeLimits (minWidth, minHeight, maxWidth, maxHeight);

    versionChecker = std::make_unique<PluginLatestVersionChecker> (juce::String (orvix::product::getWebAddresses().versionFile));

    initialised = true;
    setWantsKeyboardFocus (true);
    if (renderManager != nullptr)
        renderManager->preparePicturesAhead(); // the editor has its size: the first frame's pictures
}

int PluginEditor::getLogoImageId()
{
    return processor.getIconResourceId();
}

void PluginEditor::getSizeLimits (int& minWidth, int& minHeight, int& maxWidth, int& maxHeight)
{
    maxWidth = maxHeight = 10000;
    if (controlPanel != nullptr)
    {
        minWidth = controlPanel->getWidth() + 120;
        minHeight = isStandalone() ? 600 : controlPanel->getHeight() + 200;
    }
    else
    {
        minWidth = 1024;
        minHeight = 600;
    }
}

std::unique_ptr<PluginPanel> PluginEditor::createMainPanel()
{
    return std::make_unique<PluginPanel> (*this);
}

std::unique_ptr<juce::Component> PluginEditor::createControlPanelFrame (PluginEditor& editor, juce::Component* panel)
{
    if (auto* asControlPanel = dynamic_cast<PluginControlPanel*> (panel))
        return std::make_unique<PluginControlPanelFrame> (editor, asControlPanel);
    return nullptr;
}

void PluginEditor::setMainPanelBounds (juce::Rectangle<int> bounds)
{
    if (mainPanel != nullptr)
        mainPanel->setBounds (bounds);
}

//==============================================================================
void PluginEditor::paint (juce::Graphics& g)
{
    g.fillAll (PluginLookAndFeel::getInstance()->backgroundColour);
    g.setColour (PluginLookAndFeel::getInstance()->barColour);
    g.fillRect (0, 0, getWidth(), juce::jmin (getHeight(), barHeight));
}

void PluginEditor::setScaleFactor (float newScale)
{
    // The plug-in wrapper works out the editor's size at the new scale from its own, rounded up at the old one
    // (870 at 1.25 is a view 1088 high, which is 870.4 and so 871 at 1.0): each change of scale made the editor
    // a pixel larger, and it opened so next time. A size within a pixel of the one it had is that size.
    boundsBeforeScaleChange = getLocalBounds();
    juce::AudioProcessorEditor::setScaleFactor (newScale);
    juce::MessageManager::callAsync ([safeThis = juce::Component::SafePointer<PluginEditor> (this)] {
        if (safeThis != nullptr)
            safeThis->boundsBeforeScaleChange.reset();
    });
}

void PluginEditor::resized()
{
    if (boundsBeforeScaleChange.has_value() && getLocalBounds() != *boundsBeforeScaleChange
        && std::abs (getWidth() - boundsBeforeScaleChange->getWidth()) <= 1 && std::abs (getHeight() - boundsBeforeScaleChange->getHeight()) <= 1)
    {
        setSize (boundsBeforeScaleChange->getWidth(), boundsBeforeScaleChange->getHeight());
        return;
    }

    if (initialised)
    {
        processor.savedEditorWidth = getWidth();
        processor.savedEditorHeight = getHeight();
    }

    auto r = getLocalBounds();
    const auto toolbarArea = r.removeFromTop (barHeight);
    if (toolbar != nullptr)
        toolbar->setBounds (toolbarArea);
    const auto statusArea = r.removeFromBottom (barHeight);
    if (statusBar != nullptr)
        statusBar->setBounds (statusArea);

    const int rightWidth = rightPanel->getWidth();
    rightPanel->setBounds (r.getRight() - rightWidth, r.getY(), rightWidth, r.getHeight());
    if (rightPanel->isVisible())
        r.removeFromRight (rightWidth);

    setMainPanelBounds (r);
    updateControlPanelPosition();
}

void PluginEditor::componentVisibilityChanged (juce::Component& component)
{
    if (&component == rightPanel.get())
        resized();
}

//==============================================================================
void PluginEditor::updateControlPanelPosition()
{
    if (controlPanelFrame == nullptr)
        return;

    const auto area = mainPanel != nullptr ? mainPanel->getBounds() : getLocalBounds();
    const int frameWidth = controlPanelFrame->getWidth();
    const int frameHeight = controlPanelFrame->getHeight();
    const double fx = sanitisedFraction (processor.ctrlPanelX.load(), 0.5);
    const double fy = sanitisedFraction (processor.ctrlPanelY.load(), 0.0);

    const int cx = area.getX() + juce::roundToInt (area.getWidth() * fx) - frameWidth / 2;
    const int cy = area.getY() + juce::roundToInt (area.getHeight() * fy) - frameHeight / 2;
    const int x = juce::jmin (juce::jmax (area.getX(), cx), area.getRight() - frameWidth);
    const int y = juce::jmin (juce::jmax (area.getY(), cy), area.getBottom() - frameHeight);

    controlPanelFrame->setBounds (x, y, frameWidth, frameHeight);
}

juce::Point<float> PluginEditor::getControlPanelRelativePosition (juce::Point<int> screenPosition)
{
    if (controlPanel == nullptr)
        return {};

    juce::Component& reference = mainPanel != nullptr ? static_cast<juce::Component&> (*mainPanel) : *this;
    const auto local = reference.getLocalPoint (nullptr, screenPosition).toDouble();
    auto fraction = [] (double value, int size) {
        return size > 0 ? (float) juce::jlimit (0.0, 1.0, value / size) : 0.0f;
    };
    return { fraction (local.x, reference.getWidth()), fraction (local.y, reference.getHeight()) };
}

void PluginEditor::moveControlPanelTo (juce::Point<int> screenPosition)
{
    const auto position = getControlPanelRelativePosition (screenPosition);
    processor.ctrlPanelX = position.x;
    processor.ctrlPanelY = position.y;
    updateControlPanelPosition();
}

namespace
{
class EditorFocusTraverser : public juce::KeyboardFocusTraverser
{
public:
    juce::Component* getDefaultComponent (juce::Component* parent) override
    {
        for (auto* c = parent; c != nullptr; c = c->getParentComponent())
            if (dynamic_cast<FullClientDialog*> (c) != nullptr)
                return juce::KeyboardFocusTraverser::getDefaultComponent (parent);
        return nullptr;
    }
};
} // namespace

std::unique_ptr<juce::ComponentTraverser> PluginEditor::createKeyboardFocusTraverser()
{
    return std::make_unique<EditorFocusTraverser>();
}

void PluginEditor::focusGained (FocusChangeType)
{
    // The focus comes back to the editor when its window is activated again (JUCE gives it to the component
    // that had it last), also while a dialog covers the editor, or one came up with the window in the
    // background: the keys belong to the topmost dialog then. A click on a part of the editor that takes no
    // focus (the corner grip) gives it to the editor too: while the menu is open, its Escape belongs to it.
    if (auto* dialog = FullClientDialog::findOpenDialog (*this))
        dialog->takeKeys();
    else if (mainMenuPanel != nullptr && mainMenuPanel->isPanelShowing() && mainMenuPanel->juce::Component::isShowing())
        mainMenuPanel->grabKeyboardFocus();
}

bool PluginEditor::keyPressed (const juce::KeyPress& key)
{
    auto* frame = dynamic_cast<CollapsibleFrame*> (controlPanelFrame.get());
    if (frame == nullptr || ! key.getModifiers().isCtrlDown())
        return false;
    // A dialog over the editor keeps the editor from input until it closes; the keys it passes on go on
    // to the host, not to the editor behind it.
    if (FullClientDialog::findOpenDialog (*this) != nullptr)
        return false;

    if (key.getKeyCode() == juce::KeyPress::downKey && frame->isCollapsed())
    {
        frame->setCollapsed (false);
        return true;
    }
    if (key.getKeyCode() == juce::KeyPress::upKey && ! frame->isCollapsed())
    {
        frame->setCollapsed (true);
        return true;
    }
    return false;
}

//==============================================================================
bool PluginEditor::isInterestedInFileDrag (const juce::StringArray& files)
{
    return presetManager != nullptr && presetManager->hasPresetFiles (files);
}

void PluginEditor::filesDropped (const juce::StringArray& files, int, int)
{
    if (presetManager != nullptr)
        presetManager->importPresetFiles (files);
}

bool PluginEditor::rebuildPresetList()
{
    if (presetManager == nullptr)
        return false;
    presetManager->rebuildPresetList();
    return true;
}

void PluginEditor::deleteCurrentPreset()
{
    PresetInfo info;
    if (presetManager != nullptr && presetManager->findPresetByUid (processor.getCurrentPresetUid(), info))
        FullClientDialog::show (this, "Delete Preset", std::make_unique<PluginPresetManager::AskUserAboutDelete> (*presetManager, info.uid),
                                true, true, 0.25f);
}

bool PluginEditor::canSelectNextPreset()
{
    return presetManager != nullptr && presetManager->canSelectNextPreset();
}

bool PluginEditor::canSelectPreviousPreset()
{
    return presetManager != nullptr && presetManager->canSelectPreviousPreset();
}

//==============================================================================
void PluginEditor::addMainMenuItems()
{
    // Every action runs on the message thread a loop turn after the drawer started closing; those that open
    // a window or reach the network wait one turn more, and do nothing when the editor is gone by then.
    auto later = [this] (std::function<void (PluginEditor&)> action) {
        return [safeThis = juce::Component::SafePointer<PluginEditor> (this), action] {
            juce::MessageManager::callAsync ([safeThis, action] {
                if (auto* editor = findParentPluginEditor (safeThis.getComponent()))
                    action (*editor);
            });
        };
    };

    if (isStandalone())
    {
        mainMenuItems.push_back ({ "Audio/MIDI Settings...", later ([] (PluginEditor& editor) {
                                       if (auto* host = editor.findParentComponentOfClass<AudioSettingsHost>())
                                           host->showAudioSettingsDialog (&editor);
                                   }) });
    }
    mainMenuItems.push_back ({ "Reset to defaults", [this] {
                                  if (presetManager != nullptr)
                                      presetManager->selectPreset (1);
                              } });
    mainMenuItems.push_back ({ "Open preset folder...", [this] {
                                  if (presetManager != nullptr)
                                      presetManager->openPresetsFolder();
                              } });
    mainMenuItems.push_back ({ "Check for latest update...", later ([] (PluginEditor& editor) { editor.checkForUpdates(); }) });
    mainMenuItems.push_back ({ "About...", [this] { showAboutBox(); } });
    if (isStandalone())
    {
        mainMenuItems.push_back ({ "Quit", [] {
                                      if (auto* application = juce::JUCEApplicationBase::getInstance())
                                          application->systemRequestedQuit();
                                  } });
    }
}

PluginEditor::MainMenuContent* PluginEditor::getMainMenuContent() const noexcept
{
    return mainMenuPanel != nullptr ? dynamic_cast<MainMenuContent*> (mainMenuPanel->getContent()) : nullptr;
}

int PluginEditor::getNumRows()
{
    return (int) getMainMenuItems().size();
}

void PluginEditor::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool rowIsSelected)
{
    auto& editorLookAndFeel = *PluginLookAndFeel::getInstance();
    if (rowIsSelected)
        g.fillAll (editorLookAndFeel.menuOverColour);

    if (! juce::isPositiveAndBelow (row, getNumRows()))
        return;
    g.setFont (menuFont);
    g.setColour (editorLookAndFeel.textColour);
    g.drawText (getMainMenuItems()[(size_t) row].name, 12, 0, juce::jmax (0, width - 24), juce::jmax (0, height),
                juce::Justification::centredLeft, true);
}

void PluginEditor::selectedRowsChanged (int lastRowSelected)
{
    if (mainMenuPanel == nullptr)
        return;

    mainMenuPanel->showOrHide (false);
    if (auto* content = getMainMenuContent())
        content->getList().deselectAllRows(); // comes back here with -1

    if (! juce::isPositiveAndBelow (lastRowSelected, getNumRows()))
        return;

    juce::MessageManager::callAsync ([safeThis = juce::Component::SafePointer<PluginEditor> (this), lastRowSelected] {
        if (safeThis == nullptr || ! juce::isPositiveAndBelow (lastRowSelected, safeThis->getNumRows()))
            return;
        // A copy: the action may change the menu.
        const auto action = safeThis->getMainMenuItems()[(size_t) lastRowSelected].action;
        if (action)
            action();
    });
}

juce::MouseCursor PluginEditor::getMouseCursorForRow (int)
{
    return juce::MouseCursor::PointingHandCursor;
}

void PluginEditor::showAboutBox()
{
    FullClientDialog::show (this, "About", std::make_unique<PluginAboutBox> (*this), true, true, 0.25f);
}

//==============================================================================
bool PluginEditor::isUpdateCheckUnderWay() const noexcept
{
    return (internetProbe != nullptr && internetProbe->isProbing())
           || (versionChecker != nullptr && versionChecker->isCheckInProgress());
}

void PluginEditor::checkForUpdates()
{
    if (versionChecker == nullptr || isUpdateCheckUnderWay())
        return;

    // The probe sites may take seconds to answer or time out: never on the message thread. The probe belongs
    // to the editor, so closing the editor ends it and no answer arrives afterwards.
    if (internetProbe == nullptr)
        internetProbe = std::make_unique<InternetProbe>();
    internetProbe->start ([safeThis = juce::Component::SafePointer<PluginEditor> (this)] (bool internetAvailable) {
        if (safeThis != nullptr)
            safeThis->internetProbeFinished (internetAvailable);
    });
}

void PluginEditor::internetProbeFinished (bool internetAvailable)
{
    if (! internetAvailable)
        showUpdateMessage (updateTexts::noInternet);
    else if (versionChecker != nullptr)
        versionChecker->startCheck (this);
}

void PluginEditor::versionCheckFinished (PluginLatestVersionChecker& checker)
{
    const juce::String productTitle (orvix::product::title);
    if (checker.isNewerVersionFound())
    {
        auto& editorLookAndFeel = *PluginLookAndFeel::getInstance();
        PluginLatestVersionUserDialog::show (checker, checker.getLatestVersion(), productTitle, checker.getReleaseNotes(),
                                             { editorLookAndFeel.backgroundColour, editorLookAndFeel.textColour, editorLookAndFeel.mainFont });
    }
    else
    {
        // Up to date only on a well-formed answer; a failed check says so instead.
        showUpdateMessage (updateTexts::withProductTitle (checker.didCheckSucceed() ? updateTexts::upToDate : updateTexts::checkFailed,
                                                          productTitle));
    }
}

void PluginEditor::showUpdateMessage (const juce::String& message)
{
    showMessage (updateTexts::messageTitle, message);
}

void PluginEditor::showMessage (const juce::String& title, const juce::String& message)
{
    auto& editorLookAndFeel = *PluginLookAndFeel::getInstance();
    FullClientDialog::show (this, title,
                            std::make_unique<VersionIsAppOfDateDialog> (this, message,
                                                                        DialogAppearance { editorLookAndFeel.backgroundColour, editorLookAndFeel.textColour, editorLookAndFeel.mainFont }),
                            true, true, 0.25f);
}

//==============================================================================
PluginEditor* findParentPluginEditor (juce::Component::SafePointer<juce::Component> component)
{
    return dynamic_cast<PluginEditor*> (component.getComponent());
}

EditorServices getEditorServices (PluginEditor& editor)
{
    return { editor.getProcessor(), editor.getRenderManager(), editor };
}
} // namespace cmn
