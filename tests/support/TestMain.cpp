#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>

namespace
{
/** Points HOME and the XDG folders at a fresh temporary folder so that no test touches the real home. */
void isolateHomeFolder()
{
    juce::File base (juce::SystemStats::getEnvironmentVariable ("ORVIX_TEST_TMP", "/tmp"));
    auto home = base.getChildFile ("home-" + juce::String (juce::Time::currentTimeMillis()) + "-"
                                   + juce::String (juce::Random::getSystemRandom().nextInt (1 << 30)));
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
    unsetenv ("XDG_DOCUMENTS_DIR");
}
} // namespace

int main (int argc, char** argv)
{
    isolateHomeFolder();
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    return RUN_ALL_TESTS();
}
