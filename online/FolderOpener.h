#pragma once

#include <juce_core/juce_core.h>

namespace cmn
{
/** Shows an existing folder in the desktop's file manager with "xdg-open" and the folder's full
    path as its one argument (no shell, so any character in the name stays literal). False when
    the folder does not exist or the opener could not be started. */
bool openFolderInFileManager (const juce::File& folder);
} // namespace cmn
