/*
 * Builds the body of the menu drawer: a list whose model is the editor, above a footer that paints
 * the product text. The content holds both as members and divides its own bounds between them. All
 * three take their colours from the look-and-feel in force, and none of them asks for keyboard
 * focus.
 */
#include "PluginEditor_MainMenuContent.h"

#include "PluginLookAndFeel.h"

#include <plugin/ProductInfo.h>

namespace cmn
{
namespace
{
PluginLookAndFeel& pluginLookAndFeel (juce::Component& component)
{
    // A component may be running under a look-and-feel of another type, which has no menu colours;
    // the shared instance then supplies them.
    if (auto* own = dynamic_cast<PluginLookAndFeel*> (&component.getLookAndFeel()))
        return *own;
    return *PluginLookAndFeel::getInstance();
}
} // namespace

//==============================================================================
PluginEditor::MainMenuContent::MainMenuContent (PluginEditor& e, int rowHeight)
    : editor (&e),
      list (*this, rowHeight)
{
    // The list's constructor has already fetched the editor through getEditor(), so the editor
    // pointer must stay declared before the list. Being opaque obliges paint() to fill the whole
    // area.
    setOpaque (true);
    setWantsKeyboardFocus (false);
    addAndMakeVisible (list);
    addAndMakeVisible (footer);
    setSize (250, 60);
}

void PluginEditor::MainMenuContent::paint (juce::Graphics& g)
{
    g.fillAll (pluginLookAndFeel (*this).menuColour);
}

void PluginEditor::MainMenuContent::resized()
{
    auto r = getLocalBounds();
    // The footer is served first: at the initial height of 60 it takes everything and the list
    // gets nothing, at 300 the list gets 240.
    footer.setBounds (r.removeFromBottom (juce::jmin (r.getHeight(), MainMenuFooter::footerHeight)));
    list.setBounds (r);
}

//==============================================================================
PluginEditor::MainMenuContent::MainMenuList::MainMenuList (MainMenuContent& c, int listRowHeight)
    : juce::ListBox ({}, &c.getEditor()),
      content (&c)
{
    setWantsKeyboardFocus (false);
    setRowHeight (juce::jmax (1, listRowHeight));
    applyColours();
}

void PluginEditor::MainMenuContent::MainMenuList::lookAndFeelChanged()
{
    // The list holds its own copies of the colours, so they would stay those of the previous
    // look-and-feel if they were not set again here.
    juce::ListBox::lookAndFeelChanged();
    applyColours();
}

void PluginEditor::MainMenuContent::MainMenuList::applyColours()
{
    auto& menuLookAndFeel = pluginLookAndFeel (*this);
    setColour (backgroundColourId, menuLookAndFeel.menuColour);
    setColour (outlineColourId, menuLookAndFeel.menuColour);
    setColour (textColourId, menuLookAndFeel.textColour);
}

//==============================================================================
PluginEditor::MainMenuContent::MainMenuFooter::MainMenuFooter()
{
    setWantsKeyboardFocus (false);
}

juce::Font PluginEditor::MainMenuContent::MainMenuFooter::getTitleFont()
{
    auto font = PluginLookAndFeel::getInstance()->mainFont;
    return font.withHeight (font.getHeight() * 1.15f);
}

juce::String PluginEditor::MainMenuContent::MainMenuFooter::getTitleText()
{
    return juce::String (orvix::product::maker) + " " + orvix::product::title;
}

juce::String PluginEditor::MainMenuContent::MainMenuFooter::getVersionText()
{
    return juce::String ("Version ") + orvix::product::version;
}

void PluginEditor::MainMenuContent::MainMenuFooter::paint (juce::Graphics& g)
{
    auto& menuLookAndFeel = pluginLookAndFeel (*this);
    g.fillAll (menuLookAndFeel.menuColour);

    const int x = juce::jmin (getWidth(), 20);
    const int width = getWidth() - x;
    g.setColour (menuLookAndFeel.iconColour);
    g.setFont (getTitleFont());
    g.drawText (getTitleText(), x, 0, width, juce::jmin (getHeight(), lineHeight), juce::Justification::centredLeft, true);
    g.setFont (menuLookAndFeel.mainFont);
    g.drawText (getVersionText(), x, lineHeight, width, juce::jmin (getHeight() - lineHeight, lineHeight),
                juce::Justification::centredLeft, true);
}
} // namespace cmn
