#pragma once

#include "framework/processor/PresetTestFolder.h"
#include "support/EditorFixture.h"
#include "support/TestPluginEditor.h"

#include <framework/editor/FullClientDialog.h>
#include <framework/editor/PluginPresetCombo.h>
#include <framework/processor/PluginPresetManager.h>
#include <framework/processor/PresetFile.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace orvix::test
{
/** The test product's editor in a window, with a preset combo in its toolbar strip and a preset folder of the
    test's own (the home folder is moved for the test). Write failures are counted instead of shown. */
struct PresetEditorFixture : ::testing::Test
{
    PresetEditorFixture()
    {
        previousHome = juce::SystemStats::getEnvironmentVariable ("HOME", {});
        setenv ("HOME", home.root.getFullPathName().toRawUTF8(), 1);
        presets = cmn::PluginProcessor::getPresetsFolder();
        presets.createDirectory();
        // As after an earlier run: the factory presets count as installed, so only the test's files are there.
        presets.getChildFile (cmn::PluginProcessor::factoryPresetsMarkerName).create();
    }

    ~PresetEditorFixture() override
    {
        combo.reset();
        window.reset();
        processor.reset();
        setenv ("HOME", previousHome.toRawUTF8(), 1);
    }

    /** A preset with only a threshold (normalised), so loading it changes nothing else. An empty name
        writes no "preset_name". */
    juce::File writePreset (const juce::String& relativePath, const juce::String& name, float threshold, bool isUser = false)
    {
        auto file = presets.getChildFile (relativePath);
        juce::XmlElement element ("KV_Orvix");
        element.setAttribute ("threshold", (double) threshold);
        element.setAttribute ("uid", cmn::PresetFile::makeUid (file.getFullPathName()));
        if (name.isNotEmpty())
            element.setAttribute ("preset_name", name);
        if (isUser)
            element.setAttribute ("is_user", "1");
        EXPECT_TRUE (cmn::PresetFile::write (element, file).wasOk());
        return file;
    }

    void start()
    {
        processor = std::make_unique<ShellTestProcessor>();
        processor->prepareToPlay (48000.0, 512);
        window = std::make_unique<EditorWindow> (*processor);
        editor = dynamic_cast<TestPluginEditor*> (window->getEditor());
        ASSERT_NE (editor, nullptr);

        // Where the toolbar puts it: a 260-pixel slot in the middle of the top strip.
        combo = std::make_unique<cmn::PluginPresetCombo> (*editor);
        combo->setBounds ((editor->getWidth() - 260) / 2, 0, 260, cmn::PluginEditor::barHeight);
        editor->addAndMakeVisible (*combo);
        manager().setPresetCombo (combo.get());
        manager().showWriteError = [this] (const juce::File& f) { writeErrors.add (f.getFullPathName()); };
        drainMessages();
    }

    cmn::PluginPresetManager& manager() { return *editor->getPresetManager(); }

    /** Runs the message loop until everything posted so far, and what that posts in turn a few levels deep,
        has run. */
    static void drainMessages()
    {
        for (int round = 0; round < 6; ++round)
        {
            auto done = std::make_shared<bool> (false);
            juce::MessageManager::callAsync ([done] { *done = true; });
            const auto end = juce::Time::getMillisecondCounterHiRes() + 2000.0;
            while (! *done && juce::Time::getMillisecondCounterHiRes() < end)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        }
    }

    /** The dialog shown over the editor, or null. */
    cmn::FullClientDialog* findDialog() const
    {
        for (auto* child : editor->getChildren())
            if (auto* dialog = dynamic_cast<cmn::FullClientDialog*> (child); dialog != nullptr && dialog->isVisible())
                return dialog;
        return nullptr;
    }

    template <typename Content>
    Content* findDialogContent() const
    {
        auto* dialog = findDialog();
        return dialog != nullptr ? dynamic_cast<Content*> (dialog->getContent()) : nullptr;
    }

    void click (juce::Button& button)
    {
        button.triggerClick();
        drainMessages();
    }

    int idOf (const juce::File& file)
    {
        cmn::PresetInfo info;
        return manager().findPresetByFile (file, info) ? info.itemId : 0;
    }

    static juce::String uidOf (const juce::File& file) { return cmn::PresetFile::makeUid (file.getFullPathName()); }
    juce::String currentUid() const { return processor->getCurrentPresetUid(); }
    float threshold() { return processor->parameter ("threshold").getValue(); }
    void setThreshold (float v)
    {
        processor->parameter ("threshold").setValueNotifyingHost (v);
        drainMessages();
    }
    static float storedThreshold (const juce::File& file)
    {
        auto element = cmn::PresetFile::read (file);
        return element != nullptr ? (float) element->getDoubleAttribute ("threshold", -1.0) : -1.0f;
    }

    PresetTestFolder home;
    juce::String previousHome;
    juce::File presets;
    std::unique_ptr<ShellTestProcessor> processor;
    std::unique_ptr<EditorWindow> window;
    TestPluginEditor* editor = nullptr;
    std::unique_ptr<cmn::PluginPresetCombo> combo;
    juce::StringArray writeErrors;
};
} // namespace orvix::test
