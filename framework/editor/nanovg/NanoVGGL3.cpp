// NanoVG's OpenGL 3 back end. JUCE's juce_gl.h loads the GL entry points and refuses a system
// gl.h, so the back end is compiled after it, with JUCE's GL names in scope.
#include <juce_opengl/juce_opengl.h>

using namespace juce::gl;

#define NANOVG_GL3_IMPLEMENTATION
#include "nanovg.h"
#include "nanovg_gl.h"
