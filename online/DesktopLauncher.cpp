#include "DesktopLauncher.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace cmn
{
namespace
{
struct LaunchState
{
    std::mutex lock;
    DesktopLauncher::LaunchFunction function;
};

LaunchState& getLaunchState()
{
    static LaunchState state;
    return state;
}

/** Keeps started helpers until they have ended, so that each is reaped rather than left as a
    zombie; freed with JUCE's other shut-down objects (the helpers themselves keep running). */
class ChildProcessReaper : private juce::DeletedAtShutdown
{
public:
    ~ChildProcessReaper() override { clearSingletonInstance(); }

    void keep (std::unique_ptr<juce::ChildProcess> process)
    {
        const juce::ScopedLock sl (lock);
        processes.erase (std::remove_if (processes.begin(), processes.end(), [] (auto& p) { return ! p->isRunning(); }),
                         processes.end());
        processes.push_back (std::move (process));
    }

    JUCE_DECLARE_SINGLETON (ChildProcessReaper, false)

private:
    juce::CriticalSection lock;
    std::vector<std::unique_ptr<juce::ChildProcess>> processes;
};

JUCE_IMPLEMENT_SINGLETON (ChildProcessReaper)
} // namespace

bool DesktopLauncher::launch (const juce::StringArray& arguments)
{
    LaunchFunction function;
    {
        auto& state = getLaunchState();
        const std::lock_guard<std::mutex> guard (state.lock);
        function = state.function;
    }
    return function ? function (arguments) : launchChildProcess (arguments);
}

bool DesktopLauncher::launchChildProcess (const juce::StringArray& arguments)
{
    // JUCE's child process drops empty arguments; a launch with one would run something else.
    if (arguments.isEmpty() || arguments.contains ({}))
        return false;

    // JUCE's child process reports a program that cannot be run as started (the exec fails in the child).
    if (! isProgramAvailable (arguments[0]))
        return false;

    auto process = std::make_unique<juce::ChildProcess>();
    if (! process->start (arguments, 0))
        return false;

    ChildProcessReaper::getInstance()->keep (std::move (process));
    return true;
}

bool DesktopLauncher::isProgramAvailable (const juce::String& program)
{
    const auto isRunnable = [] (const juce::File& file) { return file.existsAsFile() && ::access (file.getFullPathName().toRawUTF8(), X_OK) == 0; };

    if (program.isEmpty())
        return false;
    if (program.containsChar ('/'))
        return juce::File::isAbsolutePath (program) && isRunnable (juce::File (program));

    juce::StringArray folders;
    folders.addTokens (juce::SystemStats::getEnvironmentVariable ("PATH", {}), ":", {});
    for (auto& folder : folders)
        if (juce::File::isAbsolutePath (folder) && isRunnable (juce::File (folder).getChildFile (program)))
            return true;
    return false;
}

DesktopLauncher::LaunchFunction DesktopLauncher::setLaunchFunction (LaunchFunction function)
{
    auto& state = getLaunchState();
    const std::lock_guard<std::mutex> guard (state.lock);
    std::swap (state.function, function);
    return function;
}

DesktopLauncher::ScopedOverride::ScopedOverride (LaunchFunction function)
    : previous (setLaunchFunction (std::move (function)))
{
}

DesktopLauncher::ScopedOverride::~ScopedOverride()
{
    setLaunchFunction (std::move (previous));
}
} // namespace cmn
