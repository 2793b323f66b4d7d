#pragma once

namespace cmn
{
/** [any thread] Starts loading the system's OpenGL driver on a thread of its own, once per process.

    The first OpenGL question a process asks the window system (which pixel formats it offers) loads the
    driver and its libraries: about a tenth of a second or more on a machine that draws in software, most of
    it in the dynamic linker, which holds its lock meanwhile: any library another thread loads then waits
    (Xlib loads its cursor library when an editor makes its first mouse cursor). Asked ahead on a connection
    of its own, long before an editor's window appears (a plug-in asks when its host prepares it), it leaves
    the editor's own question a fraction of that.

    True when a thread was started: not when the driver was asked for already, or there is no Xlib. */
bool loadOpenGLDriverAhead();

/** [any thread] Waits until the loading started by loadOpenGLDriverAhead has finished; returns at once
    when none is under way. Call it before an editor's window can appear: the editor's OpenGL context is not
    to start up while the driver is being loaded on the other connection. */
void waitForOpenGLDriverAhead();

/** What the process has learnt of its OpenGL driver before any context of an editor is up: whether it
    rasterises on the processor. An editor uses it to set up its first frame the way its frames will be
    shown (see Render3DManager), instead of starting the other way and changing over. */
enum class KnownRasteriser
{
    unknown,  // not asked yet, or the driver cannot tell without a context
    software, // Mesa's llvmpipe or softpipe
    hardware
};

/** [any thread] The driver's answer to the loading ahead (where it can name its renderer without a
    context), or what the last context that came up found. */
KnownRasteriser getKnownRasteriser();

/** [any thread] Records what a context that came up found. */
void noteRasteriser (bool isSoftware);

/** Whether a renderer's name (GL_RENDERER) is one of Mesa's software rasterisers. [any thread] */
bool isSoftwareRendererName (const char* name);
} // namespace cmn
