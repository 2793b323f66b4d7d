#pragma once

#include <juce_graphics/juce_graphics.h>

namespace cmn
{
/** Copies the embedded resource with this id into out, inflating it when it is stored as a zlib
    stream. True when the id is assigned and the whole resource was produced; the block then holds
    exactly the resource's bytes. An unassigned id leaves out untouched. */
bool getBinaryResource (int resourceId, juce::MemoryBlock& out);

/** Starts decoding the resource on a thread of its own, once per process; getBinaryResource of the id then
    copies the decoded bytes (waiting for what is left of the decoding) instead of decoding them again. The
    bytes are kept for the life of the process: for a few small resources that more than one reader decodes
    while an editor opens (its fonts). [any thread] */
void decodeResourceAhead (int resourceId);

/** Produces a resource from its stored bytes, as getBinaryResource does for a table row: equal
    sizes copy the bytes, different sizes inflate one zlib stream into exactly size bytes. False
    when the stream is damaged or ends early (out then has the resource's size, its content undefined). */
bool decodeResource (const char* stored, int storedSize, int size, juce::MemoryBlock& out);

/** The number of stored bytes of the resource (compressed size for zlib entries), -1 when unassigned. */
int getBinaryResourceStoredSize (int resourceId);

/** The stored bytes of the resource as compiled in (valid for the life of the process), null when unassigned. */
const char* getBinaryResourceData (int resourceId);

/** Decodes an embedded PNG, JPEG or GIF; a null image when the resource is missing or no image. */
juce::Image loadResourceImage (int resourceId);

/** The same picture decoded once per process and shared by every caller (editors opening again and
    side by side), kept until JUCE shuts down. Callers only draw it, never into it. [message manager locked] */
juce::Image getSharedResourceImage (int resourceId);

/** Starts decoding the shared picture on a thread of its own, unless it is decoded or being decoded, and
    returns: the first getSharedResourceImage of the id then waits only for what is left of it. An editor
    calls it first for a large picture, which then decodes while the editor makes everything else.
    [message manager locked] */
void decodeSharedResourceImageAhead (int resourceId);

/** Embedded picture bytes (stored for the life of the process) decoded once per process and shared, kept
    until JUCE shuts down; a null image when they cannot be decoded. Unlike JUCE's image cache this runs no
    timer: a plug-in's JUCE may shut down on a host's thread, where a running timer may not be deleted.
    Callers only draw the picture, never into it. [any thread but the audio thread] */
juce::Image getSharedImageFromMemory (const void* data, size_t size);

/** Makes a typeface from an embedded font resource; null when the resource is missing or no font. */
juce::Typeface::Ptr loadResourceTypeface (int resourceId);

/** The same typeface made once per process and shared by every caller (each editor and each of its knobs
    has a look-and-feel that wants the product's two faces), kept until JUCE shuts down. Making one inflates
    the font and has FreeType parse it, and a shared face keeps the glyph outlines it has made for everyone.
    [message manager locked] */
juce::Typeface::Ptr getSharedResourceTypeface (int resourceId);

/** The product's own table (ids the framework table does not hold). The product supplies these;
    each answers -1 or null for an id it does not have. */
int getProductResourceSize (int resourceId);
int getProductResourceStoredSize (int resourceId);
const char* getProductResourceData (int resourceId);
} // namespace cmn
