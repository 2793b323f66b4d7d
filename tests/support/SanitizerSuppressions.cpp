// Reports that ThreadSanitizer builds of the tests leave out, each as narrow as its cause.
//
// Mesa's software OpenGL driver (llvmpipe, which Debian 12 loads as swrast_dri.so under the virtual display)
// is not instrumented: the sanitizer sees none of its own memory accesses, only those it makes through the
// functions the sanitizer intercepts (memcpy, memset, free and the like), and it cannot see how the driver's
// worker threads hand their data to each other. Those intercepted accesses, and only those, are left out.
// A race between our threads on our own memory is still reported, also when a driver frame is on either
// stack, and so is a lock cycle that involves our locks.
extern "C" const char* __tsan_default_suppressions();

extern "C" const char* __tsan_default_suppressions()
{
    return
        // Intercepted calls made from inside the driver: its worker threads copying and freeing the driver's
        // own buffers.
        "called_from_lib:swrast_dri.so\n"
        // Misuse of a mutex by the driver itself (a report whose stacks run through the driver): its locking
        // is not ours to mend.
        "mutex:swrast_dri.so\n";
}
