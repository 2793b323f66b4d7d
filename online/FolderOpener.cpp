/*
 * Passes only existing directories to the launcher, so a file's path returns false.
 */
#include "FolderOpener.h"

#include "DesktopLauncher.h"

namespace cmn
{
bool openFolderInFileManager (const juce::File& folder)
{
    if (! folder.isDirectory())
        return false;
    return DesktopLauncher::launch ({ "xdg-open", folder.getFullPathName() });
}
} // namespace cmn
