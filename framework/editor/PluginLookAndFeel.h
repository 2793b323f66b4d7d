#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include <atomic>

namespace cmn
{
/** The dark look-and-feel shared by the whole editor: palette, the embedded Roboto fonts and JUCE's
    widgets drawn in that style. One process-wide instance; widget look-and-feels derive from it. */
class PluginLookAndFeel : public juce::LookAndFeel_V4,
                          public juce::DeletedAtShutdown
{
public:
    /** A slider that draws its thumb from an image (the level faders' volume slider): its thumb radius
        follows the image scaled to the slider's height. */
    struct ThumbImageSlider
    {
        virtual ~ThumbImageSlider() = default;
        /** The thumb picture; a null image when it could not be decoded. */
        virtual const juce::Image& getThumbImage() const = 0;
    };

    PluginLookAndFeel();
    ~PluginLookAndFeel() override;

    /** The shared instance, made on first use. Make it on the message thread first (the editor does):
        building it loads typefaces, which JUCE's font lists do not allow from other threads. [any thread]
        Null only when asked from inside its own construction. */
    static PluginLookAndFeel* getInstance();

    /** A height of factor font heights of the shared instance, in whole pixels. */
    static int getScaledFontHeight (float factor);

    /** The standard row and button height: 1.8 font heights (29 for the 16 px font). */
    virtual int getStandardHeight();
    virtual const juce::Colour& getButtonColour();
    virtual const juce::Colour& getButtonOverColour();
    virtual const juce::Colour& getButtonDownColour();
    virtual const juce::Colour& getButtonTextColour();

    // Buttons
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour, bool isHighlighted, bool isDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    int getTextButtonWidthToFitText (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool isHighlighted, bool isDown) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool isHighlighted, bool isDown) override;
    void drawDrawableButton (juce::Graphics&, juce::DrawableButton&, bool isHighlighted, bool isDown) override;

    // Alert windows
    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea, juce::TextLayout&) override;
    int getAlertWindowButtonHeight() override;
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getAlertWindowFont() override;

    // Popup menus
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive, bool isHighlighted,
                            bool isTicked, bool hasSubMenu, const juce::String& text, const juce::String& shortcutKeyText,
                            const juce::Drawable* icon, const juce::Colour* textColour) override;
    void drawPopupMenuSectionHeader (juce::Graphics&, const juce::Rectangle<int>& area, const juce::String& sectionName) override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight, int& idealWidth, int& idealHeight) override;

    // Combo boxes, labels, sliders, tabs
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu (juce::ComboBox&, juce::Label&) override;
    juce::Font getLabelFont (juce::Label&) override;
    int getSliderThumbRadius (juce::Slider&) override;
    juce::Font getSliderPopupFont (juce::Slider&) override;
    int getTabButtonBestWidth (juce::TabBarButton&, int tabDepth) override;

    // Document windows
    void drawDocumentWindowTitleBar (juce::DocumentWindow&, juce::Graphics&, int width, int height, int titleSpaceX, int titleSpaceWidth,
                                     const juce::Image* icon, bool drawTitleTextOnLeft) override;
    juce::Button* createDocumentWindowButton (int buttonType) override;

    // Tooltips
    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos, juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    juce::Colour frameColour { 0xff17212b };
    juce::Colour frameOverColour { 0xff2c3847 };
    juce::Colour warningColour { 0xffe92539 };
    juce::Colour backgroundColour { 0xff0e1621 };
    juce::Colour panelColour { 0xff17212b };
    juce::Colour accentColour { 0xff276899 };
    juce::Colour outlineColour { 0xff484848 };
    juce::Colour textColour { 0xfffcfcfc };
    juce::Colour iconColour { 0xff708499 };
    juce::Colour iconOnColour { 0xff6ab2f2 };
    juce::Colour buttonColour { 0xff1d2a39 };
    juce::Colour buttonOverColour { 0xff233446 };
    juce::Colour buttonDownColour { 0xff192532 };
    juce::Colour buttonTextColour { 0xbffcfcfc };
    juce::Colour menuColour { 0xff17212b };
    juce::Colour menuOverColour { 0xff202b36 };
    juce::Colour barColour { 0xff17212b };

    juce::Font mainFont;
    juce::Font boldFont;

private:
    juce::TextLayout layoutTooltip (const juce::String& text) const;

    static std::atomic<PluginLookAndFeel*> instance;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginLookAndFeel)
};
} // namespace cmn
