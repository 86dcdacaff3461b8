/*
 * Keeps one locked id table per object type and, per device, bit arrays of which ids that device's
 * back end holds resident and which texture ids are wanted next. Registration takes an id from the
 * type's table. Unregistering first queues a release packet to every device whose resident bit is
 * set, then returns the id. Wanted bits build up through GrIdRequest, go out as one packet at
 * flush start and are zeroed at flush end. All state sits in one function-local static, built on
 * first use and torn down at exit.
 */
#include "GrId.h"
#include "Array.h"
#include "EdError.h"
#include "GrDevice.h"
#include "GrPacket.h"
#include "IdMgr.h"
#include "Log.h"
#include <cstring>
#include <new>

// The access key that the generic handle lookup expects for each type; 0:
// the owning module resolves its own handles.
static constexpr uint32_t kLookupKeys[kGrIdTypeCount] = {
    0,
    HandleKey('g', 'r', 'd', 'v'),
    HandleKey('g', 'r', 'g', 'm'),
    0,
    HandleKey('g', 'r', 'g', 'm'),
    HandleKey('g', 'r', 'm', 'd'),
    HandleKey('g', 'r', 'p', 'g'),
    0,
    HandleKey('g', 'r', 'm', 'p'),
    HandleKey('g', 'r', 'm', 'p'),
    0,
};

namespace {

// Bit arrays here keep their length: a cleared wanted set still sends its
// words, so plain word arrays rather than ArrayBits.
using Words = Array<uint32_t>;

// Resident bits are indexed by id, one array per type; wantedCount counts only bits that went from
// clear to set since the last clear.
struct GrIdDeviceRow {
    Words resident[kGrIdTypeCount];
    Words wanted;
    uint32_t wantedCount;

    GrIdDeviceRow() : wanted(64), wantedCount(0) {
        for (Words& bits : resident)
            bits.step = 64;
    }
    void Free() {
        for (Words& bits : resident)
            bits.Free();
        wanted.Free();
        wantedCount = 0;
    }
};

// Tables and rows live for the process. The tables are locked each; the
// rows and marked flags belong to the device thread.
struct GrIdState {
    IdMgrLocked tables[kGrIdTypeCount];
    Array<GrIdDeviceRow> rows{1};  // indexed by device id; row 0 unused
    // Set on the first mark of a type and never cleared here, so release and texture-change
    // notices skip the row scan for types no device has ever reported resident.
    bool marked[kGrIdTypeCount] = {};

    GrIdState() {
        for (IdMgrLocked& table : tables)
            IdMgrLockedMake(&table);
    }
    ~GrIdState() {
        for (GrIdDeviceRow& row : rows)
            row.Free();
        rows.Free();
        for (IdMgrLocked& table : tables)
            IdMgrLockedDestroy(&table);
    }
};

GrIdState& State() {
    static GrIdState state;
    return state;
}

// Rows come from Grow as raw storage, hence placement new. Example: with 1 row, device 3 adds rows
// 1, 2 and 3.
void GrowRows(uint32_t deviceId) {
    Array<GrIdDeviceRow>& rows = State().rows;
    while (rows.count <= deviceId)
        new (rows.Grow(1)) GrIdDeviceRow();
}

// Null for a device never grown to; a returned pointer goes stale once rows grow.
GrIdDeviceRow* FindRow(uint32_t deviceId) {
    Array<GrIdDeviceRow>& rows = State().rows;
    return deviceId < rows.count ? &rows[deviceId] : nullptr;
}

// Grows zero-filled to hold the bit; true when it was clear.
bool SetBit(Words* bits, uint32_t bit) {
    // Example: bit 70 is word 2, mask 1 << 6; with one stored word, two words are added and zeroed
    // before the bit is set.
    uint32_t word = bit / 32;
    if (bits->count <= word) {
        uint32_t old = bits->count;
        bits->Grow(word + 1 - old);
        for (uint32_t i = old; i <= word; ++i)
            bits->data[i] = 0;
    }
    uint32_t mask = 1u << (bit % 32);
    bool wasClear = !(bits->data[word] & mask);
    bits->data[word] |= mask;
    return wasClear;
}

bool TestBit(const Words& bits, uint32_t bit) {
    // Bits past the stored words read as clear, so queries never grow an array.
    return bit / 32 < bits.count && (bits.data[bit / 32] >> (bit % 32) & 1);
}

// Clears the bit; true when it was set.
bool TakeBit(Words* bits, uint32_t bit) {
    if (!TestBit(*bits, bit))
        return false;
    bits->data[bit / 32] &= ~(1u << (bit % 32));
    return true;
}

}  // namespace

CIGrIdObject::~CIGrIdObject() {
    // A registered object has a real id and a type of at most 10; an unregistered one has neither.
    ASSERT((type <= 10) == (id != kGrIdNone));
    if (id != kGrIdNone)
        GrIdUnregister(this);
    ASSERT(RefCount() == 0);
}

void GrIdRegister(CIGrIdObject* object, uint32_t type) {
    // Only an unregistered object may be registered, so registering twice asserts.
    ASSERT(object && object->id == kGrIdNone && object->type == kGrIdTypeCount);
    ASSERT(type < kGrIdTypeCount);
    object->id = IdMgrLockedAdd(&State().tables[type], object);
    object->type = type;
}

void GrIdUnregister(CIGrIdObject* object) {
    ASSERT(object && object->id != kGrIdNone && object->type < kGrIdTypeCount);
    // Releases are queued while the id is still in the table, before it is removed.
    GrIdReleaseResident(object->type, object->id);
    IdMgrLockedRemove(&State().tables[object->type], object->id);
    object->id = kGrIdNone;
    // Back to the unregistered sentinels, so the destructor does not unregister a second time.
    object->type = kGrIdTypeCount;
}

CIGrIdObject* GrIdFromHandle(uint32_t type, HHandle handle) {
    ASSERT(type < kGrIdTypeCount && kLookupKeys[type]);
    auto* object = static_cast<CIGrIdObject*>(HandleGetObject(handle, kLookupKeys[type]));
    ASSERT(object);
    // A type mismatch is logged and asserted, and the object is still returned.
    if (object->type != type) {
        LogPrintfA(2, "Unexpected type on id object.  Expected %u, got %u.\n", type, object->type);
        ASSERT(false);
    }
    return object;
}

CIGrIdObject* GrIdDeref(uint32_t type, uint32_t id) {
    ASSERT(type < kGrIdTypeCount);
    auto* object = static_cast<CIGrIdObject*>(IdMgrLockedGet(&State().tables[type], id));
    if (!object) {
        LogPrintfA(2, "Dereferenced id object of type %u is null.\n", type);
        ASSERT(false);
    }
    ASSERT(object->type == type);
    return object;
}

bool GrIdIsLive(uint32_t type, uint32_t id) {
    return type < kGrIdTypeCount && IdMgrLockedIsValid(&State().tables[type], id);
}

void GrIdMarkResident(uint32_t deviceId, uint32_t type, uint32_t id) {
    ASSERT(type < kGrIdTypeCount);
    GrowRows(deviceId);
    SetBit(&State().rows[deviceId].resident[type], id);
    State().marked[type] = true;
}

bool GrIdIsResident(uint32_t deviceId, uint32_t type, uint32_t id) {
    ASSERT(type < kGrIdTypeCount);
    GrIdDeviceRow* row = FindRow(deviceId);
    return row && TestBit(row->resident[type], id);
}

void GrIdReleaseResident(uint32_t type, uint32_t id) {
    ASSERT(type < kGrIdTypeCount);
    GrIdState& state = State();
    if (!state.marked[type])
        return;
    // The bit goes first, so a second destruction path finds nothing to release.
    for (uint32_t device = state.rows.count; device-- > 1;) {
        if (!TakeBit(&state.rows[device].resident[type], id))
            continue;
        auto* packet = static_cast<GrPacketReleaseRecord*>(GrDeviceAllocPacket(device, 0, sizeof(GrPacketReleaseRecord)));
        packet->header.type = kGrPacketRelease;
        packet->idType = type;
        packet->id = id;
    }
}

void GrIdRequest(uint32_t deviceId, uint32_t count, const uint32_t* ids, uint32_t mask, float priority) {
    ASSERT(!(priority < 0.0f));
    ASSERT(ids || !count);
    GrowRows(deviceId);
    GrIdDeviceRow& row = State().rows[deviceId];
    for (uint32_t i = 0; i < count; ++i) {
        if (ids[i] == kGrIdNone)
            continue;
        // The mask applies only below 32 entries. Example: count 3, mask 0b101 takes ids[0] and
        // ids[2]; at 32 or more, every entry is taken.
        if (count < 32 && !(mask >> i & 1))
            continue;
        // A repeated id sets no new bit, so it is counted once.
        if (SetBit(&row.wanted, ids[i]))
            ++row.wantedCount;
    }
}

void GrIdSendRequests(uint32_t deviceId) {
    GrIdDeviceRow* row = FindRow(deviceId);
    // Once a row has wanted words, it sends a packet every flush, even when every word is zero,
    // because clearing keeps the length.
    if (!row || !row->wanted.count)
        return;
    uint32_t n = row->wanted.count;
    // A header plus 4 bytes per word: 3 words add 12 bytes.
    uint32_t size = uint32_t(sizeof(GrPacketWantedRecord)) + 4 * n;
    auto* packet = static_cast<GrPacketWantedRecord*>(GrDeviceAllocPacket(deviceId, 1, size));
    packet->header.type = kGrPacketWantedTextures;
    packet->count = n;
    // The row may have moved while the queue grew: read it again.
    row = FindRow(deviceId);
    memcpy(packet + 1, row->wanted.data, 4 * n);
}

void GrIdClearRequests(uint32_t deviceId) {
    GrIdDeviceRow* row = FindRow(deviceId);
    if (!row)
        return;
    // Words are zeroed, not freed, so the next send keeps the same size.
    for (uint32_t& word : row->wanted)
        word = 0;
    row->wantedCount = 0;
}

const uint32_t* GrIdGetRequests(uint32_t deviceId, uint32_t* wordCount, uint32_t* wantedCount) {
    GrIdDeviceRow* row = FindRow(deviceId);
    *wordCount = row ? row->wanted.count : 0;
    *wantedCount = row ? row->wantedCount : 0;
    return row ? row->wanted.data : nullptr;
}

void GrIdNotifyTextureChange(uint32_t id, const uint32_t rect[4]) {
    GrIdState& state = State();
    if (!state.marked[kGrIdTexture])
        return;
    for (uint32_t device = state.rows.count; device-- > 1;) {
        // Tested, not taken: the texture stays resident on that device.
        if (!TestBit(state.rows[device].resident[kGrIdTexture], id))
            continue;
        auto* packet = static_cast<GrPacketTextureChangedRecord*>(
            GrDeviceAllocPacket(device, 1, sizeof(GrPacketTextureChangedRecord)));
        packet->header.type = kGrPacketTextureChanged;
        packet->textureId = id;
        packet->left = rect[0];
        packet->top = rect[1];
        packet->right = rect[2];
        packet->bottom = rect[3];
    }
}

void GrIdFreeDevice(uint32_t deviceId) {
    // The row itself stays, so a later mark or request regrows its arrays from empty.
    if (GrIdDeviceRow* row = FindRow(deviceId))
        row->Free();
}
