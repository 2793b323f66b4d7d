#pragma once

#include "PluginPanel.h"
#include "Render3DManager.h"
#include "PluginRightPanel.h"
#include "PluginSidePanel.h"
#include "PluginStatusBar.h"
#include "PluginToolbar.h"

#include <framework/processor/PluginPresetManager.h>
#include <framework/processor/PluginProcessor.h>
#include <framework/processor/PresetListHost.h>
#include <online/InternetProbe.h>
#include <online/PluginLatestVersionChecker.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace cmn
{
/** The frame of every product editor: toolbar and status-bar strips, main-menu drawer, right panel, the
    product's main panel and floating control panel, keys, dropped preset files, and the editor size and
    control-panel position kept in the processor. */
class PluginEditor : public juce::AudioProcessorEditor,
                     public juce::ListBoxModel,
                     public PluginLatestVersionChecker::Listener,
                     public juce::FileDragAndDropTarget,
                     public PresetListHost,
                     private juce::ComponentListener
{
public:
    struct MainMenuItem
    {
        juce::String name;
        std::function<void()> action;
    };

    // The main-menu drawer's title strip and body.
    class MainMenuHeader;
    class MainMenuContent;

    /** What the editor needs of a control-panel frame: Ctrl+Up collapses it and Ctrl+Down expands it. */
    class CollapsibleFrame
    {
    public:
        virtual ~CollapsibleFrame() = default;
        virtual bool isCollapsed() const = 0;
        virtual void setCollapsed (bool shouldBeCollapsed) = 0;
    };

    static constexpr int barHeight = 30;

    explicit PluginEditor (PluginProcessor& processor);
    ~PluginEditor() override;

    /** The second construction step, run once right after the product editor is made: asks the product for
        its panels, applies the size saved in the processor within the size limits, sets the limits. */
    void initialise();
    bool isInitialised() const noexcept { return initialised; }

    //==============================================================================
    virtual int getLogoImageId();
    virtual juce::Rectangle<int> getDefaultSize() { return { 640, 480 }; }
    virtual void getSizeLimits (int& minWidth, int& minHeight, int& maxWidth, int& maxHeight);
    virtual std::unique_ptr<PluginPanel> createMainPanel();
    virtual std::unique_ptr<juce::Component> createControlPanel() = 0;
    /** The frame around the control panel; it only points to the panel, which the editor owns. */
    virtual std::unique_ptr<juce::Component> createControlPanelFrame (PluginEditor& editor, juce::Component* panel);
    virtual std::vector<MainMenuItem>& getMainMenuItems() { return mainMenuItems; }
    virtual void setMainPanelBounds (juce::Rectangle<int> bounds);
    /** Stores the frame centre for a point in screen coordinates and places the frame there. */
    virtual void moveControlPanelTo (juce::Point<int> screenPosition);
    /** Places the frame from the position stored in the processor. */
    virtual void updateControlPanelPosition();

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void resized() override;
    void setScaleFactor (float newScale) override;
    bool keyPressed (const juce::KeyPress& key) override;
    /** Hands the focus on to a dialog that covers the editor. */
    void focusGained (FocusChangeType cause) override;
    /** Focus that JUCE hands on from a component that takes no keys (a click on a display or a panel, a panel
        asked to take the focus) stops at the nearest component that wants it itself, up to this editor; it
        never lands on the first control nearby, where Return would press a switch and the arrow keys would
        step a list. Inside a modal dialog JUCE's own order holds. */
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;
    bool rebuildPresetList() override;

    //==============================================================================
    // The main menu: the editor is the model of its list.
    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool rowIsSelected) override;
    /** A chosen row closes the drawer and runs its action one message-loop turn later. */
    void selectedRowsChanged (int lastRowSelected) override;
    juce::MouseCursor getMouseCursorForRow (int row) override;
    /** The menu body in the drawer; null when the drawer holds other content. */
    MainMenuContent* getMainMenuContent() const noexcept;

    /** Tests the internet connection off the message thread, then starts the version check; the answer
        comes as a message over the editor. Nothing while a test or a check is under way. */
    void checkForUpdates();
    /** True from an update request until its answer is shown. */
    bool isUpdateCheckUnderWay() const noexcept;
    void versionCheckFinished (PluginLatestVersionChecker& checker) override;

    //==============================================================================
    /** Asks whether to delete the current user preset, over this editor. */
    void deleteCurrentPreset();
    bool canSelectNextPreset();
    bool canSelectPreviousPreset();
    /** A point in screen coordinates as fractions 0..1 of the main panel (of the editor without one);
        (0, 0) without a control panel. */
    juce::Point<float> getControlPanelRelativePosition (juce::Point<int> screenPosition);

    PluginProcessor& getProcessor() const noexcept { return processor; }
    /** The editor's GPU drawing: every GPU view registers with it. */
    juce::Render3DManager* getRenderManager() const noexcept { return renderManager.get(); }
    PluginPresetManager* getPresetManager() const noexcept { return presetManager.get(); }
    PluginSidePanel& getMainMenuPanel() const noexcept { return *mainMenuPanel; }
    PluginRightPanel& getRightPanel() const noexcept { return *rightPanel; }
    PluginToolbar* getToolbar() const noexcept { return toolbar.get(); }
    PluginStatusBar* getStatusBar() const noexcept { return statusBar.get(); }
    PluginPanel* getMainPanel() const noexcept { return mainPanel.get(); }
    juce::Component* getControlPanel() const noexcept { return controlPanel.get(); }
    juce::Component* getControlPanelFrame() const noexcept { return controlPanelFrame.get(); }
    const juce::Font& getMenuFont() const noexcept { return menuFont; }
    juce::TooltipWindow* getTooltipWindow() const noexcept { return tooltipWindow.get(); }
    /** Made by initialise; started only when the user asks for an update check. */
    PluginLatestVersionChecker* getVersionChecker() const noexcept { return versionChecker.get(); }

    /** A short message with an "Ok" button, as a modal overlay over the editor. */
    void showMessage (const juce::String& title, const juce::String& message);

    /** True when the editor runs inside the standalone program rather than a plug-in host. */
    static bool isStandalone();

private:
    void componentVisibilityChanged (juce::Component& component) override;
    void dismissOwnModalComponents();
    void addMainMenuItems();
    void internetProbeFinished (bool internetAvailable);
    void showUpdateMessage (const juce::String& message);
    void showAboutBox();

    std::unique_ptr<juce::Render3DManager> renderManager;
    PluginProcessor& processor;
    std::unique_ptr<PluginPresetManager> presetManager;
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;
    std::unique_ptr<PluginSidePanel> mainMenuPanel;
    std::unique_ptr<PluginRightPanel> rightPanel;
    std::unique_ptr<PluginToolbar> toolbar;
    juce::Font menuFont;
    std::vector<MainMenuItem> mainMenuItems;
    bool initialised = false;
    /** The editor's size when the host last changed its scale, kept until that change is over. */
    std::optional<juce::Rectangle<int>> boundsBeforeScaleChange;
    std::unique_ptr<PluginPanel> mainPanel;
    std::unique_ptr<juce::Component> controlPanelFrame;
    std::unique_ptr<juce::Component> controlPanel;
    std::unique_ptr<PluginStatusBar> statusBar;
    std::unique_ptr<PluginLatestVersionChecker> versionChecker;
    /** The reachability test before a version check, on a thread of its own. */
    std::unique_ptr<InternetProbe> internetProbe;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginEditor)
};

/** The editor behind a pointer posted with a deferred call; null when it is gone or of another type. */
PluginEditor* findParentPluginEditor (juce::Component::SafePointer<juce::Component> component);
} // namespace cmn
