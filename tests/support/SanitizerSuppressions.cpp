// Reports that ThreadSanitizer builds of the tests leave out. Mesa's software OpenGL driver
// (llvmpipe, under the virtual display) synchronises its worker threads in ways the sanitizer
// cannot see, since the driver itself is not instrumented.
extern "C" const char* __tsan_default_suppressions();

extern "C" const char* __tsan_default_suppressions()
{
    return "race:swrast_dri.so\n"
           "race:libgallium\n"
           "mutex:swrast_dri.so\n"
           "deadlock:swrast_dri.so\n";
}
