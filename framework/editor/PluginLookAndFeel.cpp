/*
 * Gives buttons, alert boxes, popup menus, sliders, title bars and tooltips a common set of fonts
 * and colours. getInstance() makes one shared object at the first request; its constructor loads
 * the typefaces and registers colours that JUCE looks up by id. JUCE then calls the other methods
 * as it measures and paints components. Several come in pairs, one giving a size or font and the
 * other drawing with it, so a change to one side has to be matched in the other.
 */
#include "PluginLookAndFeel.h"

#include "PluginLookAndFeel_DocWindowButton.h"
#include "framework/processor/BinaryResources.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace cmn
{
namespace
{
constexpr int robotoRegularResource = 64000;
constexpr int robotoBoldResource = 64001;
constexpr float fontHeight = 16.0f;

// The lock is a function-local static, so it exists by the time it is first needed, even if that
// is during the construction of other static objects.
juce::CriticalSection& getSingletonLock()
{
    static juce::CriticalSection lock;
    return lock;
}

bool isCreatingInstance = false; // guarded by the singleton lock
} // namespace

std::atomic<PluginLookAndFeel*> PluginLookAndFeel::instance { nullptr };

PluginLookAndFeel::PluginLookAndFeel()
{
    // Without the regular typeface the bold one is not tried either: both fonts then come from
    // JUCE's default. If just the bold one is absent, the regular font is emboldened instead.
    if (auto regular = getSharedResourceTypeface (robotoRegularResource))
    {
        // Text set in JUCE's default sans-serif font uses this typeface too, not just text drawn
        // with mainFont.
        setDefaultSansSerifTypeface (regular);
        mainFont = juce::Font (regular).withHeight (fontHeight);
        if (auto bold = getSharedResourceTypeface (robotoBoldResource))
            boldFont = juce::Font (bold).withHeight (fontHeight);
        else
            boldFont = mainFont.boldened();
    }
    else
    {
        mainFont = juce::Font (fontHeight, juce::Font::plain);
        boldFont = mainFont.boldened();
    }

    // JUCE's own drawing code finds these colours by id. The values are copied here, so a later
    // change to the colour fields does not reach them.
    setColour (juce::ListBox::backgroundColourId, menuColour);
    setColour (juce::ComboBox::backgroundColourId, backgroundColour);
    setColour (juce::ComboBox::textColourId, textColour);
}

PluginLookAndFeel::~PluginLookAndFeel()
{
    // The shared pointer is cleared only if it still points to this object; destroying a
    // separately made instance leaves the shared one in place.
    auto* self = this;
    instance.compare_exchange_strong (self, nullptr);
}

PluginLookAndFeel* PluginLookAndFeel::getInstance()
{
    // Once the object exists, callers return here without taking the lock.
    if (auto* existing = instance.load())
        return existing;

    // The pointer is read again under the lock, because another thread may have finished creating
    // the object while this one waited. The lock is re-entrant, so a call from inside the
    // constructor gets through to the flag below instead of deadlocking.
    const juce::ScopedLock sl (getSingletonLock());
    if (auto* existing = instance.load())
        return existing;
    if (isCreatingInstance)
        return nullptr; // asked for from inside its own construction

    isCreatingInstance = true;
    auto* created = new PluginLookAndFeel();
    // Stored only after the constructor has returned, so a thread reading the pointer without the
    // lock cannot see a half-built object.
    instance.store (created);
    isCreatingInstance = false;
    return created;
}

int PluginLookAndFeel::getScaledFontHeight (float factor)
{
    // Needs the shared instance, so it must not be called while that is being constructed. With
    // the 16 px font, 16.5 rounds to the even 16, and a factor of 2 gives 32.
    return juce::roundToInt ((float) juce::roundToInt (getInstance()->mainFont.getHeight() + 0.5f) * factor);
}

int PluginLookAndFeel::getStandardHeight()
{
    // The same rounding as in getScaledFontHeight: 16 times 1.8 is 28.8, which gives 29.
    return juce::roundToInt ((float) juce::roundToInt (mainFont.getHeight() + 0.5f) * 1.8f);
}

// This getter and the three below return references, not copies, so a caller must not keep one
// beyond the life of the colour it refers to.
const juce::Colour& PluginLookAndFeel::getButtonColour()
{
    return buttonColour;
}
const juce::Colour& PluginLookAndFeel::getButtonOverColour()
{
    return buttonOverColour;
}
const juce::Colour& PluginLookAndFeel::getButtonDownColour()
{
    return buttonDownColour;
}
const juce::Colour& PluginLookAndFeel::getButtonTextColour()
{
    return buttonTextColour;
}

//==============================================================================
void PluginLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool isHighlighted, bool isDown)
{
    // The colour JUCE passes in is ignored. Pressed takes precedence over hovered, keyboard focus
    // shows as stronger saturation, and a disabled button is drawn at half opacity.
    auto colour = isDown ? getButtonDownColour() : (isHighlighted ? getButtonOverColour() : getButtonColour());
    colour = colour.withMultipliedSaturation (button.hasKeyboardFocus (true) ? 1.3f : 0.9f)
                 .withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f);
    if (isDown)
        colour = colour.contrasting (0.2f);
    else if (isHighlighted)
        colour = colour.contrasting (0.05f);

    const auto bounds = button.getLocalBounds().toFloat().reduced (0.5f);
    constexpr float corner = 3.0f;
    const auto outline = outlineColour.withAlpha ((juce::uint8) 0x80);

    const bool left = button.isConnectedOnLeft(), right = button.isConnectedOnRight();
    const bool top = button.isConnectedOnTop(), bottom = button.isConnectedOnBottom();

    // A button that stands alone gets four round corners and a 2 px outline. Joined buttons go on
    // to the path below, with a 1 px outline.
    if (! (left || right || top || bottom))
    {
        g.setColour (colour);
        g.fillRoundedRectangle (bounds, corner);
        g.setColour (outline);
        g.drawRoundedRectangle (bounds, corner, 2.0f);
        return;
    }

    juce::Path path;
    // A corner is round only when neither of the edges meeting there is connected. A button
    // connected on its left alone has square left corners and round right ones.
    path.addRoundedRectangle (bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight(), corner, corner,
                              ! (left || top), ! (right || top), ! (left || bottom), ! (right || bottom));
    g.setColour (colour);
    g.fillPath (path);
    g.setColour (outline);
    g.strokePath (path, juce::PathStrokeType (1.0f));
}

juce::Font PluginLookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // A button 20 px high gets 12 px text; from 27 px up, the main font's 16 px is the limit.
    return mainFont.withHeight (juce::jmin ((float) buttonHeight * 0.6f, mainFont.getHeight()));
}

int PluginLookAndFeel::getTextButtonWidthToFitText (juce::TextButton& button, int buttonHeight)
{
    const auto font = getTextButtonFont (button, buttonHeight);
    // The added button height leaves half of it free on either side of the text.
    return (int) std::ceil (font.getStringWidthFloat (button.getButtonText())) + buttonHeight;
}

void PluginLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto font = getTextButtonFont (button, button.getHeight());
    g.setFont (font);
    g.setColour (getButtonTextColour().withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f));

    const int width = button.getWidth(), height = button.getHeight();
    const int yIndent = juce::jmin (4, juce::roundToInt ((float) height * 0.3f));
    // For a free-standing button of 100 x 24 the font is 14.4 high, so textHeight is 9, cornerSize
    // 12 and both indents 2 + 12 / 4 = 5 if connected or 2 + 12 / 2 = 8 if not. That leaves 84 px
    // for the text.
    const int cornerSize = juce::jmin (width, height) / 2;
    const int textHeight = juce::roundToInt (font.getHeight() * 0.6f);
    const int leftIndent = juce::jmin (textHeight, 2 + cornerSize / (button.isConnectedOnLeft() ? 4 : 2));
    const int rightIndent = juce::jmin (textHeight, 2 + cornerSize / (button.isConnectedOnRight() ? 4 : 2));
    const int textWidth = width - leftIndent - rightIndent;

    // On a very narrow button the indents can use up the whole width, and then no text is drawn.
    if (textWidth > 0)
        g.drawFittedText (button.getButtonText(), leftIndent, yIndent, textWidth, height - 2 * yIndent, juce::Justification::centred, 2);
}

void PluginLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool isHighlighted, bool isDown)
{
    // With the 16 px font the box is 17.6 px wide and starts at x = 4, so it ends at 21.6; the
    // text starts at 18 + 10 = 28.
    const auto tickSize = mainFont.getHeight() * 1.1f;
    drawTickBox (g, button, 4.0f, ((float) button.getHeight() - tickSize) * 0.5f, tickSize, tickSize, button.getToggleState(),
                 button.isEnabled(), isHighlighted, isDown);

    g.setColour (getButtonTextColour());
    g.setFont (mainFont);
    if (! button.isEnabled())
        g.setOpacity (0.5f);

    const int textX = juce::roundToInt (tickSize) + 10;
    g.drawFittedText (button.getButtonText(), textX, 0, juce::jmax (0, button.getWidth() - textX - 2), button.getHeight(),
                      juce::Justification::centredLeft, 10);
    g.setOpacity (1.0f);
}

void PluginLookAndFeel::drawDrawableButton (juce::Graphics& g, juce::DrawableButton& button, bool isHighlighted, bool isDown)
{
    const bool isOn = button.getToggleState();
    // A default-constructed colour is transparent, so a button that matches none of the cases
    // below gets no plate and its parent shows through.
    juce::Colour background;
    // Hover is tested first here, unlike in drawButtonBackground: a highlighted button shows the
    // hover colour even when it is down or switched on.
    if (isHighlighted)
        background = getButtonOverColour();
    else if (isDown || isOn)
        background = getButtonDownColour();
    else if (button.isOpaque())
        background = getButtonColour();

    if (! background.isTransparent())
    {
        const auto bounds = button.getLocalBounds().toFloat();
        juce::Path plate;
        plate.addRoundedRectangle (bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight(),
                                   bounds.getWidth() / 8.0f, bounds.getHeight() / 8.0f, true, true, true, true);
        g.setColour (background);
        g.fillPath (plate);
    }

    if (button.getStyle() == juce::DrawableButton::ImageAboveTextLabel)
    {
        // The label takes a quarter of the height, up to 16 px: 10 px on a 40 px button, 16 from
        // 64 px up. If this rounds to zero the label is left out.
        const int textHeight = juce::jmin (16, juce::roundToInt ((float) button.getHeight() * 0.25f));
        if (textHeight >= 1)
        {
            g.setFont ((float) textHeight);
            g.setColour (button.findColour (isOn ? juce::DrawableButton::textColourOnId : juce::DrawableButton::textColourId)
                             .withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.4f));
            g.drawFittedText (button.getButtonText(), 2, button.getHeight() - textHeight - 1, button.getWidth() - 4, textHeight,
                              juce::Justification::centred, 1);
        }
    }
}

//==============================================================================
void PluginLookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea, juce::TextLayout& textLayout)
{
    constexpr float corner = 6.0f;
    // The 2 px outline is centred on the window's edge, so one pixel of it lies inside. The fill
    // is inset by that pixel and the clip region keeps the icon and text off it.
    g.setColour (outlineColour);
    g.drawRoundedRectangle (alert.getLocalBounds().toFloat(), corner, 2.0f);

    const auto bounds = alert.getLocalBounds().reduced (1);
    g.reduceClipRegion (bounds);
    g.setColour (backgroundColour);
    g.fillRoundedRectangle (bounds.toFloat(), corner);

    // With extra components or more than two buttons the icon also follows the text height: for an
    // inner height of 120 and text 40 high, 110 becomes 90.
    auto iconSize = juce::jmin (110, bounds.getHeight() + 20);
    if (alert.containsAnyExtraComponents() || alert.getNumButtons() > 2)
        iconSize = juce::jmin (iconSize, textArea.getHeight() + 50);

    int iconSpace = 0;
    const auto type = alert.getAlertType();
    if (type != juce::MessageBoxIconType::NoIcon)
    {
        const juce::Rectangle<float> square (20.0f, 20.0f, (float) iconSize, (float) iconSize);
        juce::Path icon;
        juce::juce_wchar glyph;
        juce::Colour colour;
        if (type == juce::MessageBoxIconType::WarningIcon)
        {
            glyph = '!';
            colour = juce::Colour (0x66ff2a00);
            icon.addTriangle (square.getCentreX(), square.getY(), square.getRight(), square.getBottom(), square.getX(), square.getBottom());
            icon = icon.createPathWithRoundedCorners (5.0f);
        }
        else
        {
            // A type that is neither a warning nor information gets the question mark.
            glyph = type == juce::MessageBoxIconType::InfoIcon ? 'i' : '?';
            colour = juce::Colour (0x6600b0b9);
            icon.addEllipse (square);
        }

        juce::GlyphArrangement glyphs;
        glyphs.addFittedText (juce::Font (square.getHeight() * 0.9f, juce::Font::bold), juce::String::charToString (glyph),
                              square.getX(), square.getY(), square.getWidth(), square.getHeight(), juce::Justification::centred, 1);
        glyphs.createPath (icon);
        icon.setUsingNonZeroWinding (false); // cuts the glyph out of the icon

        g.setColour (colour);
        g.fillPath (icon);
        // The text starts at x = 91, while a 110 px icon reaches from 20 to 130. The icon is
        // therefore translucent and drawn before the text.
        iconSpace = 90;
    }

    g.setColour (textColour);
    // The space left out at the bottom depends on getAlertWindowButtonHeight(), so a change of the
    // button height also moves the limit of the text.
    textLayout.draw (g, juce::Rectangle<int> (1 + iconSpace, 30, bounds.getWidth(), bounds.getHeight() - getAlertWindowButtonHeight() - 20).toFloat());
}

int PluginLookAndFeel::getAlertWindowButtonHeight()
{
    return getStandardHeight();
}
juce::Font PluginLookAndFeel::getAlertWindowMessageFont()
{
    return mainFont;
}
juce::Font PluginLookAndFeel::getAlertWindowFont()
{
    return boldFont;
}

//==============================================================================
void PluginLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.fillAll (menuColour);
    g.setColour (textColour.withAlpha ((juce::uint8) 0x40));
    g.drawRect (0, 0, width, height, 1);
}

void PluginLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                                           bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                                           const juce::String& shortcutKeyText, const juce::Drawable* icon, const juce::Colour* textColourToUse)
{
    if (isSeparator)
    {
        auto r = area.reduced (5, 0);
        // This puts the 1 px line in the middle: in a separator 9 px high, 4 px are removed above
        // it and 4 remain below.
        r.removeFromTop (juce::roundToInt ((float) r.getHeight() * 0.5f - 0.5f));
        g.setColour (textColour.withAlpha ((juce::uint8) 0x4c));
        g.fillRect (r.removeFromTop (1));
        return;
    }

    const auto itemColour = textColourToUse != nullptr ? *textColourToUse : textColour;
    auto r = area.reduced (1);

    // A disabled item gets no highlight, just half-opacity text. A highlighted one uses the
    // standard text colour, even if the caller supplied a colour of its own.
    if (isHighlighted && isActive)
    {
        g.setColour (menuOverColour.brighter (0.05f));
        g.fillRect (r);
        g.setColour (textColour);
    }
    else
    {
        g.setColour (itemColour.withMultipliedAlpha (isActive ? 1.0f : 0.5f));
    }

    r.reduce (juce::jmin (5, area.getWidth() / 20), 0);
    // Keeps the text within the row: an area 24 px high is 22 after the inset, which allows a font
    // of up to 16.9 px.
    const auto maxFontHeight = (float) r.getHeight() / 1.3f;
    auto font = getPopupMenuFont();
    if (font.getHeight() > maxFontHeight)
        font.setHeight (maxFontHeight);
    g.setFont (font);

    // This column is taken off even when there is neither icon nor tick, so that the text of plain
    // and ticked items lines up. An item with an icon gets a further gap of half the column.
    const auto iconArea = r.removeFromLeft (juce::roundToInt (maxFontHeight)).toFloat();
    if (icon != nullptr)
    {
        icon->drawWithin (g, iconArea, juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);
        r.removeFromLeft (juce::roundToInt (maxFontHeight * 0.5f));
    }
    else if (isTicked)
    {
        juce::Path dot;
        // The unit circle is scaled with its proportions kept. In a column 17 px wide the side
        // insets leave a dot about 7.3 px across.
        dot.addEllipse (0.0f, 0.0f, 1.0f, 1.0f);
        g.fillPath (dot, dot.getTransformToScaleToFit (iconArea.reduced (iconArea.getWidth() / 3.5f, 0.0f), true));
    }

    if (hasSubMenu)
    {
        const auto arrowHeight = 0.6f * getPopupMenuFont().getAscent();
        // Taking the arrow's space off the row first keeps the text and the shortcut clear of it.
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

    if (shortcutKeyText.isNotEmpty())
    {
        // The shortcut starts from the font already fitted to the row, so it shrinks along with
        // the item text.
        auto shortcutFont = font;
        shortcutFont.setHeight (font.getHeight() * 0.75f);
        shortcutFont.setHorizontalScale (0.95f);
        g.setFont (shortcutFont);
        g.drawText (shortcutKeyText, r, juce::Justification::centredRight, true);
    }
}

void PluginLookAndFeel::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area, const juce::String& sectionName)
{
    g.setFont (getPopupMenuFont().boldened());
    g.setColour (textColour);
    // The text sits at the bottom of the upper four fifths of the area, with 12 px free on the
    // left and 4 px on the right.
    g.drawFittedText (sectionName, area.getX() + 12, area.getY(), area.getWidth() - 16, (int) ((float) area.getHeight() * 0.8f),
                      juce::Justification::bottomLeft, 1);
}

void PluginLookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight, int& idealWidth, int& idealHeight)
{
    if (isSeparator)
    {
        idealWidth = 50;
        // A standard height of 22 gives a separator of 2 px; without a standard height it is 10
        // px.
        idealHeight = standardMenuItemHeight > 0 ? standardMenuItemHeight / 10 : 10;
        return;
    }

    auto font = getPopupMenuFont();
    // The font is reduced to fit a given row height: at 18 px it may be 12 px high at most. If no
    // height is given, the font sets it instead, so 16 px text makes a 24 px row.
    if (standardMenuItemHeight > 0 && font.getHeight() > (float) standardMenuItemHeight / 1.5f)
        font.setHeight ((float) standardMenuItemHeight / 1.5f);

    idealHeight = standardMenuItemHeight > 0 ? standardMenuItemHeight : juce::roundToInt (font.getHeight() * 1.5f);
    // Two row heights are added for what stands beside the text: a string 50 px wide in a 24 px
    // row asks for 98 px.
    idealWidth = (int) std::ceil (font.getStringWidthFloat (text)) + 2 * idealHeight;
}

//==============================================================================
juce::Font PluginLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return mainFont;
}

void PluginLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // In a box 100 px wide the label ends at x = 71, leaving 29 px at the right for the arrow.
    label.setBounds (1, 1, box.getWidth() - 30, box.getHeight() - 2);
    label.setFont (getComboBoxFont (box));
}

juce::PopupMenu::Options PluginLookAndFeel::getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label& label)
{
    auto options = LookAndFeel_V4::getOptionsForComboBoxPopupMenu (box, label);
    // Inside a plug-in the menu stays in the editor's window rather than opening a desktop window of its own.
    if (auto* editor = box.findParentComponentOfClass<juce::AudioProcessorEditor>())
        options = options.withParentComponent (editor);
    return options;
}

juce::Font PluginLookAndFeel::getLabelFont (juce::Label&)
{
    return mainFont;
}

int PluginLookAndFeel::getSliderThumbRadius (juce::Slider& slider)
{
    // An image thumb is scaled to the slider's height with its proportions kept, and half its
    // width is the radius: a 40 x 60 image in a slider 30 px high is 20 px wide, so the radius is
    // 10.
    if (auto* thumbSlider = dynamic_cast<const ThumbImageSlider*> (&slider))
    {
        const auto& thumb = thumbSlider->getThumbImage();
        // A thumb that did not decode has no size to scale: such a slider keeps the ordinary thumb.
        if (thumb.isValid() && thumb.getHeight() > 0)
            return juce::roundToInt ((float) thumb.getWidth() * (float) slider.getHeight() / (float) thumb.getHeight() * 0.5f);
    }

    // The ordinary thumb spans the slider's shorter direction as set by its orientation: 20 px
    // across gives a radius of 10, and from 24 px up it stays at 12.
    const auto across = slider.isHorizontal() ? slider.getHeight() : slider.getWidth();
    return juce::jmin (12, juce::roundToInt ((float) across * 0.5f));
}

juce::Font PluginLookAndFeel::getSliderPopupFont (juce::Slider&)
{
    return mainFont;
}

int PluginLookAndFeel::getTabButtonBestWidth (juce::TabBarButton& button, int tabDepth)
{
    auto width = (int) std::ceil (mainFont.getStringWidthFloat (button.getButtonText().trim())) + getTabButtonOverlap (tabDepth) * 2 + 20;
    // What counts is the length along the bar, which on a vertical bar is the extra component's
    // height.
    if (auto* extra = button.getExtraComponent())
        width += button.getTabbedButtonBar().isVertical() ? extra->getHeight() : extra->getWidth();
    // A tab 30 px deep is kept between 60 and 240 px, however short or long its text is.
    return juce::jlimit (tabDepth * 2, tabDepth * 8, width);
}

//==============================================================================
void PluginLookAndFeel::drawDocumentWindowTitleBar (juce::DocumentWindow& window, juce::Graphics& g, int width, int height, int titleSpaceX,
                                                    int titleSpaceWidth, const juce::Image* icon, bool drawTitleTextOnLeft)
{
    if (width * height == 0)
        return;

    const bool isActive = window.isActiveWindow();
    g.fillAll (isActive ? frameColour : frameColour.darker (0.2f));

    const juce::Font font ((float) height * 0.65f, juce::Font::plain);
    g.setFont (font);

    // JUCE passes no icon for a window without one, and an undecodable icon has no height to scale by:
    // either way the title takes no icon space.
    const bool hasIcon = icon != nullptr && icon->isValid() && icon->getHeight() > 0;
    int iconWidth = 0, iconHeight = 0;
    if (hasIcon)
    {
        iconHeight = (int) font.getHeight();
        // For a square icon in a bar 26 px high the font is 16.9, so the icon is 16 high and takes
        // 20 px of width, 4 of them as a gap. The multiplication comes first so that the integer
        // division does not lose the proportion.
        iconWidth = icon->getWidth() * iconHeight / icon->getHeight() + 4;
    }

    // textWidth covers icon and title together until the icon is drawn, so the pair is centred as
    // one block.
    int textWidth = juce::jmin (titleSpaceWidth, (int) std::ceil (font.getStringWidthFloat (window.getName())) + iconWidth);
    int textX = drawTitleTextOnLeft ? titleSpaceX : juce::jmax (titleSpaceX, (width - textWidth) / 2);
    // The title is centred on the whole window and then pushed left if it would run out of its
    // space. In a 400 px window with title space from 60 to 300, a 220 px title would start at 90
    // and end at 310, so it starts at 80.
    if (textX + textWidth > titleSpaceX + titleSpaceWidth)
        textX = titleSpaceX + titleSpaceWidth - textWidth;

    if (hasIcon)
    {
        g.setOpacity (isActive ? 1.0f : 0.6f);
        g.drawImageWithin (*icon, textX, (height - iconHeight) / 2, iconWidth, iconHeight, juce::RectanglePlacement::centred, false);
        textX += iconWidth;
        textWidth -= iconWidth;
    }

    // A text colour set on the window or on this look-and-feel takes precedence; textColour serves
    // when neither has one.
    if (window.isColourSpecified (juce::DocumentWindow::textColourId) || isColourSpecified (juce::DocumentWindow::textColourId))
        g.setColour (window.findColour (juce::DocumentWindow::textColourId));
    else
        g.setColour (textColour);

    g.drawText (window.getName(), textX, 0, textWidth, height, juce::Justification::centredLeft, true);
}

// The caller takes ownership of the new button; an unknown button type gives null. The close and
// minimise buttons pass one path for both shapes, whereas maximise has a second one.
juce::Button* PluginLookAndFeel::createDocumentWindowButton (int buttonType)
{
    constexpr float crossThickness = 0.15f;
    juce::Path shape;

    if (buttonType == juce::DocumentWindow::closeButton)
    {
        shape.addLineSegment ({ 0.0f, 0.0f, 1.0f, 1.0f }, crossThickness);
        shape.addLineSegment ({ 1.0f, 0.0f, 0.0f, 1.0f }, crossThickness);
        return new PluginLookAndFeel_DocWindowButton (buttonType, "close", juce::Colour (0xff9a131d), shape, shape);
    }

    if (buttonType == juce::DocumentWindow::minimiseButton)
    {
        shape.addLineSegment ({ 0.0f, 0.5f, 1.0f, 0.5f }, crossThickness);
        return new PluginLookAndFeel_DocWindowButton (buttonType, "minimise", juce::Colour (0xffaa8811), shape, shape);
    }

    if (buttonType == juce::DocumentWindow::maximiseButton)
    {
        const juce::PathStrokeType stroke (30.0f);
        juce::Path square;
        square.addRectangle (0.0f, 0.0f, 100.0f, 100.0f);
        // The stroke runs along the centre of the outline, so with a thickness of 30 the 100-unit
        // square reaches from -15 to 115.
        stroke.createStrokedPath (shape, square);

        juce::Path frame;
        frame.startNewSubPath (45.0f, 100.0f);
        frame.lineTo (0.0f, 100.0f);
        frame.lineTo (0.0f, 0.0f);
        frame.lineTo (100.0f, 0.0f);
        frame.lineTo (100.0f, 45.0f);
        // The second shape is a square overlapping the lower right of an open frame, whose line
        // stops at 45 where the square begins.
        frame.addRectangle (45.0f, 45.0f, 100.0f, 100.0f);
        juce::Path toggled;
        stroke.createStrokedPath (toggled, frame);
        return new PluginLookAndFeel_DocWindowButton (buttonType, "maximise", juce::Colour (0xff0a830a), shape, toggled);
    }

    return nullptr;
}

//==============================================================================
juce::TextLayout PluginLookAndFeel::layoutTooltip (const juce::String& text) const
{
    // getTooltipBounds and drawTooltip both lay out the text here, so the window is sized for the
    // same line breaks that are painted. Lines wrap at 400 px.
    juce::AttributedString s;
    s.setJustification (juce::Justification::centred);
    s.append (text, mainFont, textColour);
    juce::TextLayout layout;
    layout.createLayoutWithBalancedLineLengths (s, 400.0f);
    return layout;
}

juce::Rectangle<int> PluginLookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos, juce::Rectangle<int> parentArea)
{
    const auto layout = layoutTooltip (tipText);
    // The margins are included in the window size: a layout of 100 x 16 needs a window of 114 x
    // 22.
    const auto w = (int) (layout.getWidth() + 14.0f);
    const auto h = (int) (layout.getHeight() + 6.0f);
    // The tip opens towards the middle of the area. In one 1000 px wide from 0, a 114 px tip
    // starts at 774 for a pointer at 900 and at 124 for a pointer at 100.
    const auto x = screenPos.x > parentArea.getCentreX() ? screenPos.x - w - 12 : screenPos.x + 24;
    const auto y = screenPos.y > parentArea.getCentreY() ? screenPos.y - h - 6 : screenPos.y + 6;
    // A tip that would still cross an edge is moved back inside the area.
    return juce::Rectangle<int> (x, y, w, h).constrainedWithin (parentArea);
}

void PluginLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    const juce::Rectangle<float> bounds (0.0f, 0.0f, (float) width, (float) height);
    g.setColour (getButtonDownColour());
    g.fillRoundedRectangle (bounds, 3.0f);
    g.setColour (outlineColour);
    // The half-pixel inset keeps the whole 1 px outline inside the window, where it would
    // otherwise be cut in half at the edges.
    g.drawRoundedRectangle (bounds.reduced (0.5f), 3.0f, 1.0f);
    layoutTooltip (text).draw (g, bounds);
}
} // namespace cmn
