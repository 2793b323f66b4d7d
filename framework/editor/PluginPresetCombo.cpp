#include "PluginPresetCombo.h"

#include "PluginEditor.h"
#include "PluginLookAndFeel.h"

#include <framework/processor/PluginPresetManager.h>
#include <framework/processor/PresetList.h>

namespace cmn
{
namespace
{
/** Ticks the item with the id and every submenu item on the way to it; true when something was ticked. */
bool tickAlongPath (juce::PopupMenu& menu, int selectedId)
{
    bool anyTicked = false;
    for (juce::PopupMenu::MenuItemIterator iterator (menu, false); iterator.next();)
    {
        auto& item = iterator.getItem();
        if (item.subMenu != nullptr)
            item.isTicked = tickAlongPath (*item.subMenu, selectedId);
        else if (! item.isSeparator)
            item.isTicked = item.itemID != 0 && item.itemID == selectedId;
        anyTicked = anyTicked || item.isTicked;
    }
    return anyTicked;
}

void tickFlat (juce::PopupMenu& menu, int selectedId)
{
    for (juce::PopupMenu::MenuItemIterator iterator (menu, true); iterator.next();)
        if (auto& item = iterator.getItem(); item.itemID != 0)
            item.isTicked = item.itemID == selectedId;
}
} // namespace

PluginPresetCombo::PluginPresetCombo (PluginEditor& ownerEditor)
    : juce::ComboBox (juce::String()),
      editor (ownerEditor)
{
    setOpaque (true);
    // The base's change callback carries the preset manager's handler, set and cleared by the manager.
    onChange = [this] {
        switchPending = false;
        if (onPresetChange)
            onPresetChange();
    };
}

PluginPresetCombo::~PluginPresetCombo()
{
    onChange = nullptr;
}

PluginPresetCombo* PluginPresetCombo::findIn (juce::Component* parent)
{
    if (parent == nullptr)
        return nullptr;
    if (auto* combo = dynamic_cast<PluginPresetCombo*> (parent))
        return combo;
    for (auto* child : parent->getChildren())
        if (auto* combo = findIn (child))
            return combo;
    return nullptr;
}

//==============================================================================
void PluginPresetCombo::fillPresets (const juce::XmlElement& presetList, int currentItemId)
{
    clear (juce::dontSendNotification);
    presetMenu.clear();
    addPresetMenuItems (presetList, &presetMenu);
    if (currentItemId > 0)
        setSelectedId (currentItemId, juce::dontSendNotification);
    // The toolbar's buttons depend on the list and on the current entry (Delete for a user preset, the
    // ends for Previous and Next): after a Save As they would otherwise wait for the next undo news.
    sendChangeMessage();
}

void PluginPresetCombo::addPresetMenuItems (const juce::XmlElement& parent, juce::PopupMenu* menu)
{
    for (auto* child : parent.getChildIterator())
    {
        if (child->hasAttribute (PresetList::uidKey))
        {
            const int itemId = child->getIntAttribute (PresetList::itemIdKey, 0);
            if (itemId < 1)
                continue;
            auto text = child->getStringAttribute (PresetList::presetNameKey);
            if (text.isEmpty())
                text = unnamedPresetText;
            addItem (text, itemId);
            if (menu != nullptr)
                menu->addItem (itemId, text, true, false);
            continue;
        }

        if (child->getNumChildElements() == 0)
            continue;
        const auto name = child->getStringAttribute (PresetList::folderNameKey);
        if (name.isNotEmpty())
            addSectionHeading (name);

        if (menu == nullptr)
        {
            addPresetMenuItems (*child, nullptr);
        }
        else if (! name.equalsIgnoreCase (PresetList::userFolderName))
        {
            juce::PopupMenu subMenu;
            addPresetMenuItems (*child, &subMenu);
            if (subMenu.getNumItems() > 0) // a category of empty folders stays out of the menu
                menu->addSubMenu (name, subMenu);
        }
        else
        {
            // The user's presets sit in the menu itself, after a separator.
            menu->addSeparator();
            addPresetMenuItems (*child, menu);
        }
    }
}

void PluginPresetCombo::selectPresetId (int itemId, bool notify)
{
    if (! notify)
    {
        // A display refresh (parameter, undo or A/B news arriving before the posted change) must not turn
        // the selection back: the change would then load the old preset instead of the chosen one.
        if (! switchPending)
        {
            const auto shownId = getSelectedId();
            const auto shownText = getText();
            setSelectedId (itemId, juce::dontSendNotification);
            if (getSelectedId() != shownId || getText() != shownText)
                sendChangeMessage();
        }
        return;
    }

    const auto shownId = getSelectedId();
    const auto shownText = getText();
    setSelectedId (itemId, juce::sendNotificationAsync);
    // Selecting what is already shown posts nothing, so nothing would clear the mark.
    if (getSelectedId() != shownId || getText() != shownText)
        switchPending = true;
}

void PluginPresetCombo::setHasChanges (bool shouldShowChanges)
{
    // Asked after every parameter change, which while a host automates is hundreds of times a second.
    if (hasChanges == shouldShowChanges)
        return;
    hasChanges = shouldShowChanges;
    repaint();
    sendChangeMessage();
}

PluginPresetManager* PluginPresetCombo::findPresetManager() const
{
    return editor.getPresetManager();
}

juce::Label* PluginPresetCombo::findTextLabel() const
{
    for (auto* child : getChildren())
        if (auto* textLabel = dynamic_cast<juce::Label*> (child))
            return textLabel;
    return nullptr;
}

//==============================================================================
juce::PopupMenu PluginPresetCombo::makePopupMenu()
{
    const bool useTree = presetMenu.getNumItems() > 0;
    auto menu = useTree ? presetMenu : *getRootMenu();

    if (menu.getNumItems() == 0)
        menu.addItem (1, getTextWhenNoChoicesAvailable(), false, false);
    else if (useTree)
        tickAlongPath (menu, getSelectedId());
    else
        tickFlat (menu, getSelectedId());
    return menu;
}

void PluginPresetCombo::showPopup()
{
    popupShowing = true;
    auto menu = makePopupMenu();

    auto& lf = getLookAndFeel();
    menu.setLookAndFeel (&lf);
    auto options = juce::PopupMenu::Options().withTargetComponent (this);
    if (auto* textLabel = findTextLabel())
        options = lf.getOptionsForComboBoxPopupMenu (*this, *textLabel);
    // Inside the editor's own window: a plug-in's menu must not open a desktop window of its own.
    menu.showMenuAsync (options.withParentComponent (&editor),
                        juce::ModalCallbackFunction::forComponent (onPresetMenuResult, this));
}

void PluginPresetCombo::onPresetMenuResult (int result, PluginPresetCombo* combo)
{
    if (combo == nullptr)
        return;

    combo->popupShowing = false;
    combo->hidePopup();
    combo->repaint();
    if (result == 0)
        return;

    if (auto* manager = combo->findPresetManager())
        manager->selectPreset (result); // may ask about unsaved changes first
    else
        combo->selectPresetId (result, true);
}

//==============================================================================
bool PluginPresetCombo::keyPressed (const juce::KeyPress& key)
{
    // The base class would select the neighbour with a notification, which loads it straight away and drops
    // unsaved changes unasked.
    if (key == juce::KeyPress::upKey || key == juce::KeyPress::leftKey)
    {
        stepSelection (-1);
        return true;
    }
    if (key == juce::KeyPress::downKey || key == juce::KeyPress::rightKey)
    {
        stepSelection (1);
        return true;
    }
    return juce::ComboBox::keyPressed (key); // Return opens the menu
}

void PluginPresetCombo::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (! wheelEnabled || popupShowing || isPopupActive() || e.eventComponent != this || wheel.deltaY == 0.0f)
    {
        juce::Component::mouseWheelMove (e, wheel);
        return;
    }

    wheelAccumulator += wheel.deltaY * 5.0f;
    // One step per event at most: a step may open the unsaved-changes question, and one is enough.
    if (std::abs (wheelAccumulator) > 1.0f)
    {
        const int delta = wheelAccumulator > 0.0f ? -1 : 1;
        wheelAccumulator = 0.0f;
        stepSelection (delta);
    }
}

void PluginPresetCombo::stepSelection (int delta)
{
    int target = 0;
    for (int i = getSelectedItemIndex() + delta; juce::isPositiveAndBelow (i, getNumItems()); i += delta)
    {
        if (isItemEnabled (getItemId (i)))
        {
            target = getItemId (i);
            break;
        }
    }
    if (target == 0)
        return;

    if (auto* manager = findPresetManager())
        manager->selectPreset (target);
    else
        selectPresetId (target, true);
}

//==============================================================================
void PluginPresetCombo::resized()
{
    // Only paint draws the text.
    if (auto* textLabel = findTextLabel())
        textLabel->setBounds ({});
}

void PluginPresetCombo::paint (juce::Graphics& g)
{
    auto& lf = *PluginLookAndFeel::getInstance();
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const float corner = findParentComponentOfClass<juce::ChoicePropertyComponent>() != nullptr ? 0.0f : 3.0f;

    g.setColour (lf.backgroundColour);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, corner);
    g.setColour (lf.outlineColour);
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f), corner, 1.0f);

    if (hasChanges)
    {
        g.setFont (lf.boldFont);
        g.setColour (lf.iconOnColour);
        g.drawText ("*", 0, 0, 20, getHeight(), juce::Justification::centred, true);
    }

    auto text = getText();
    if (text.isEmpty())
        text = getTextWhenNothingSelected();
    if (text.isNotEmpty())
    {
        g.setFont (lf.mainFont);
        g.setColour (lf.textColour);
        g.drawFittedText (text, 20, 0, getWidth(), getHeight(), juce::Justification::centredLeft, 1);
    }

    const float c = (float) (getHeight() / 2);
    juce::Path arrow;
    arrow.startNewSubPath (w - 27.0f, c - 2.0f);
    arrow.lineTo (w - 20.0f, c + 3.0f);
    arrow.lineTo (w - 13.0f, c - 2.0f);
    g.setColour (lf.textColour.withAlpha (isEnabled() ? 0.9f : 0.2f));
    g.strokePath (arrow, juce::PathStrokeType (2.0f));
}
} // namespace cmn
