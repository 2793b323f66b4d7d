#pragma once

#include "nanovg.h"

#ifdef __cplusplus
extern "C" {
#endif

/** Copies the current scissor of the NanoVG state: its transform (6 floats, in NanoVG's order) and
    half extents (2 floats). Returns 0 when no scissor is set (NanoVG marks that by a negative extent). */
int orvixNvgCurrentScissor (NVGcontext* ctx, float* xform, float* extent);

#ifdef __cplusplus
}
#endif
