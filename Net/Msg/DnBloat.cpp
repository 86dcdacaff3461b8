#include "DnLocal.h"
#include "EdError.h"
#include "GrImage.h"
#include "Log.h"
#include "MdlDecompBloat.h"
#include "Riff.h"
#include <cstring>
#include <iterator>

// The working forms belong to the image, model and map modules, which join
// here through the rows below. A module that does not bloat content here
// has its row identify the data and report success with no working form,
// so that the store keeps the shipped bytes (a failure would fetch the file
// again and drop the server); that module then bloats on first use.

static bool StartsWith(uint32_t size, const void* data, const char (&magic)[5]) {
    return size >= 4 && memcmp(data, magic, 4) == 0;
}

// The image module's texture bloat ("ATEX" textures: the shipped level
// grown into its whole mip chain), one step per call through the slot.
static bool BloatTexture(uint32_t, uint32_t size, const void* data, Array<uint8_t>* form, void** slot) {
    if (!StartsWith(size, data, "ATEX")) {
        if (slot)
            *slot = nullptr;
        return false;
    }
    return GrImageBloatAtex(size, data, form, reinterpret_cast<DnBloatState**>(slot)) != 0;
}

// The model module's bloat of chunked kinds 2 and 5: it writes the working
// streams of the file's own archive entry, so there is no form here; a
// kind-5 file goes on over a second call through the slot.
static bool BloatModel(uint32_t fileId, uint32_t size, const void* data, Array<uint8_t>*, void** slot) {
    uint32_t kind = RiffIdentify(size, data);
    if (kind != 2 && kind != 5) {
        if (slot)
            *slot = nullptr;
        return false;
    }
    return ModelBloatFile(fileId, size, data, reinterpret_cast<ModelBloatState**>(slot)) != 0;
}

// The map module's bloat of chunked kind 3, in one call on the main event
// context; the map keeps what it makes, so there is no form here.
static bool BloatMap(uint32_t, uint32_t size, const void* data, Array<uint8_t>*, void**) {
    return RiffIdentify(size, data) == 3;
}

// The map module's terrain conversion ("ATTX"): its result does not count.
static bool BloatTerrain(uint32_t, uint32_t, const void*, Array<uint8_t>*, void**) { return true; }

struct BloatRow {
    uint32_t kind;
    DnBloatProc builtIn;
    bool resumable;  // may go on over several calls
};
static const BloatRow kRows[] = {
    {kDnBloatNone, nullptr, false},      {kDnBloatTexture, BloatTexture, true}, {kDnBloatServerMap, nullptr, false},
    {kDnBloatMap, BloatMap, false},      {kDnBloatModel, BloatModel, true},     {kDnBloatModel5, BloatModel, true},
    {kDnBloatTerrain, BloatTerrain, false}, {kDnBloatKind8, nullptr, false},
};
static_assert(std::size(kRows) == kDnBloatKindCount);

static DnBloatProc s_procs[kDnBloatKindCount];

void DnBloatSetProc(uint32_t kind, DnBloatProc proc) {
    ASSERT(kind < kDnBloatKindCount);
    s_procs[kind] = proc;
}

uint32_t DnBloatGetKind(uint32_t size, const void* data) {
    ASSERT(data || !size);
    if (StartsWith(size, data, "ATEX"))
        return kDnBloatTexture;
    if (StartsWith(size, data, "ATTX"))
        return kDnBloatTerrain;
    switch (RiffIdentify(size, data)) {
    case 0:
        return kDnBloatNone;
    case 1:
        return kDnBloatServerMap;
    case 2:
        return kDnBloatModel;
    case 3:
        return kDnBloatMap;
    case 5:
        return kDnBloatModel5;
    case 8:
        return kDnBloatKind8;
    default:
        // Kinds 4, 6 and 7 are never shipped to the client: content from
        // the server must not end it, so the file is kept as it came.
        LogPrintfA(2, "DnBloatGetKind(): Invalid riff type %u", RiffIdentify(size, data));
        return kDnBloatNone;
    }
}

uint32_t DnBloatGetStoreKind(uint32_t size, const void* data) {
    return DnBloatGetKind(size, data) == kDnBloatMap ? 3 : 0;
}

void* DnBloatFile(uint32_t fileId, uint32_t size, const void* data, uint32_t* failed, Array<uint8_t>* form,
                  void** slot) {
    ASSERT(failed && form);
    *failed = 0;
    uint32_t kind = DnBloatGetKind(size, data);
    ASSERT(kind < kDnBloatKindCount);
    if (kind == kDnBloatServerMap) {
        LogPrintfA(2, "DnBloatFile(): Server map %#x stored as it came", fileId);
        return nullptr;
    }
    DnBloatProc proc = s_procs[kind] ? s_procs[kind] : kRows[kind].builtIn;
    if (!proc)
        return nullptr;  // stored unchanged
    void* local = nullptr;
    void** continuation = kRows[kind].resumable ? (slot ? slot : &local) : nullptr;
    bool ok = proc(fileId, size, data, form, continuation);
    // A caller without a slot of its own gets the whole bloat in this call.
    while (ok && !slot && continuation && *continuation)
        ok = proc(fileId, size, data, form, continuation);
    if (kind == kDnBloatTerrain)
        ok = true;  // the conversion's result does not count
    void* pending = continuation ? *continuation : nullptr;
    if (pending && slot)
        return pending;
    if (!ok) {
        *failed = 1;
        return nullptr;
    }
    // A working form starts with the shipped bytes it was made from.
    if (form->Count() && (form->Count() < size || memcmp(form->Data(), data, size) != 0))
        LogPrintfA(2, "Bloating mismatch %#x type %u", fileId, kind);
    return nullptr;
}
