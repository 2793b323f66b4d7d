/* NanoVG's core (paths, paints, fontstash with stb_truetype, stb_image), compiled here unchanged,
   plus readers of the current scissor and of the fringe width, which NanoVG keeps but does not publish. */
#include "nanovg.c"

#include "NanoVGScissor.h"

int orvixNvgCurrentScissor (NVGcontext* ctx, float* xform, float* extent)
{
    NVGstate* state = nvg__getState (ctx);
    memcpy (xform, state->scissor.xform, sizeof (float) * 6);
    extent[0] = state->scissor.extent[0];
    extent[1] = state->scissor.extent[1];
    return extent[0] >= 0.0f;
}

float orvixNvgFringeWidth (NVGcontext* ctx)
{
    return ctx->fringeWidth;
}
