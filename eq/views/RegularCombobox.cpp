/*
 * Gives a combo box and its menu the look of the view style. The box owns a look-and-feel object,
 * which JUCE calls to lay out the text and to paint the face, the label and the menu. That object
 * keeps a reference to the box, because the label and menu callbacks are not given it but need its
 * mouse state, width or parent. Colours and the menu and box fonts are derived from the style at
 * each call, so nothing has to be refreshed here when the style changes.
 */
#include "RegularCombobox.h"

#include "ControlColours.h"

namespace bdx
{
RegularCombobox::LookAndFeel::LookAndFeel (juce::ComboBox& b, ViewStyle& s, juce::Component* parent)
    : menuParent (parent), box (b), style (s)
{
}

juce::Font RegularCombobox::LookAndFeel::makeFont() const
{
    return juce::Font (style.fontHeight.load() * fontScale, juce::Font::plain);
}

juce::Font RegularCombobox::LookAndFeel::getPopupMenuFont()
{
    return makeFont();
}
juce::Font RegularCombobox::LookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return makeFont();
}
juce::Font RegularCombobox::LookAndFeel::getLabelFont (juce::Label&)
{
    // drawLabel sets its own font, so this one does not decide how the closed box shows its text.
    return defaultFont;
}

// For a 100 by 24 box the label starts at x = 1 and is 78 wide, which leaves 21 pixels from x = 79
// for the arrow.
void RegularCombobox::LookAndFeel::positionComboBoxText (juce::ComboBox& b, juce::Label& label)
{
    // The label leaves a square strip on the right, which JUCE hands to drawComboBox for the arrow.
    label.setBounds (1, 1, b.getWidth() - b.getHeight() + 2, b.getHeight() - 2);
    label.setFont (getComboBoxFont (b));
    label.setJustificationType (juce::Justification::centred);
    label.setMouseCursor (b.getMouseCursor());
    // Clicks on the text fall through to the box, so it opens the menu wherever it is pressed.
    label.setInterceptsMouseClicks (false, false);
}

void RegularCombobox::LookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int arrowX, int arrowY,
                                                 int arrowWidth, int arrowHeight, juce::ComboBox& b)
{
    // The box keeps its pressed look for as long as its menu is open, not just while the mouse
    // button is held.
    const bool isDown = isButtonDown || b.isPopupActive();
    const bool isOver = b.isMouseOver (true);
    const auto c = makeControlColours (style, isDown, isOver);
    style.drawControlFace (g, { 0.0f, 0.0f, (float) width, (float) height }, c);

    const auto h = (float) b.getHeight();
    // Insets scale with the box height. In a 100 by 24 box the strip at x = 79, 21 wide, gives a
    // triangle area at (81.4, 8.4) of 16.2 by 7.2. The lower limit of 0 keeps a very narrow strip
    // from giving a negative size.
    const juce::Rectangle<float> arrow ((float) arrowX + 0.1f * h, (float) arrowY + 0.35f * h,
                                        juce::jmax ((float) arrowWidth - 0.2f * h, 0.0f), juce::jmax ((float) arrowHeight - 0.7f * h, 0.0f));
    juce::Path triangle;
    triangle.addTriangle (arrow.getTopLeft(), arrow.getTopRight(), { arrow.getCentreX(), arrow.getBottom() });
    g.setColour (b.isEnabled() ? c.getTextColour (true, isDown, isOver) : c.textDisabled);
    g.fillPath (triangle);
}

void RegularCombobox::LookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    const auto c = makeControlColours (style, false, false);
    // The state is read from the box rather than the label, so the text changes colour together
    // with the face.
    const bool isOn = box.isMouseButtonDown (true) || box.isPopupActive();
    g.setColour (c.getTextColour (box.isEnabled(), isOn, box.isMouseOver (true)));
    g.setFont (makeFont());
    g.drawText (label.getText(), 0, 0, label.getWidth(), label.getHeight(), juce::Justification::centred, true);
}

void RegularCombobox::LookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // Without focus nothing is filled, and whatever lies beneath the editor stays visible.
    if (editor.hasKeyboardFocus (true))
    {
        g.setColour (editorFocusFill);
        g.fillRect (0, 0, width, height);
    }
}

void RegularCombobox::LookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    // Uses the pressed colours, as the box itself does while the menu is open.
    const auto c = makeControlColours (style, true, false);
    g.fillAll (c.faceTop);
    g.setColour (c.lightEdge);
    g.drawRect (0, 0, width, height, 1);
}

void RegularCombobox::LookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                                                      bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                                                      const juce::String&, const juce::Drawable*, const juce::Colour*)
{
    const auto c = makeControlColours (style, false, false);
    auto colour = ! isActive ? c.textDisabled : (isHighlighted ? c.textOver : c.text);

    if (isSeparator)
    {
        auto r = area.reduced (5, 0);
        // Centres the one-pixel line: in a row 9 high, 4 pixels are removed and the line takes the
        // fifth. The limit keeps the cut within the row.
        r.removeFromTop (juce::jmin (r.getHeight(), juce::roundToInt ((float) area.getHeight() * 0.5f - 0.5f)));
        g.setColour (colour.withAlpha ((juce::uint8) 0x4c));
        g.fillRect (r.removeFromTop (1));
        return;
    }

    auto r = area.reduced (1);
    if (isActive && isHighlighted)
    {
        g.setColour (style.faceTop.brighter (0.05f));
        g.fillRect (r);
        g.setColour (colour);
    }
    else
    {
        // An inactive item is dimmed twice, by the disabled colour and by half its opacity.
        g.setColour (colour.withMultipliedAlpha (isActive ? 1.0f : 0.5f));
    }

    r.reduce (juce::jmin (5, area.getWidth() / 20), 0);
    auto font = getPopupMenuFont();
    // The font is capped so that it fits the row: a row 28 high leaves 26 after the border, so the
    // font may be at most 20.
    const auto maxFontHeight = (float) r.getHeight() / 1.3f;
    if (font.getHeight() > maxFontHeight)
        font.setHeight (maxFontHeight);
    g.setFont (font);

    // The strip is cut off whether or not the item is ticked, so that the texts of all items line
    // up.
    const auto iconArea = r.removeFromLeft (juce::roundToInt (maxFontHeight)).toFloat();
    if (isTicked)
    {
        juce::Path dot;
        dot.addEllipse (0.0f, 0.0f, 1.0f, 1.0f);
        // The unit circle is scaled with its proportions kept. A strip 20 wide loses about 5.7 on
        // each side, which leaves a dot about 8.6 across.
        g.fillPath (dot, dot.getTransformToScaleToFit (iconArea.reduced (iconArea.getWidth() / 3.5f, 0.0f), true));
    }

    if (hasSubMenu)
    {
        const auto arrowHeight = 0.6f * font.getAscent();
        // Taking the strip out of the row here also keeps the text clear of the arrow.
        const auto x = (float) r.removeFromRight ((int) arrowHeight).getX();
        const auto centreY = (float) r.getCentreY();
        juce::Path arrow;
        arrow.startNewSubPath (x, centreY - arrowHeight * 0.5f);
        arrow.lineTo (x + arrowHeight * 0.6f, centreY);
        arrow.lineTo (x, centreY + arrowHeight * 0.5f);
        g.strokePath (arrow, juce::PathStrokeType (2.0f));
    }

    r.removeFromRight (3);
    g.drawFittedText (text, r, juce::Justification::centredLeft, 1);
}

void RegularCombobox::LookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                                              int& idealWidth, int& idealHeight)
{
    LookAndFeel_V4::getIdealPopupMenuItemSize (text, isSeparator, standardMenuItemHeight, idealWidth, idealHeight);
    // A box 120 wide with an item that needs 80 gets a menu item 120 wide; a wider item keeps its
    // own width.
    idealWidth = juce::jmax (idealWidth, box.getWidth());
}

juce::Component* RegularCombobox::LookAndFeel::getParentComponentForMenuOptions (const juce::PopupMenu::Options& options)
{
    // The parent given at construction wins, then the one in the menu's options, then the box's
    // own parent.
    if (menuParent != nullptr)
        return menuParent;
    if (auto* parent = options.getParentComponent())
        return parent;
    return box.getParentComponent();
}

//==============================================================================
RegularCombobox::RegularCombobox (const juce::StringArray& items, ViewStyle& s, juce::Component* menuParent)
    : style (s), comboLookAndFeel (*this, s, menuParent)
{
    // Ids start at 1 because JUCE reserves 0 for "nothing selected".
    addItemList (items, 1);
    setScrollWheelEnabled (false);
    setLookAndFeel (&comboLookAndFeel);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

RegularCombobox::~RegularCombobox()
{
    // The look-and-feel is a member and is destroyed before the ComboBox base, which must not be
    // left pointing to it.
    setLookAndFeel (nullptr);
}
} // namespace bdx
