#pragma once

#include "BandPopup.h"
#include "ViewStyle.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <framework/editor/ParameterWatch.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

namespace bdx
{
/** The band pop-up's compact dark look: highlighted fields and open lists, small triangles for the
    lists' buttons, and list menus that open inside the overlay. */
class BandPopup::PopupLookAndFeel : public juce::LookAndFeel_V4
{
public:
    PopupLookAndFeel (BandPopup& popup, ViewStyle& style, juce::Component* menuParent);

    void fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor) override;
    void drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW, int buttonH,
                       juce::ComboBox& box) override;
    void positionComboBoxText (juce::ComboBox& box, juce::Label& label) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override { return font; }
    juce::Font getPopupMenuFont() override { return font; }
    juce::Font getLabelFont (juce::Label&) override { return font; }
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight, int& idealWidth,
                                    int& idealHeight) override;
    void drawPopupMenuBackground (juce::Graphics& g, int width, int height) override;
    juce::Component* getParentComponentForMenuOptions (const juce::PopupMenu::Options& options) override;

    BandPopup& popup;
    juce::Font font;
    juce::Colour textColour;
    juce::Colour outlineColour;
    juce::Colour backgroundColour;
    juce::Colour highlightColour;
    juce::Component* menuParent;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PopupLookAndFeel)
};

/** A field that shows one band parameter's value with its unit and writes a typed number to it, inside
    a change gesture, when it loses the keyboard focus. */
class BandPopup::PopupEditor : public juce::TextEditor
{
public:
    /** Digits, "." and "-" only, at most this many of them. */
    static constexpr int maxNumberLength = 8;

    PopupEditor (BandPopup& popup, std::uint64_t band, const char* shortId);
    ~PopupEditor() override;

    /** Shows a parameter value as text. */
    virtual void showValue (float value) = 0;
    /** The parameter's normalised value for a typed text, limited to the range's ends. */
    virtual double textToValue (const juce::String& text) = 0;

    /** Whether a refresh of the shown value waits for the frame tick. [any thread] */
    bool isUpdatePending() const noexcept { return watch.isPending(); }

    void focusLost (juce::Component::FocusChangeType cause) override;

    /** Writes the typed value when the text was edited. [message thread] */
    void commit();

    const juce::String& getParamId() const noexcept { return paramId; }

protected:
    /** Replaces the text without a change notification. */
    void showText (const juce::String& text);

private:
    /** Counts only the digits, "." and "-" already in the field against the length limit, so that the
        unit the field shows does not use up the room for typing. */
    class NumberRestriction : public juce::TextEditor::InputFilter
    {
    public:
        juce::String filterNewText (juce::TextEditor& editor, const juce::String& newInput) override;
    };

    BandPopup& popup;
    juce::String paramId;
    bool dirty = false;
    juce::String shownText;

    // Last: it stops listening before anything its callback touches goes. The pop-up goes whenever the
    // hover moves on: a later change of the parameter must not reach it.
    cmn::ParameterWatch watch { [this] (cmn::ParameterWatch::Changes) { showCurrentValue(); } };
    int refreshBit = -1;
    void showCurrentValue();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PopupEditor)
};

/** The frequency field: 1000.0Hz. */
class BandPopup::FreqEditor : public BandPopup::PopupEditor
{
public:
    using PopupEditor::PopupEditor;
    void showValue (float value) override;
    double textToValue (const juce::String& text) override;
};

/** The gain field: +3.0dB, -2.5dB, 0.0dB. */
class BandPopup::GainEditor : public BandPopup::PopupEditor
{
public:
    using PopupEditor::PopupEditor;
    void showValue (float value) override;
    double textToValue (const juce::String& text) override;
};

/** The Q field: Q:0.707. */
class BandPopup::QEditor : public BandPopup::PopupEditor
{
public:
    using PopupEditor::PopupEditor;
    void showValue (float value) override;
    double textToValue (const juce::String& text) override;
};

/** A drop-down list of the pop-up: item ids 1, 2, 3 ... in order, no wheel. */
class BandPopup::PopupComboBox : public juce::ComboBox
{
public:
    PopupComboBox (BandPopup& popup, const juce::StringArray& items);

private:
    BandPopup& popup;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PopupComboBox)
};
} // namespace bdx
