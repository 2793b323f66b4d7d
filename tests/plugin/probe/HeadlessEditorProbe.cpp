// Loads the built VST3 bundle given as the argument the way a host does and asks it for its editor; prints
// what it got. The plug-in tests run it without a display.
#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdio>

int main (int argc, char* argv[])
{
    if (argc != 2)
    {
        std::fputs ("usage: orvix_vst3_headless_probe <bundle.vst3>\n", stderr);
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> descriptions;
    format.findAllTypesForFile (descriptions, argv[1]);
    if (descriptions.isEmpty())
    {
        std::fputs ("no plug-in in the bundle\n", stderr);
        return 3;
    }

    juce::String error;
    auto plugin = format.createInstanceFromDescription (*descriptions[0], 48000.0, 512, error);
    if (plugin == nullptr)
    {
        std::fprintf (stderr, "not loaded: %s\n", error.toRawUTF8());
        return 4;
    }

    std::printf ("has editor: %s\n", plugin->hasEditor() ? "yes" : "no");
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    std::printf ("editor: %s\n", editor != nullptr ? "made" : "none");
    std::fflush (stdout);
    if (editor != nullptr)
        plugin->editorBeingDeleted (editor.get());
    editor.reset();
    plugin.reset();
    return 0;
}
