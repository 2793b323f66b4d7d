/*
 * Shows a message beside a large question mark, with an Ok button below. The click handler queues
 * requestClose on the message loop, and that either hands the closing to the owner's callback or
 * posts a command to the parent component. Layout and painting both derive from the current size,
 * clamped so that a tiny window yields no negative widths or heights.
 */
#include "VersionIsAppOfDateDialog.h"

namespace cmn
{
VersionIsAppOfDateDialog::VersionIsAppOfDateDialog (juce::Component* dialogParent, const juce::String& text, const DialogAppearance& look)
    : parent (dialogParent),
      message (text),
      appearance (look)
{
    okButton.onClick = [this] {
        // Closing deletes this content: leave the click handler first.
        juce::MessageManager::callAsync ([safeThis = juce::Component::SafePointer<VersionIsAppOfDateDialog> (this)] {
            // The queued call can outlive the dialog; the safe pointer is null by then and the
            // call does nothing.
            if (safeThis != nullptr)
                safeThis->requestClose();
        });
    };
    addAndMakeVisible (okButton);
    // Setting the size runs resized, which places the button.
    setSize (500, 200);
}

void VersionIsAppOfDateDialog::requestClose()
{
    if (onCloseRequested)
        onCloseRequested();
    else if (auto* holder = getParentComponent())
        holder->postCommandMessage (closeCommandId);
}

void VersionIsAppOfDateDialog::resized()
{
    const auto innerWidth = juce::jmax (0, getWidth() - 20);
    const auto innerHeight = juce::jmax (0, getHeight() - 20);
    // At 500 by 200 the inner area is 480 by 180 and a unit is 43, so the button lands at x 182, y
    // 166, 129 wide and 24 high.
    const auto unit = innerWidth / 11;
    const auto left = juce::jmin (innerWidth, 4 * unit);
    const auto buttonHeight = juce::jmin (innerHeight, 24);
    okButton.setBounds (10 + left, 10 + innerHeight - buttonHeight, juce::jmin (innerWidth - left, 3 * unit), buttonHeight);
}

void VersionIsAppOfDateDialog::paint (juce::Graphics& g)
{
    const auto width = getWidth();
    const auto height = getHeight();
    // Keeps 60 pixels free for the button strip and margins. At a height of 200 this gives 140, so
    // side is 140, inset is 23 and the icon is a 94 pixel square at (33, 33).
    const auto textHeight = juce::jmax (0, height - juce::jmin (height, 40) - 20);
    const auto side = juce::jmin (juce::jmax (0, width - 20), textHeight);
    const auto inset = textHeight / 6;

    g.fillAll (appearance.backgroundColour);

    const auto iconArea = juce::Rectangle<float> ((float) (10 + inset), (float) (10 + inset), (float) (side - 2 * inset), (float) (textHeight - 2 * inset));
    if (! iconArea.isEmpty())
    {
        const auto fontHeight = juce::jlimit (0.1f, 10000.0f, 0.9f * (float) (textHeight - 2 * inset));
        juce::GlyphArrangement glyphs;
        glyphs.addFittedText (juce::Font (juce::Font::getDefaultSansSerifFontName(), fontHeight, juce::Font::bold),
                              "?", iconArea.getX(), iconArea.getY(), iconArea.getWidth(), iconArea.getHeight(),
                              juce::Justification::centred, 1);
        juce::Path questionMark;
        glyphs.createPath (questionMark);
        g.setColour (juce::Colour (0xff00b0b9));
        g.fillPath (questionMark);
    }

    g.setFont (appearance.mainFont);
    g.setColour (appearance.textColour);
    g.drawFittedText (message, side + 10, 30, juce::jmax (0, width - 20 - side), juce::jmax (0, textHeight - 40),
                      juce::Justification::centredLeft, 8, 1.0f);
}
} // namespace cmn
