#pragma once

namespace cmn
{
/** What the processor asks of its editor about presets: the framework editor implements it and forwards
    to its preset manager, so the processor needs no editor or preset-manager declaration. */
class PresetListHost
{
public:
    virtual ~PresetListHost() = default;

    /** [message thread] Rescans the preset folder; false when the editor has no preset manager. */
    virtual bool rebuildPresetList() = 0;
};
} // namespace cmn
