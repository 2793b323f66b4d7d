#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace cmn
{
/** Options shared by every settings file of the system: named after the product title plus the suffix,
    with the given extension, in the maker's folder of the user's application-data folder, stored as XML
    3 s after a change.

    On Linux the folder is $XDG_CONFIG_HOME/Korvane (~/.config/Korvane when the variable is unset, empty or
    not absolute), so folderName holds that absolute path there; elsewhere it is "Korvane". */
juce::PropertiesFile::Options createPropertiesOptions (juce::String suffix, juce::String extension);
} // namespace cmn
