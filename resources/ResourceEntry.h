#pragma once

namespace orvix::resources
{
/** One row of an embedded resource table. A stored size equal to the size means the bytes are the
    resource itself; any other stored size means they are one zlib stream inflating to size bytes. */
struct ResourceEntry
{
    int id;
    int size;
    int storedSize;
    const char* data;
};

/** The framework's table (ids 64000 and up), sorted by id. */
extern const ResourceEntry frameworkResources[];
extern const int numFrameworkResources;

/** The product's table (small ids), sorted by id. */
extern const ResourceEntry productResources[];
extern const int numProductResources;

/** Pictures of the editor framework outside the numbered table (see EditorImages.h), sorted by id. */
extern const ResourceEntry editorImages[];
extern const int numEditorImages;

/** The meter view's bar pictures (see editor/MeterImages.h), sorted by id. */
extern const ResourceEntry meterImages[];
extern const int numMeterImages;

/** Finds the row of an id in a sorted table; null when the table holds no such id. */
const ResourceEntry* findResource (const ResourceEntry* table, int numEntries, int resourceId) noexcept;
} // namespace orvix::resources
