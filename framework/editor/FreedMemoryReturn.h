#pragma once

namespace cmn
{
/** [any thread] Has a thread of its own give the memory the process's allocator holds free back to the
    system once nothing has asked for a second (three at most), and returns at once; a return asked for while
    one runs makes it run once more. The wait keeps the return off an editor that is closing and off one opened
    again soon.

    An editor's OpenGL thread allocates from an allocator arena of its own (glibc gives each thread that
    allocates one, up to a limit), and the driver's copies of the editor's pictures and buffers are freed
    there when its context closes. glibc keeps freed memory in the middle of an arena resident, so every
    editor opened and closed in a host left a few megabytes behind in the host's process. An editor that
    closes its context asks for them to be returned. Does nothing where the allocator has no such call. */
void returnFreedMemorySoon();

/** [any thread] Waits until no return asked for is outstanding (tests and diagnostics). */
void waitForFreedMemoryReturned();
} // namespace cmn
