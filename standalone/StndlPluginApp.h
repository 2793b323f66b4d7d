#pragma once

#include "SingleInstanceLink.h"
#include "StndlPluginFrameWnd.h"
#include "StndlPropertiesFile.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace cmn
{
/** The standalone program: one instance per user, one main window, the settings file they share, and a
    quit that always saves the processor state, also when the system asks with SIGTERM or SIGINT. */
class StndlPluginApp : public juce::JUCEApplication,
                       private juce::Timer
{
public:
    StndlPluginApp();
    ~StndlPluginApp() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    /** Kept to one instance by our own lock and pipe (JUCE's own hand-over does nothing on Linux). */
    bool moreThanOneInstanceAllowed() override { return true; }
    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const juce::String& commandLine) override;
    void systemRequestedQuit() override;

    virtual StndlPluginFrameWnd* createWindow();

    StndlPluginFrameWnd* getMainWindow() const noexcept { return mainWindow.get(); }
    /** The settings file the whole program shares, opened on first use. */
    StndlPropertiesFile* getSettings();

    /** Routes SIGTERM and SIGINT to systemRequestedQuit on the message thread. */
    static void installQuitSignalHandlers();

private:
    void timerCallback() override;

    juce::PropertiesFile::Options settingsOptions;
    std::unique_ptr<StndlPropertiesFile> settings;
    std::unique_ptr<StndlPluginFrameWnd> mainWindow;
    std::unique_ptr<SingleInstanceLink> instanceLink;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StndlPluginApp)
};
} // namespace cmn
