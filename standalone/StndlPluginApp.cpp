/*
 * Runs the program from start to quit on the message thread. Startup first settles which process
 * is the primary instance; only that one installs signal handlers, starts the polling timer and
 * builds the window. SIGTERM and SIGINT set a flag that the timer turns into an ordinary quit
 * request, which saves the plugin state before quitting. The window borrows the settings file as a
 * raw pointer, so the file has to outlive it.
 */
#include "StndlPluginApp.h"

#include "StndlSettingsFile.h"

#include <framework/editor/PluginLookAndFeel.h>
#include <framework/processor/PropertiesOptions.h>
#include <plugin/ProductInfo.h>

#include <csignal>

namespace cmn
{
namespace
{
volatile std::sig_atomic_t quitSignalled = 0;

void onQuitSignal (int)
{
    quitSignalled = 1;
}

constexpr int signalPollMs = 50;
constexpr int quitRetryMs = 100;
} // namespace

StndlPluginApp::StndlPluginApp()
    : settingsOptions (createPropertiesOptions ("_app", ".cfg"))
{
}

StndlPluginApp::~StndlPluginApp() = default;

const juce::String StndlPluginApp::getApplicationName()
{
    return orvix::product::title;
}

const juce::String StndlPluginApp::getApplicationVersion()
{
    return orvix::product::version;
}

void StndlPluginApp::installQuitSignalHandlers()
{
    struct sigaction action
    {
    };
    action.sa_handler = onQuitSignal;
    sigemptyset (&action.sa_mask);
    sigaction (SIGTERM, &action, nullptr);
    sigaction (SIGINT, &action, nullptr);
}

void StndlPluginApp::initialise (const juce::String& commandLine)
{
    instanceLink = std::make_unique<SingleInstanceLink> (getApplicationName());
    if (! instanceLink->becomePrimaryOrHandOver (commandLine))
    {
        // Another instance runs and has been told: no window, no audio device.
        instanceLink = nullptr;
        quit();
        return;
    }
    // The pipe is already open, but its messages are delivered on this same thread, so none is
    // handled before the callback is set.
    instanceLink->onAnotherInstanceStarted = [this] (const juce::String& line) { anotherInstanceStarted (line); };

    installQuitSignalHandlers();
    startTimer (signalPollMs);

    mainWindow = nullptr;
    mainWindow.reset (createWindow());
    mainWindow->setVisible (true);
}

StndlPluginFrameWnd* StndlPluginApp::createWindow()
{
    return new StndlPluginFrameWnd (getApplicationName(), PluginLookAndFeel::getInstance()->backgroundColour, getSettings());
}

StndlPropertiesFile* StndlPluginApp::getSettings()
{
    if (settings == nullptr)
        settings = StndlSettingsFile::open (settingsOptions);
    return settings.get();
}

void StndlPluginApp::shutdown()
{
    // The window goes before the save, so settings it changes while closing are still written. The
    // link goes last: its lock keeps a new start from becoming primary until the file is saved.
    stopTimer();
    mainWindow = nullptr;
    if (settings != nullptr)
        settings->saveIfNeeded();
    instanceLink = nullptr;
}

void StndlPluginApp::anotherInstanceStarted (const juce::String&)
{
    if (mainWindow == nullptr)
        return;

    if (mainWindow->isMinimised())
        mainWindow->setMinimised (false);
    mainWindow->toFront (true);
}

void StndlPluginApp::systemRequestedQuit()
{
    if (mainWindow != nullptr)
        if (auto* holder = mainWindow->getPluginHolder())
            holder->savePluginState();

    // Cancelled modal components finish asynchronously, so the quit is tried again after 100 ms,
    // saving the state anew, until none is left.
    if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
    {
        juce::Timer::callAfterDelay (quitRetryMs, [] {
            if (auto* app = juce::JUCEApplicationBase::getInstance())
                app->systemRequestedQuit();
        });
        return;
    }

    quit();
}

void StndlPluginApp::timerCallback()
{
    if (quitSignalled != 0)
    {
        // Cleared first, so a signal arriving during the quit request is seen by a later tick;
        // several within one 50 ms tick count as one.
        quitSignalled = 0;
        systemRequestedQuit();
    }
}
} // namespace cmn
