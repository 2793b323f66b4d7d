// The processor's editor factory lives with the editor, so that the compressor library compiles without it.

#include "OrvixEditor.h"

#include <compressor/OrvixProcessor.h>

juce::AudioProcessorEditor* OrvixProcessor::createEditor()
{
    auto editor = std::make_unique<OrvixEditor> (*this);
    if (const auto size = getSavedEditorSize (editorMinimumSize, editorMaximumSize))
        editor->setSize (size->x, size->y);
    editor->initialise();
    return editor.release();
}
