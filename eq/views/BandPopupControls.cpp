/*
 * Gives the band pop-up's fields and lists their look and turns typed text into parameter changes.
 * A change of the parameter, or a field's own refresh mark, leads at the frame tick to
 * showCurrentValue, where the derived class formats the value. The other way, loss of focus leads
 * to commit, which strips a prefix, lets the derived class normalise the number, writes it and
 * marks a refresh. Fields and lists share the pop-up's one look-and-feel object, which must exist
 * for as long as they use it.
 */
#include "BandPopupControls.h"

#include <eq/engine/SideChainBandIds.h>
#include <eq/engine/EqParameters.h>

namespace bdx
{
namespace
{
const juce::String numberCharacters (".-0123456789");

/** A typed number as a proportion of the range; out-of-range numbers land on the nearer end. */
double toProportion (const juce::NormalisableRange<float>& range, const juce::String& text)
{
    // Text without a leading number reads as 0, and a unit after the number is ignored. With a
    // range from 20 to 20000, "5Hz" is raised to 20 and gives 0.0.
    return range.convertTo0to1 (juce::jlimit (range.start, range.end, (float) text.getDoubleValue()));
}
} // namespace

//==============================================================================
BandPopup::PopupLookAndFeel::PopupLookAndFeel (BandPopup& p, ViewStyle& style, juce::Component* parentForMenus)
    : popup (p),
      font (style.fontHeight.load() * style.popupFontScale, juce::Font::plain),
      textColour (style.textColour),
      outlineColour (style.popupOutline),
      backgroundColour (style.popupBackground),
      highlightColour (style.popupHighlight),
      menuParent (parentForMenus)
{
}

void BandPopup::PopupLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // Without the focus nothing is drawn, so the panel's background shows through.
    if (editor.hasKeyboardFocus (true))
    {
        g.setColour (highlightColour);
        g.fillRect (0, 0, width, height);
    }
}

void BandPopup::PopupLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                                                int buttonW, int buttonH, juce::ComboBox& box)
{
    if (isButtonDown || box.isPopupActive())
    {
        g.setColour (highlightColour);
        g.fillRect (0, 0, width, height);
    }

    const auto h = (float) box.getHeight();
    // For h = 26 and a button of 23 by 26 the arrow is 17.8 wide and 7.8 high. The jmax calls stop
    // a very narrow button from giving a negative size.
    const juce::Rectangle<float> arrow ((float) buttonX + 0.1f * h, (float) buttonY + 0.35f * h, juce::jmax ((float) buttonW - 0.2f * h, 0.0f),
                                        juce::jmax ((float) buttonH - 0.7f * h, 0.0f));
    juce::Path triangle;
    triangle.addTriangle (arrow.getTopLeft(), arrow.getTopRight(), { arrow.getCentreX(), arrow.getBottom() });

    const auto alpha = box.isEnabled() ? 0.9f : 0.2f; // isEnabled also sees a disabled parent
    g.setColour (textColour.withAlpha ((juce::uint8) juce::jlimit (0, 255, juce::roundToInt (alpha * 255.0f))));
    g.fillPath (triangle);
}

void BandPopup::PopupLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // In a box of 100 by 26 the label spans x 1 to 77, which leaves 23 pixels for the arrow
    // button.
    label.setBounds (1, 1, box.getWidth() - box.getHeight() + 2, box.getHeight() - 2);
    label.setFont (getComboBoxFont (box));
    label.setJustificationType (juce::Justification::centred);
    label.setMouseCursor (box.getMouseCursor());
}

void BandPopup::PopupLookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                                             int& idealWidth, int& idealHeight)
{
    LookAndFeel_V4::getIdealPopupMenuItemSize (text, isSeparator, standardMenuItemHeight, idealWidth, idealHeight);
    idealHeight = juce::roundToInt ((float) idealHeight * 1.25f);
}

void BandPopup::PopupLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.fillAll (backgroundColour);
    g.setColour (outlineColour);
    g.drawRect (0, 0, width, height, 1);
}

juce::Component* BandPopup::PopupLookAndFeel::getParentComponentForMenuOptions (const juce::PopupMenu::Options& options)
{
    // The parent given at construction wins over the one in the menu's options; the pop-up's own
    // parent is the last resort.
    if (menuParent != nullptr)
        return menuParent;
    if (auto* parent = options.getParentComponent())
        return parent;
    return popup.getParentComponent();
}

//==============================================================================
juce::String BandPopup::PopupEditor::NumberRestriction::filterNewText (juce::TextEditor& editor, const juce::String& newInput)
{
    // Selected characters are not counted, because the new text replaces them. With "1000.0Hz" and
    // no selection six count, so two more fit: "12a3" is reduced to "123" and cut to "12". With
    // everything selected all eight places are free.
    const auto text = editor.getText();
    const auto selection = editor.getHighlightedRegion();
    int kept = 0;
    for (int i = 0; i < text.length(); ++i)
        if (! selection.contains (i) && numberCharacters.containsChar (text[i]))
            ++kept;

    return newInput.retainCharacters (numberCharacters).substring (0, juce::jmax (0, maxNumberLength - kept));
}

BandPopup::PopupEditor::PopupEditor (BandPopup& p, std::uint64_t band, const char* shortId)
    : popup (p),
      paramId (makeBandParamId (shortId, (unsigned) band))
{
    auto& popupLookAndFeel = popup.getPopupLookAndFeel();
    setFont (popupLookAndFeel.font);
    setColour (juce::TextEditor::textColourId, popupLookAndFeel.textColour);
    setColour (juce::TextEditor::highlightedTextColourId, popupLookAndFeel.textColour);

    setBorder ({ 0, 0, 0, 0 });
    setJustification (juce::Justification::centred);
    setWhitespaceUnderlined (false);
    setLookAndFeel (&popupLookAndFeel);

    setInputFilter (new NumberRestriction(), true);

    // Both keys only give the focus away; the write then happens in focusLost, so Escape commits
    // an edited text just as Return does.
    onEscapeKey = [this] { giveAwayKeyboardFocus(); };
    onReturnKey = [this] { giveAwayKeyboardFocus(); };
    onTextChange = [this] { dirty = true; };

    if (paramId.isNotEmpty())
        watch.add (popup.getParams(), paramId);
    // The first value is shown through a mark rather than a direct call: showValue is pure virtual
    // here, and the derived class does not exist yet while this constructor runs.
    refreshBit = watch.addMark();
    watch.mark (refreshBit);
}

BandPopup::PopupEditor::~PopupEditor()
{
    // The look belongs to the pop-up, so the field lets go of it before it is destroyed itself.
    setLookAndFeel (nullptr);
}

void BandPopup::PopupEditor::showCurrentValue()
{
    if (auto* value = popup.getParams().getRawParameterValue (paramId))
        showValue (value->load());
}

void BandPopup::PopupEditor::showText (const juce::String& text)
{
    // Kept for commit, which compares the field with it to detect an edit.
    shownText = text;
    setText (text, false);
}

void BandPopup::PopupEditor::focusLost (juce::Component::FocusChangeType cause)
{
    juce::TextEditor::focusLost (cause);
    commit();
}

void BandPopup::PopupEditor::commit()
{
    // The change notice of the last keystroke may still be queued when the focus goes: a text that
    // differs from the one shown counts as edited too.
    if (! dirty && getText() == shownText)
        return;
    dirty = false;

    // Skips leading letters and one colon, so "Q:0.707" becomes "0.707". In a text of letters
    // alone nothing is left, which reads as 0 and is then limited to the range.
    auto text = getText().trim();
    int start = 0;
    while (start < text.length() && juce::CharacterFunctions::isLetter (text[start]))
        ++start;
    if (start > 0 && start < text.length() && text[start] == ':')
        ++start;
    const auto value = textToValue (text.substring (start));

    if (auto* parameter = popup.getParams().getParameter (paramId))
    {
        // The gesture brackets the write, so that the host sees it as one edit by the user.
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost ((float) value);
        parameter->endChangeGesture();
    }

    // Shown in the field's own format, also when the value did not change.
    watch.mark (refreshBit);
}

//==============================================================================
void BandPopup::FreqEditor::showValue (float value)
{
    showText (juce::String ((double) value, 1) + "Hz");
}

double BandPopup::FreqEditor::textToValue (const juce::String& text)
{
    return toProportion (bandFrequencyRange, text);
}

void BandPopup::GainEditor::showValue (float value)
{
    showText ((value > 0.0f ? "+" : "") + juce::String ((double) value, 1) + "dB");
}

double BandPopup::GainEditor::textToValue (const juce::String& text)
{
    // The plus sign and the unit may still be in the edited text: "+3.0dB" reads as 3.
    return toProportion (bandGainRange, text);
}

void BandPopup::QEditor::showValue (float value)
{
    showText ("Q:" + juce::String ((double) value, 3));
}

double BandPopup::QEditor::textToValue (const juce::String& text)
{
    return toProportion (bandQRange, text);
}

//==============================================================================
BandPopup::PopupComboBox::PopupComboBox (BandPopup& p, const juce::StringArray& items)
    : popup (p)
{
    auto& popupLookAndFeel = popup.getPopupLookAndFeel();
    setColour (juce::ComboBox::textColourId, popupLookAndFeel.textColour);
    setColour (juce::ComboBox::buttonColourId, popupLookAndFeel.textColour);

    // Set on the shared look, not on the box, because the menu takes its colours from there.
    popupLookAndFeel.setColour (juce::PopupMenu::textColourId, popupLookAndFeel.textColour);
    popupLookAndFeel.setColour (juce::PopupMenu::highlightedTextColourId, popupLookAndFeel.textColour);
    popupLookAndFeel.setColour (juce::PopupMenu::highlightedBackgroundColourId, popupLookAndFeel.highlightColour);

    // Ids start at 1 because a ComboBox uses 0 for no selection; applyTypeChange relies on this
    // numbering.
    addItemList (items, 1);
    setScrollWheelEnabled (false);
    setLookAndFeel (&popupLookAndFeel);
    // positionComboBoxText copies this cursor to the label, which covers most of the box.
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}
} // namespace bdx
