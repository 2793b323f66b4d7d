// The processor's editor factory lives with the editor, so that the compressor library compiles without it.

#include "OrvixEditor.h"

#include <compressor/OrvixProcessor.h>
#include <framework/editor/DisplayCheck.h>

bool OrvixProcessor::hasEditor() const
{
    return cmn::isGraphicalDesktopAvailable();
}

juce::AudioProcessorEditor* OrvixProcessor::createEditor()
{
    if (! hasEditor())
        return nullptr; // its window and OpenGL context would need a display
    auto editor = std::make_unique<OrvixEditor> (*this);
    if (const auto size = getSavedEditorSize (editorMinimumSize, editorMaximumSize))
        editor->setSize (size->x, size->y);
    editor->initialise();
    return editor.release();
}
