// The processor's editor factory lives with the editor, so that the compressor library compiles without it.

#include "OrvixCtrlPanel.h"
#include "OrvixEditor.h"

#include <compressor/OrvixProcessor.h>
#include <framework/editor/DisplayCheck.h>
#include <framework/editor/FontScanAhead.h>
#include <framework/editor/ImageStrip.h>
#include <framework/editor/OpenGLDriverAhead.h>
#include <framework/editor/PluginControlPanel.h>
#include <framework/processor/BinaryResources.h>

bool OrvixProcessor::hasEditor() const
{
    return cmn::isGraphicalDesktopAvailable();
}

juce::AudioProcessorEditor* OrvixProcessor::createEditor()
{
    if (! hasEditor())
        return nullptr; // its window and OpenGL context would need a display
    // The fonts, the knobs' strips and the control panel's picture decode on other cores, and the OpenGL
    // driver loads, while the editor makes its panels; only the first editor of a process does any of it
    // (in a plug-in, the fonts and the driver are under way or done since the host prepared it).
    cmn::decodeEditorFontsAhead();
    cmn::loadOpenGLDriverAhead();
    cmn::decodeSharedResourceImageAhead (cmn::PluginControlPanel::backgroundResourceId);
    cmn::ImageStrip::decodeAhead (OrvixCtrlPanel::getStripResourceIds());
    cmn::waitForFontScanAhead(); // the editor makes typefaces from here on
    auto editor = std::make_unique<OrvixEditor> (*this);
    if (const auto size = getSavedEditorSize (editorMinimumSize, editorMaximumSize))
        editor->setSize (size->x, size->y);
    editor->initialise();
    cmn::waitForOpenGLDriverAhead(); // before the host can show the editor and its context starts up
    return editor.release();
}

void OrvixProcessor::startEditorWorkAhead()
{
    // Only inside a plug-in wrapper: there the editor makes the process's first typeface, after waiting for
    // the scan. A program with windows of its own (or a test) may make one at any time.
    if (wrapperType == wrapperType_Standalone || wrapperType == wrapperType_Undefined || ! hasEditor())
        return;
    cmn::startFontScanAhead();
    cmn::decodeEditorFontsAhead();
    // Long before a user opens the editor: the driver's loading then keeps neither the editor's making (its
    // libraries wait for the dynamic linker the loading holds) nor its first frame waiting.
    cmn::loadOpenGLDriverAhead();
    // JUCE's desktop, made once per process, asks the window system whether a dark theme is on. Where no
    // settings manager answers (a bare X server, a plain window manager) it starts a helper program and waits
    // for its answer: tens of milliseconds, which would otherwise be spent inside the first editor's
    // constructor while the host waits for the window. Made on the message thread, between two messages.
    juce::MessageManager::callAsync ([] { juce::Desktop::getInstance(); });
}

void OrvixProcessor::finishEditorWorkAhead()
{
    cmn::finishFontScanAhead();
    cmn::waitForOpenGLDriverAhead();
}
