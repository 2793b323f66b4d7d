#pragma once

namespace cmn
{
/** What the toolbar's input-muted indicator reaches among its ancestors: the standalone program's client
    window, which opens the audio settings. Plug-in editors have no such ancestor. */
class InputMuteHost
{
public:
    virtual ~InputMuteHost() = default;
    virtual void showAudioSettings() = 0;
};
} // namespace cmn
