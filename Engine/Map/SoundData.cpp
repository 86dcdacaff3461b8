/*
 * Loads a map's Sound chunk into a SoundContext and keeps the process-wide table of interned sound
 * names. Import reads the header, the defaults, the emitters and the end tag in that order, and
 * turns each sound index into an interned name from the double-NUL dependency list. Any failure
 * destroys the partly filled context, which releases every name taken so far. Each intern adds one
 * reference, each release drops one, and the last release frees the text.
 */
#include "Hash.h"
#include "Log.h"
#include "MapLocal.h"
#include "Mem.h"
#include "MsChunk.h"
#include "SoundApi.h"
#include "Str.h"
#include <atomic>
#include <cstddef>

// One interned name. Its count changes by interlocked adds; the table
// itself is touched only from the main event context.
struct SoundName {
    HashLink link;
    std::atomic<uint32_t> references;
    wchar_t* text;
};

static Hash<SoundName>& Names() {
    static Hash<SoundName> table;
    // The table is set up on first use, while it still has no buckets.
    if (!HashBucketCount(&table))
        table.Init(HASH_OFFSET(SoundName, link));
    return table;
}

static SoundName* FindName(const wchar_t* name) {
    // Lookup ignores case, so names that differ only in case share one entry, whose text keeps the
    // first spelling seen.
    return Names().Find(StrHashNoCaseW(name), [name](const SoundName* e) { return !StrCompareNoCaseW(e->text, name); });
}

const wchar_t* SoundInternName(const wchar_t* name) {
    ASSERT(name);
    SoundName* entry = FindName(name);
    if (!entry) {
        entry = new SoundName();  // zero links: not in the table yet
        entry->references = 0;
        entry->text = StrDupW(name);
        Names().Insert(entry, StrHashNoCaseW(name));
    }
    entry->references.fetch_add(1);
    return entry->text;
}

void SoundReleaseName(const wchar_t* name) {
    if (!name)
        return;
    SoundName* entry = FindName(name);
    // Release finds the entry by its text, so it must be handed the exact pointer that intern
    // returned.
    ASSERT(entry && entry->text == name);  // only interned names come back
    // fetch_sub returns the old count, so 1 means this was the last reference.
    if (entry->references.fetch_sub(1) == 1) {
        Names().Remove(entry);
        MemFree(entry->text);
        delete entry;
    }
}

SoundContext* SoundCreate() {
    return new SoundContext;
}

static uint16_t ReadU16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}

static uint32_t ReadU32(const uint8_t* p) {
    uint32_t v;
    // Copied rather than dereferenced, because the pointer need not be aligned.
    MemCopy(&v, p, 4);
    return v;
}

// The dependency names by index.
struct SoundDepList {
    Array<const wchar_t*> names{32};
};

static void ListNames(const wchar_t* dependencies, SoundDepList* out) {
    if (!dependencies)
        return;
    // Walks the double-NUL list and stops at the first empty name; order is kept, so index i names
    // the list's i-th entry.
    for (const wchar_t* name = dependencies; *name; name += StrLenW(name) + 1)
        out->names.Add(name);
}

// The interned name of a sound index into *name (null for none); false
// (logged) for an index past the list.
static bool NameOf(uint32_t index, const SoundDepList& list, const wchar_t** name) {
    *name = nullptr;
    // kSoundNone yields null and success; any other valid index is interned, which leaves one
    // reference for the caller to release.
    if (index == kSoundNone)
        return true;
    if (index >= list.names.Count()) {
        LogPrintfA(2, "SoundImport(): sound %u of %u names", index, list.names.Count());
        return false;
    }
    *name = SoundInternName(list.names[index]);
    return true;
}

// The chunk's sub-chunks carry Stripped headers in every form of the map.
static bool ExpectTag(const uint8_t** cursor, const uint8_t* end, uint32_t tag) {
    // The bound is checked first so that MsChunkExpect is never called on an exhausted buffer.
    return *cursor < end && MsChunkExpect(kMapFormStripped, cursor, end, tag, nullptr);
}

enum : uint32_t {
    kTagDefaults = 0,
    kTagEmitters = 1,
    kTagEnd = 255,
};

static bool ReadHeader(const uint8_t** cursor, const uint8_t* end) {
    if (end - *cursor < 8) {
        LogPrintfA(2, "SoundImport(): no header");
        return false;
    }
    const uint32_t magic = ReadU32(*cursor), version = ReadU32(*cursor + 4);
    *cursor += 8;
    if (magic != kSoundMagic || version != kSoundVersion) {
        LogPrintfA(2, "SoundImport(): magic %#x version %u", magic, version);
        return false;
    }
    return true;
}

static bool ReadDefaults(const uint8_t** cursor, const uint8_t* end, const SoundDepList& list,
                         SoundContext* context) {
    if (!ExpectTag(cursor, end, kTagDefaults) || end - *cursor < 4) {
        LogPrintfA(2, "SoundImport(): no defaults");
        return false;
    }
    const uint32_t a = ReadU16(*cursor), b = ReadU16(*cursor + 2);
    *cursor += 4;
    // If A resolves and B does not, defaultA is already set, and the SoundDestroy in SoundImport
    // releases it.
    return NameOf(a, list, &context->defaultA) && NameOf(b, list, &context->defaultB);
}

static bool ReadEmitters(const uint8_t** cursor, const uint8_t* end, const SoundDepList& list,
                         SoundContext* context) {
    if (!ExpectTag(cursor, end, kTagEmitters) || end - *cursor < 2) {
        LogPrintfA(2, "SoundImport(): no emitters");
        return false;
    }
    const uint32_t count = ReadU16(*cursor);
    *cursor += 2;
    // Dividing the bytes left, instead of multiplying count by 24, cannot overflow: 50 bytes left
    // allow 2 emitters, so a count of 3 fails.
    if (uint32_t(end - *cursor) / kSoundEmitterSize < count) {
        LogPrintfA(2, "SoundImport(): %u emitters run past the chunk", count);
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* p = *cursor;
        *cursor += kSoundEmitterSize;
        // Radii are squared once here, since SoundUpdate compares squared distances; x and y are
        // read as unsigned and then taken as signed.
        const float inner = float(ReadU32(p + 12)), outer = float(ReadU32(p + 16)), middle = float(ReadU32(p + 20));
        SoundEmitter e = {nullptr, nullptr, float(int32_t(ReadU32(p + 4))), float(int32_t(ReadU32(p + 8))),
                          inner * inner, middle * middle, outer * outer};
        // When B fails, NameOf has already nulled soundB, so only A needs releasing; if A fails it
        // stays null and its release does nothing.
        if (!NameOf(ReadU16(p), list, &e.soundA) || !NameOf(ReadU16(p + 2), list, &e.soundB)) {
            SoundReleaseName(e.soundA);
            return false;
        }
        // Left out without a word: the editor writes such emitters.
        if (ReadU32(p + 12) == 0 || ReadU32(p + 12) > ReadU32(p + 20) || ReadU32(p + 20) > ReadU32(p + 16)) {
            // The check uses the raw radii: inner must be nonzero and inner <= middle <= outer.
            // Names interned above are released before skipping.
            SoundReleaseName(e.soundA);
            SoundReleaseName(e.soundB);
            continue;
        }
        context->emitters.Add(e);
    }
    return true;
}

SoundContext* SoundImport(uint32_t size, const uint8_t* data, const wchar_t* dependencies) {
    if (!data) {
        LogPrintfA(2, "SoundImport(): no data");
        return nullptr;
    }
    SoundDepList list;
    // The list points into dependencies, but interned names are copies, so the list does not need
    // to outlive the import.
    ListNames(dependencies, &list);
    const uint8_t* cursor = data;
    const uint8_t* end = data + size;
    SoundContext* context = SoundCreate();
    bool ok = ReadHeader(&cursor, end) && ReadDefaults(&cursor, end, list, context) &&
              ReadEmitters(&cursor, end, list, context);
    if (ok && !ExpectTag(&cursor, end, kTagEnd)) {
        LogPrintfA(2, "SoundImport(): no end");
        ok = false;
    }
    if (!ok) {
        // Destroying the context releases every name interned before the failure.
        SoundDestroy(context);
        return nullptr;
    }
    return context;
}

uint32_t SoundKindCreate(const MapSize*, uint32_t, uint32_t, MsProgress*, MapRecord* map) {
    ASSERT(map && !map->sound);
    // A kind created without data holds an empty context with no emitters or defaults, so its
    // updates play nothing.
    map->sound = SoundCreate();
    return 1;
}

void SoundKindDestroy(uint32_t, MapRecord* map) {
    ASSERT(map && map->sound);
    SoundDestroy(static_cast<SoundContext*>(map->sound));
    map->sound = nullptr;
}

uint32_t SoundKindImport(uint32_t, const wchar_t*, uint32_t, uint32_t, uint32_t size, const uint8_t* data,
                         const wchar_t* dependencies, MsProgress*, MapRecord* map) {
    ASSERT(map && !map->sound);
    map->sound = SoundImport(size, data, dependencies);
    // On failure map->sound stays null, and FrameUpdate skips the map.
    return map->sound ? 1 : 0;
}
