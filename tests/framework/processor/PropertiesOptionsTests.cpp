/*
 * Checks the settings-file options first as plain fields, then through a real file on disk. The
 * disk test needs XDG_CONFIG_HOME to hold an absolute, writable folder, and its order matters: no
 * file after a mere read, a file after a change, then the value read back.
 */
#include <framework/processor/PropertiesOptions.h>

#include <gtest/gtest.h>

TEST (PropertiesOptions, NamesFolderFormatAndDelay)
{
    struct Case
    {
        const char *suffix, *extension, *applicationName, *filenameSuffix;
    };
    // A dot is added only where the extension lacks one, so cfg and .cfg both give .cfg. An empty
    // suffix leaves the name bare.
    const Case cases[] = { { "_app", ".cfg", "KV_Orvix_app", ".cfg" },
                           { "_app", "cfg", "KV_Orvix_app", ".cfg" },
                           { "", "settings", "KV_Orvix", ".settings" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.extension);
        const auto options = cmn::createPropertiesOptions (c.suffix, c.extension);
        EXPECT_EQ (options.applicationName, c.applicationName);
        EXPECT_EQ (options.filenameSuffix, c.filenameSuffix);
        EXPECT_EQ (options.osxLibrarySubFolder, "Application Support");
        EXPECT_FALSE (options.commonToAllUsers);
        EXPECT_FALSE (options.ignoreCaseOfKeyNames);
        EXPECT_FALSE (options.doNotSave);
        EXPECT_EQ (options.millisecondsBeforeSaving, 3000);
        EXPECT_EQ (options.storageFormat, juce::PropertiesFile::storeAsXML);
        EXPECT_EQ (options.processLock, nullptr);
    }
}

TEST (PropertiesOptions, SettingsFileLivesInTheXdgConfigFolderAndIsWrittenOnlyAfterAChange)
{
    const juce::File configHome (juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {}));
    const auto expected = configHome.getChildFile ("Korvane/KV_Orvix_app.cfg");
    expected.deleteFile();

    {
        juce::ApplicationProperties properties;
        properties.setStorageParameters (cmn::createPropertiesOptions ("_app", ".cfg"));
        ASSERT_NE (properties.getUserSettings(), nullptr);
        EXPECT_EQ (properties.getUserSettings()->getFile(), expected);
        // Nothing was set, so this must not write. The scope then closes before the check, so a
        // save on destruction would be noticed too.
        properties.saveIfNeeded();
    }
    EXPECT_FALSE (expected.exists());

    {
        juce::ApplicationProperties properties;
        properties.setStorageParameters (cmn::createPropertiesOptions ("_app", ".cfg"));
        properties.getUserSettings()->setValue ("posX", 12);
        // Writes at once instead of waiting out the 3000 ms delay.
        properties.saveIfNeeded();
    }
    ASSERT_TRUE (expected.existsAsFile());
    const auto xml = juce::parseXML (expected);
    ASSERT_NE (xml, nullptr);
    // A new object has to load the 12 from disk, not from the memory of the one that set it.
    EXPECT_EQ (juce::PropertiesFile (cmn::createPropertiesOptions ("_app", ".cfg")).getIntValue ("posX"), 12);

    // A relative or empty variable falls back to ~/.config.
    const auto saved = configHome.getFullPathName();
    setenv ("XDG_CONFIG_HOME", "relative/path", 1);
    const auto fallback = cmn::createPropertiesOptions ("_app", ".cfg").getDefaultFile();
    // Restored before the comparison because the variable belongs to the whole process; later
    // tests would otherwise see the relative path.
    setenv ("XDG_CONFIG_HOME", saved.toRawUTF8(), 1);
    EXPECT_EQ (fallback, juce::File ("~/.config/Korvane/KV_Orvix_app.cfg"));
}
