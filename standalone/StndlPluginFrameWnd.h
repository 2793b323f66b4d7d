#pragma once

#include "StndlPluginHolder.h"

#include <framework/editor/AudioSettingsHost.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace cmn
{
/** The standalone program's main window: owns the plug-in holder, hosts the editor in its client window,
    keeps its position in the settings file and ends the program when closed. */
class StndlPluginFrameWnd : public juce::DocumentWindow,
                            public AudioSettingsHost
{
public:
    static constexpr const char* posXKey = "posX";
    static constexpr const char* posYKey = "posY";

    StndlPluginFrameWnd (const juce::String& title, juce::Colour backgroundColour, juce::PropertySet* settings,
                         const juce::String& preferredDefaultDeviceName = {},
                         const juce::Array<StndlPluginHolder::ChannelConfig>& channels = {});
    ~StndlPluginFrameWnd() override;

    void closeButtonPressed() override;
    virtual StndlPluginHolder* getPluginHolder() { return holder.get(); }
    /** The editor's main menu opens the audio settings here, through the holder (nothing without one). */
    void showAudioSettingsDialog (juce::Component* parent) override;

    /** Where a window of the given size goes: the stored position kept on the display that holds most of
        it (or the nearest), or centred on the primary display when no position is stored (either key absent).
        userAreas: the displays' user areas, the primary display first. */
    static juce::Rectangle<int> restoreWindowPosition (const juce::PropertySet* settings, int width, int height,
                                                       const juce::Array<juce::Rectangle<int>>& userAreas);
    static juce::Array<juce::Rectangle<int>> getDesktopUserAreas();

private:
    std::unique_ptr<StndlPluginHolder> holder;
    juce::PropertySet* settings = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StndlPluginFrameWnd)
};
} // namespace cmn
