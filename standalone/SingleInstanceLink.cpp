#include "SingleInstanceLink.h"

#include <plugin/ProductInfo.h>

#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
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

bool SingleInstanceLink::isPrivateFolder (const juce::File& folder)
{
    struct stat info {};
    return ::lstat (folder.getFullPathName().toRawUTF8(), &info) == 0 && S_ISDIR (info.st_mode)
           && info.st_uid == ::getuid() && (info.st_mode & 0077) == 0;
}

juce::File SingleInstanceLink::getRuntimeFolder()
{
    const auto runtime = juce::SystemStats::getEnvironmentVariable ("XDG_RUNTIME_DIR", {});
    if (juce::File::isAbsolutePath (runtime) && isPrivateFolder (juce::File (runtime)))
        return juce::File (runtime);

    // Without a runtime folder of the user's own: a folder made private under the user's cache.
    const auto cacheHome = juce::SystemStats::getEnvironmentVariable ("XDG_CACHE_HOME", {});
    const auto cache = juce::File::isAbsolutePath (cacheHome) ? juce::File (cacheHome) : juce::File ("~").getChildFile (".cache");
    return cache.getChildFile (orvix::product::maker).getChildFile ("run");
}

bool SingleInstanceLink::makePrivateFolder (const juce::File& folder)
{
    if (! folder.getParentDirectory().createDirectory())
        return false;
    ::mkdir (folder.getFullPathName().toRawUTF8(), 0700);
    if (isPrivateFolder (folder))
        return true;

    // Ours but readable by others (made by an older version, or a loose umask): close it.
    struct stat info {};
    if (::lstat (folder.getFullPathName().toRawUTF8(), &info) == 0 && S_ISDIR (info.st_mode) && info.st_uid == ::getuid())
        ::chmod (folder.getFullPathName().toRawUTF8(), 0700);
    return isPrivateFolder (folder);
}

bool SingleInstanceLink::becomePrimaryOrHandOver (const juce::String& commandLine)
{
    // A lock in a folder others can write to could be taken or replaced by them: without a private
    // folder this instance runs on its own, as the only safe choice left.
    if (! makePrivateFolder (folder))
        return true;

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
        // Sent with its terminating zero: JUCE delivers no message of zero bytes, and the empty command
        // line of a plain start is the one that has to bring the running window to the front.
        const auto text = commandLine.toStdString();
        sendMessage (juce::MemoryBlock (text.c_str(), text.size() + 1));
        disconnect();
    }
    return false;
}

void SingleInstanceLink::messageReceived (const juce::MemoryBlock& message)
{
    if (isPrimary && onAnotherInstanceStarted != nullptr)
    {
        const auto* text = static_cast<const char*> (message.getData());
        onAnotherInstanceStarted (juce::String::fromUTF8 (text, (int) ::strnlen (text, message.getSize())));
    }
}
} // namespace cmn
