#pragma once

#include "PluginEditor.h"

namespace cmn
{
/** The main-menu drawer's body: the list of menu rows above a footer with maker, title and version. */
class PluginEditor::MainMenuContent : public juce::Component
{
public:
    /** The menu rows; the editor is the list's model. */
    class MainMenuList : public juce::ListBox
    {
    public:
        MainMenuList (MainMenuContent& content, int rowHeight);

        MainMenuContent& getContent() const noexcept { return *content; }

        void lookAndFeelChanged() override;

    private:
        void applyColours();

        MainMenuContent* content;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainMenuList)
    };

    /** Maker and product title on the first line, the version on the second. */
    class MainMenuFooter : public juce::Component
    {
    public:
        static constexpr int footerHeight = 60;
        static constexpr int lineHeight = 22;

        MainMenuFooter();

        /** The first line's font: the main font at 1.15 times its height. */
        static juce::Font getTitleFont();
        static juce::String getTitleText();
        static juce::String getVersionText();

        void paint (juce::Graphics& g) override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainMenuFooter)
    };

    /** Rows are rowHeight high (at least 1). Sized 250 x 60 until the drawer sizes it. */
    MainMenuContent (PluginEditor& editor, int rowHeight);

    PluginEditor& getEditor() const noexcept { return *editor; }
    MainMenuList& getList() noexcept { return list; }
    MainMenuFooter& getFooter() noexcept { return footer; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    PluginEditor* editor;
    MainMenuList list;
    MainMenuFooter footer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainMenuContent)
};
} // namespace cmn
