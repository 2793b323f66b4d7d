/*
 * Builds the JUCE options that place and format a settings file, joining the cleaned product
 * title, the caller's suffix and extension, and a maker folder chosen per platform.
 */
#include "PropertiesOptions.h"

#include "ProcessorLegalName.h"

#include <plugin/ProductInfo.h>

namespace cmn
{
namespace
{
juce::String getMakerFolderName()
{
    const juce::String maker (orvix::product::maker);
#if JUCE_LINUX || JUCE_BSD
    // JUCE would put the folder straight into the home folder; settings belong in the XDG config folder.
    const auto configHome = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    const auto base = juce::File::isAbsolutePath (configHome) ? juce::File (configHome)
                                                              : juce::File ("~").getChildFile (".config");
    // JUCE resolves folderName against the home folder, and an absolute path replaces that base.
    return base.getChildFile (maker).getFullPathName();
#else
    return maker;
#endif
}
} // namespace

juce::PropertiesFile::Options createPropertiesOptions (juce::String suffix, juce::String extension)
{
    juce::PropertiesFile::Options options;
    options.applicationName = ProcessorLegalName (orvix::product::title) + suffix;
    // Both "xml" and ".xml" give ".xml"; an empty extension leaves a lone ".".
    options.filenameSuffix = extension.startsWithChar ('.') ? extension : "." + extension;
    // Only macOS uses this, as the subfolder of Library that holds the maker's folder.
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.folderName = getMakerFolderName();
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    return options;
}
} // namespace cmn
