#pragma once

#include "ViewStyle.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace bdx
{
/** A combo box of the equaliser widgets: a control face with a centred text and an arrow, and a menu
    never narrower than the box that opens inside a given parent. */
class RegularCombobox : public juce::ComboBox
{
public:
    /** Paints the box, its text and its pop-up menu in the style. */
    class LookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        LookAndFeel (juce::ComboBox& box, ViewStyle& style, juce::Component* menuParent);

        juce::Font getPopupMenuFont() override;
        juce::Font getComboBoxFont (juce::ComboBox&) override;
        juce::Font getLabelFont (juce::Label&) override;
        void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
        void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int arrowX, int arrowY, int arrowWidth,
                           int arrowHeight, juce::ComboBox&) override;
        void drawLabel (juce::Graphics&, juce::Label&) override;
        void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
        void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
        void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive, bool isHighlighted,
                                bool isTicked, bool hasSubMenu, const juce::String& text, const juce::String& shortcutKeyText,
                                const juce::Drawable* icon, const juce::Colour* textColour) override;
        void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight, int& idealWidth,
                                        int& idealHeight) override;
        juce::Component* getParentComponentForMenuOptions (const juce::PopupMenu::Options&) override;

        juce::Colour editorFocusFill { 0x26ffffff };
        juce::Component* menuParent = nullptr;
        float fontScale = 1.0f;

    private:
        juce::Font makeFont() const;

        juce::ComboBox& box;
        ViewStyle& style;
        juce::Font defaultFont;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LookAndFeel)
    };

    /** Items get the ids 1, 2, 3 and so on; the menu opens inside menuParent when it is given. */
    RegularCombobox (const juce::StringArray& items, ViewStyle& style, juce::Component* menuParent);
    ~RegularCombobox() override;

    LookAndFeel& getComboLookAndFeel() noexcept { return comboLookAndFeel; }

private:
    ViewStyle& style;
    LookAndFeel comboLookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RegularCombobox)
};
} // namespace bdx
