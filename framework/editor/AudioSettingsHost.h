#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace cmn
{
/** A window around the editor that can show the audio device settings (the standalone program's
    main window); the editor's main menu finds it among its parents. */
class AudioSettingsHost
{
public:
    virtual ~AudioSettingsHost() = default;

    /** Shows the audio and MIDI device settings over the parent component. */
    virtual void showAudioSettingsDialog (juce::Component* parent) = 0;
};
} // namespace cmn
