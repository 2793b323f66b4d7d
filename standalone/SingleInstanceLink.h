#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

namespace cmn
{
/** Keeps the standalone program to one running instance per user: the first start holds a lock file and
    listens on a named pipe; a later start finds the lock taken, sends its command line down the pipe and
    quits, and the first instance hears about it on its message thread.

    Both live in a folder only the user can enter: the runtime folder ($XDG_RUNTIME_DIR) when it is the
    user's own with mode 0700, else a folder made so under the user's cache ($XDG_CACHE_HOME or
    ~/.cache, then Korvane/run); never in a folder other users can write to. */
class SingleInstanceLink : private juce::InterprocessConnection
{
public:
    /** name: the application's name, made into file names. */
    explicit SingleInstanceLink (const juce::String& name, juce::File folder = getRuntimeFolder());
    ~SingleInstanceLink() override;

    /** True when this process holds the lock and now listens; false when another instance does, in which
        case the command line has been handed to it (or it could not be reached). */
    bool becomePrimaryOrHandOver (const juce::String& commandLine);

    /** Called on the message thread of the primary instance when another start hands over its command line. */
    std::function<void (const juce::String&)> onAnotherInstanceStarted;

    /** $XDG_RUNTIME_DIR when it is an absolute path to a folder of the user's own that only the user
        can enter (mode 0700); else Korvane/run under $XDG_CACHE_HOME (when absolute) or ~/.cache. */
    static juce::File getRuntimeFolder();

    /** True for an existing folder (not a link) owned by this user that no one else can enter. */
    static bool isPrivateFolder (const juce::File& folder);
    /** Creates the folder with mode 0700 (its parents as usual), or closes an own folder to others;
        true when it is then private. */
    static bool makePrivateFolder (const juce::File& folder);

    juce::File getLockFile() const { return folder.getChildFile (baseName + ".lock"); }
    juce::File getPipeBase() const { return folder.getChildFile (baseName + ".pipe"); }

private:
    void connectionMade() override {}
    void connectionLost() override {}
    void messageReceived (const juce::MemoryBlock& message) override;

    juce::File folder;
    juce::String baseName;
    int lockHandle = -1; // an flock'ed descriptor: released by the system even when the process dies
    bool isPrimary = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SingleInstanceLink)
};
} // namespace cmn
