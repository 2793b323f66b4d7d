// Reports that ThreadSanitizer builds of the tests leave out, each as narrow as its cause.
//
// Mesa's software OpenGL driver (llvmpipe, which Debian 12 loads as swrast_dri.so under the virtual display)
// is not instrumented: the sanitizer sees none of its own memory accesses, only those it makes through the
// functions the sanitizer intercepts (memcpy, memset, free and the like), and it cannot see how the driver's
// worker threads hand their data to each other. Those intercepted accesses, and only those, are left out.
// A race between our threads on our own memory is still reported, also when a driver frame is on either
// stack. (Lock cycles are looked for only in test programs that draw nothing with OpenGL: CI's run says why.)
#include <dlfcn.h>

#include <initializer_list>

// Exported (our code is compiled with hidden symbols): the sanitizer's runtime, a shared library, looks it up
// in the program.
extern "C" __attribute__ ((visibility ("default"))) const char* __tsan_default_suppressions();

extern "C" const char* __tsan_default_suppressions()
{
    return
        // Intercepted calls made from inside the driver: its worker threads copying and freeing the driver's
        // own buffers.
        "called_from_lib:swrast_dri.so\n"
        // Misuse of a mutex by the driver itself (a report whose stacks run through the driver): its locking
        // is not ours to mend.
        "mutex:swrast_dri.so\n"
        // JUCE 7.0.5 reads the size of an OpenGL context's job queue without the queue's lock while it
        // waits at detach for the queue to drain (the OpenGL thread takes jobs off it meanwhile, locked).
        // Only races whose top frame is that array's own code: nothing of ours touches it.
        "race_top:juce::ArrayBase<juce::OpenGLContext::AsyncWorker*\n";
}

#if defined(__SANITIZE_THREAD__)
namespace
{
// The sanitizer ends the process when a library named in a called_from_lib suppression is unloaded, and
// the OpenGL loader unloads the driver whenever its last context goes (between two editors of one test).
// Loading it once more at start-up, never to be unloaded, keeps it in place for the whole run.
[[maybe_unused]] const bool driverKept = [] {
    for (const auto* path : { "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", "/usr/lib/dri/swrast_dri.so" })
        if (dlopen (path, RTLD_LAZY | RTLD_NODELETE) != nullptr)
            return true;
    return false;
}();
} // namespace
#endif
