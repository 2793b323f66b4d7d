#pragma once

namespace juce
{
class Component;
class Render3DManager;
} // namespace juce

namespace cmn
{
class PluginEditor;
class PluginProcessor;

/** What a view takes from the editor it is made for, so that it need not know the editor's class. */
struct EditorServices
{
    PluginProcessor& processor;
    /** Null in an editor without one. */
    juce::Render3DManager* renderManager;
    /** The editor itself, in which the views' menus and pop-ups open. */
    juce::Component& editor;
};

/** [message thread] */
EditorServices getEditorServices (PluginEditor& editor);
} // namespace cmn
