#pragma once

#include <memory>

class OrvixDisplaySources;

namespace cmn
{
class PluginEditor;
class PluginProcessor;
} // namespace cmn

namespace juce
{
class Component;
class Render3DManager;
} // namespace juce

/** The part of an editor that the compressor's views are made from: it owns their display source. An editor
    lists it as its first base, so that the source outlives the views, which the framework editor deletes. */
class DisplaySourceHost
{
public:
    /** The processor is the compressor's. */
    explicit DisplaySourceHost (cmn::PluginProcessor& processor);
    virtual ~DisplaySourceHost();

    OrvixDisplaySources& getDisplaySources() const noexcept { return *displaySources; }

    /** What a view takes from the editor it is made for. */
    struct ViewServices
    {
        /** Null unless the editor is a DisplaySourceHost, as every editor of the compressor's views is. */
        OrvixDisplaySources* sources = nullptr;
        /** Null in an editor without one. */
        juce::Render3DManager* renderManager = nullptr;
        /** The editor itself, in which the views' menus open. */
        juce::Component* editorComponent = nullptr;
    };

    /** [message thread] */
    static ViewServices getViewServices (cmn::PluginEditor& editor);

private:
    std::unique_ptr<OrvixDisplaySources> displaySources;
};
