// NanoVG's OpenGL 3 back end. JUCE's juce_gl.h loads the GL entry points and refuses a system
// gl.h, so the back end is compiled after it, with JUCE's GL names in scope.
#include <juce_opengl/juce_opengl.h>

using namespace juce::gl;

#define NANOVG_GL3_IMPLEMENTATION
#include "nanovg.h"
#include "nanovg_gl.h"

#include "NanoVGScissor.h"

void orvixNvgStrokeInOnePass (NVGcontext* ctx)
{
    // The back end reads its flags when a stroke is queued and again when it is drawn: the stroke goes
    // alone between two flushes, so neither what was queued before nor what comes after sees the change.
    NVGparams* params = nvgInternalParams (ctx);
    GLNVGcontext* gl = (GLNVGcontext*) params->userPtr;
    params->renderFlush (params->userPtr);
    const int flags = gl->flags;
    gl->flags &= ~NVG_STENCIL_STROKES;
    nvgStroke (ctx);
    params->renderFlush (params->userPtr);
    gl->flags = flags;
}
