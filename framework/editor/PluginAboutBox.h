#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace cmn
{
class PluginEditor;

/** The content of the About dialog: product logo, title, version with the plug-in format and the maker's
    notice, all painted into a 400 x 400 box. */
class PluginAboutBox : public juce::Component
{
public:
    /** The bands the box paints into, for a box of the given size. */
    struct Layout
    {
        juce::Rectangle<int> logo; // empty without a logo
        juce::Rectangle<int> title, version, notice;
        float titleFontHeight = 0.0f, versionFontHeight = 0.0f, noticeFontHeight = 0.0f;
    };

    /** Made for an editor: the editor's logo and its processor's plug-in format. */
    explicit PluginAboutBox (PluginEditor& editor);
    /** Made from a logo resource id and the plug-in format directly. */
    PluginAboutBox (int logoResourceId, juce::AudioProcessor::WrapperType wrapperType);

    void paint (juce::Graphics& g) override;

    Layout getLayout() const;
    /** "ver. " and the version, followed by the plug-in format in parentheses except in the standalone program. */
    juce::String getVersionText() const;
    static juce::String getNoticeText();
    const juce::Image& getLogoImage() const noexcept { return logoImage; }

private:
    // The editor is never reached after construction: the dialog may delete the box after the editor is gone.
    PluginEditor* editor = nullptr;
    juce::Image logoImage;
    juce::AudioProcessor::WrapperType wrapperType;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginAboutBox)
};
} // namespace cmn
