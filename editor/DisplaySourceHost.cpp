/*
 * Creates the compressor's display source for a processor and finds it again from any framework
 * editor by a cast, so a view needs only the editor it is made for.
 */
#include "DisplaySourceHost.h"

#include "OrvixDisplaySources.h"

#include <framework/editor/EditorServices.h>

#include <juce_gui_basics/juce_gui_basics.h>

DisplaySourceHost::DisplaySourceHost (cmn::PluginProcessor& processor)
    : displaySources (std::make_unique<OrvixDisplaySources> (processor))
{
}

// Defined here, where OrvixDisplaySources is a complete type, because the unique_ptr must be able
// to delete it.
DisplaySourceHost::~DisplaySourceHost() = default;

DisplaySourceHost::ViewServices DisplaySourceHost::getViewServices (cmn::PluginEditor& editor)
{
    const auto services = cmn::getEditorServices (editor);
    auto* host = dynamic_cast<DisplaySourceHost*> (&services.editor);
    jassert (host != nullptr); // the compressor's views are made only on an editor of the compressor
    return { host != nullptr ? &host->getDisplaySources() : nullptr, services.renderManager, &services.editor };
}
