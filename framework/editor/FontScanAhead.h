#pragma once

namespace cmn
{
/** [any thread] Starts JUCE's scan of the system's fonts on a thread of its own: at most once per process,
    and not after waitForFontScanAhead has been called.

    The first typeface a process makes has JUCE's FreeType back end read every font file of the system to
    list them: tens of milliseconds (more on a machine with many fonts) that the first editor otherwise spends
    on the message thread while the host waits for its window. A plug-in starts it when the host prepares it
    for playing, which comes before a user opens the editor.

    JUCE's font list is not made for two threads: only a process whose every typeface comes after
    waitForFontScanAhead may call this (a plug-in's editors; not a program that draws windows of its own).
    True when a thread was started. */
bool startFontScanAhead();

/** [any thread] Whether startFontScanAhead has started a scan in this process. */
bool hasFontScanAheadStarted();

/** [any thread] Waits until a scan started by startFontScanAhead has finished, and lets none start from
    now on: call it before the process makes its first typeface. */
void waitForFontScanAhead();

/** [any thread] Waits until a scan started by startFontScanAhead has finished, so that none runs when what
    started it goes (JUCE's shutdown deletes the list the scan is making). */
void finishFontScanAhead();

/** [any thread] Starts decoding the editor's own fonts (stored compressed with the program) on threads of their
    own, once per process: the look-and-feel and the views' text both read them as an editor opens. */
void decodeEditorFontsAhead();
} // namespace cmn
