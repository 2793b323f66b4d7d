#pragma once

#include "nanovg.h"

#ifdef __cplusplus
extern "C" {
#endif

/** Copies the current scissor of the NanoVG state: its transform (6 floats, in NanoVG's order) and
    half extents (2 floats). Returns 0 when no scissor is set (NanoVG marks that by a negative extent). */
int orvixNvgCurrentScissor (NVGcontext* ctx, float* xform, float* extent);

/** The width of NanoVG's anti-aliasing fringe in this frame (1 / the device pixel ratio), which also softens
    the scissor's edges. */
float orvixNvgFringeWidth (NVGcontext* ctx);

/** nvgStroke for a context made with NVG_STENCIL_STROKES, drawn as a context without it draws strokes: one
    pass, where the stencilled stroke takes three (its pixels, its softened edge, clearing the stencil), and where
    the stroke overlaps itself, blended twice. For paths that hardly overlap themselves, such as a curve whose
    points run left to right. It hands NanoVG's queued drawing to OpenGL before and after. */
void orvixNvgStrokeInOnePass (NVGcontext* ctx);

#ifdef __cplusplus
}
#endif
