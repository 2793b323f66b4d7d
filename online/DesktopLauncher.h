#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace cmn
{
/** Starts desktop helper programs (the web browser and file manager openers) from an argument
    vector, never through a shell. Tests replace the launch with one that records it. */
class DesktopLauncher
{
public:
    /** Gets the program and its arguments, one string each; true when the program was started. */
    using LaunchFunction = std::function<bool (const juce::StringArray& arguments)>;

    /** Runs the installed launch function (by default a detached child process). */
    static bool launch (const juce::StringArray& arguments);

    /** Starts the program as a child process with its output discarded and does not wait for it;
        false when the program is not installed. */
    static bool launchChildProcess (const juce::StringArray& arguments);

    /** True when the program (a name looked up in PATH, or an absolute path) exists and may be run. */
    static bool isProgramAvailable (const juce::String& program);

    /** Installs a launch function (null restores the default) and returns the one it replaces. */
    static LaunchFunction setLaunchFunction (LaunchFunction function);

    /** Installs a launch function for its own lifetime. */
    class ScopedOverride
    {
    public:
        explicit ScopedOverride (LaunchFunction function);
        ~ScopedOverride();

    private:
        LaunchFunction previous;
        JUCE_DECLARE_NON_COPYABLE (ScopedOverride)
    };

private:
    DesktopLauncher() = delete;
};
} // namespace cmn
