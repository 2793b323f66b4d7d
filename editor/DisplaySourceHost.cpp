#include "DisplaySourceHost.h"

#include "OrvixDisplaySources.h"

// The one place outside the editor's own class where the framework editor's class is known: the views take
// what they need of their editor from here.
#include <framework/editor/PluginEditor.h>

DisplaySourceHost::DisplaySourceHost (cmn::PluginProcessor& processor)
    : displaySources (std::make_unique<OrvixDisplaySources> (processor))
{
}

DisplaySourceHost::~DisplaySourceHost() = default;

DisplaySourceHost::ViewServices DisplaySourceHost::getViewServices (cmn::PluginEditor& editor)
{
    auto* host = dynamic_cast<DisplaySourceHost*> (&editor);
    jassert (host != nullptr); // the compressor's views are made only on an editor of the compressor
    return { host != nullptr ? &host->getDisplaySources() : nullptr, editor.getRenderManager(), &editor };
}
