#include "SingleInstanceLink.h"

#include <framework/processor/PropertiesOptions.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace cmn
{
namespace
{
constexpr int handOverTimeoutMs = 2000;
} // namespace

SingleInstanceLink::SingleInstanceLink (const juce::String& name, juce::File folderToUse)
    : juce::InterprocessConnection (true, 0x4b764f78),
      folder (std::move (folderToUse)),
      baseName (juce::File::createLegalFileName (name).replaceCharacter (' ', '_'))
{
}

SingleInstanceLink::~SingleInstanceLink()
{
    disconnect();
    if (lockHandle >= 0)
        ::close (lockHandle);
}

juce::File SingleInstanceLink::getRuntimeFolder()
{
    const auto runtime = juce::SystemStats::getEnvironmentVariable ("XDG_RUNTIME_DIR", {});
    if (juce::File::isAbsolutePath (runtime) && juce::File (runtime).isDirectory())
        return juce::File (runtime);

    const auto options = createPropertiesOptions ("_app", ".cfg");
    return juce::File (options.folderName);
}

bool SingleInstanceLink::becomePrimaryOrHandOver (const juce::String& commandLine)
{
    folder.createDirectory();

    // flock, unlike record locks, also excludes a second holder inside the same process.
    lockHandle = ::open (getLockFile().getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockHandle >= 0 && ::flock (lockHandle, LOCK_EX | LOCK_NB) == 0)
    {
        isPrimary = true;
        // An instance that crashed may have left its FIFOs behind: reuse them.
        createPipe (getPipeBase().getFullPathName(), -1, false);
        return true;
    }

    if (lockHandle >= 0)
        ::close (lockHandle);
    lockHandle = -1;
    if (connectToPipe (getPipeBase().getFullPathName(), handOverTimeoutMs))
    {
        const auto text = commandLine.toStdString();
        sendMessage (juce::MemoryBlock (text.data(), text.size()));
        disconnect();
    }
    return false;
}

void SingleInstanceLink::messageReceived (const juce::MemoryBlock& message)
{
    if (isPrimary && onAnotherInstanceStarted != nullptr)
        onAnotherInstanceStarted (message.toString());
}
} // namespace cmn
