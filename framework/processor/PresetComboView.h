#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace cmn
{
/** What the preset manager needs of the toolbar's preset combo. The editor's combo implements it; tests
    use a plain object. The manager holds it only through a weak reference. */
class PresetComboView
{
public:
    virtual ~PresetComboView() = default;

    /** Refills the items and menu from the preset list tree; selects currentItemId without notification
        when it is above 0. */
    virtual void fillPresets (const juce::XmlElement& presetList, int currentItemId) = 0;

    /** The selected item id; 0 when none. */
    virtual int getSelectedPresetId() const = 0;

    /** Selects an item. With notification, onPresetChange runs later on the message thread; selecting the
        id already shown does nothing. */
    virtual void selectPresetId (int itemId, bool notify) = 0;

    /** Shows or hides the unsaved-changes marker. */
    virtual void setHasChanges (bool hasChanges) = 0;

    /** Tells the combo's own listeners (the toolbar) that a preset was loaded. */
    virtual void sendPresetLoaded() = 0;

    /** Set by the preset manager: the combo's selection changed with notification. */
    std::function<void()> onPresetChange;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (PresetComboView)
};
} // namespace cmn
