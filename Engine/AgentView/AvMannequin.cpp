/*
 * Keeps a table of mannequin records indexed by the server's slot number, each holding a position,
 * a facing, and the player composite and model built for it. Place only stores position and
 * facing, while Build closes any earlier composite, creates a new one at the stored position,
 * dresses it with the nonzero items, requests their manifest files, and then poses and scales the
 * model. A Place after a Build therefore shows only at the next Build. Gather gives the views
 * duplicated handles for built models within reach of a point. The message handlers at the end
 * decode the server's word arrays into these calls.
 */
#include "AvMannequin.h"
#include "AvChar.h"
#include "AvManager.h"
#include "AvUtil.h"
#include "Cps.h"
#include "DnApi.h"
#include "EdError.h"
#include "Log.h"
#include "MdlFrame.h"
#include <bit>
#include <cstring>

namespace {

constexpr uint32_t kPoseSequence = 0x8985FC38;
constexpr float kScale = 2.5f;
// Compared with a squared distance, so Gather needs no square root: 5000 squared is 25,000,000.
constexpr float kReachSquared = 25000000.0f;  // 5000 units
constexpr uint32_t kDownloadFlags = 16;

// A slot's record. The destructor asserts that Release has already cleared both handles, so a
// record is always released before it is deleted.
struct AvMannequin {
    Vec2 facing{1.0f, 0.0f};
    Vec3 position{0, 0, 0};
    HCompositePlayer composite = nullptr;
    HModel model = nullptr;

    ~AvMannequin() {
        // Released first by whoever drops the record.
        ASSERT(!composite && !model);
    }
};

// Pointers indexed by slot. Get grows the table on demand and nulls the new entries, so a null
// entry is a slot never placed or built since the last shutdown.
Array<AvMannequin*> s_table{64};

// Range check shared by the public entry points. An index of kAvMannequinSlots or more is logged
// with the caller's name and refused.
bool Fits(uint32_t index, const char* function) {
    if (index < kAvMannequinSlots)
        return true;
    LogPrintfA(2, "%s(): mannequin %u is past the %u slots", function, index, kAvMannequinSlots);
    return false;
}

// Creates the record on first use. Example: with 3 entries and index 5, the table grows to 6,
// entries 3 to 5 are nulled, and then slot 5 gets a new record.
AvMannequin* Get(uint32_t index) {
    if (s_table.Count() <= index) {
        const uint32_t old = s_table.Count();
        s_table.Resize(index + 1);
        for (uint32_t i = old; i <= index; ++i)
            s_table[i] = nullptr;
    }
    if (!s_table[index])
        s_table[index] = new AvMannequin;
    return s_table[index];
}

// Looks up without creating, so releases and queries on unused slots leave the table as it is.
AvMannequin* Find(uint32_t index) { return index < s_table.Count() ? s_table[index] : nullptr; }

// Closes and nulls both handles but keeps position and facing, so a later Build reuses them.
void Release(AvMannequin* m) {
    HandleCloseIfSet(m->composite);
    HandleCloseIfSet(m->model);
    m->composite = nullptr;
    m->model = nullptr;
}

}  // namespace

bool AvMannequinPlace(uint32_t index, Vec3 position, float facingX, float facingY) {
    if (!Fits(index, "AvMannequinPlace"))
        return false;
    AvMannequin* m = Get(index);
    m->position = position;
    m->facing = {facingX, facingY};
    return true;
}

bool AvMannequinBuild(uint32_t index, uint32_t appearance, uint32_t count, const uint32_t* ids, const uint32_t* dyes,
                      const uint32_t* bytes) {
    if (!Fits(index, "AvMannequinBuild"))
        return false;
    ASSERT(count <= kAvMannequinItems && (!count || (ids && dyes && bytes)));
    AvMannequin* m = Get(index);
    // The earlier composite is closed before the new one is made, so a rebuilt slot holds only one
    // model.
    Release(m);
    m->composite = CpsCreatePlayer(kCpsCreateFlags272, 0, appearance, m->position, &m->model, nullptr);
    // An appearance the composites cannot show was logged there.
    if (!m->composite)
        return false;
    // Ids of 0 are skipped, so n counts only the items actually set, and only those go into the
    // manifest.
    CompositeId items[kAvMannequinItems] = {};
    uint32_t n = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (!ids[i])
            continue;
        CpsSetPlayerCompositeItem(m->composite, ids[i], dyes[i], bytes[i]);
        items[n++] = CompositeId(ids[i]);
    }
    Array<uint32_t> files{16};
    // Only a nonempty file list is handed to the download request.
    CpsAddManifest(n, items, &files);
    if (files.Count())
        DnRequestFileList(files.Count(), files.Data(), kDownloadFlags);
    // The facing is a ground-plane direction, so its z is 0.
    ModelSetPosition(m->model, m->position, {m->facing.x, m->facing.y, 0});
    ModelPlaySequenceId(m->model, kPoseSequence, 0);
    ModelSetScale(m->model, kScale);
    return true;
}

bool AvMannequinRelease(uint32_t index) {
    if (!Fits(index, "AvMannequinRelease"))
        return false;
    if (AvMannequin* m = Find(index))
        Release(m);
    return true;
}

void AvMannequinGather(Vec3 point, Array<HHandle>* list, float) {
    ASSERT(list);
    // Slots never built or already released have no model and are skipped.
    for (AvMannequin* m : s_table) {
        if (!m || !m->model)
            continue;
        const float dx = m->position.x - point.x, dy = m->position.y - point.y, dz = m->position.z - point.z;
        // The negated comparison also skips a position whose distance is NaN.
        if (!(dx * dx + dy * dy + dz * dz < kReachSquared))
            continue;
        // Only the handles this model appended, from index first onward, are duplicated, so every
        // entry added gets its own reference.
        const uint32_t first = list->Count();
        // Posed where they stand: no time passes for them.
        ModelUpdateAnimation(m->model, list, 0.0f, 0);
        for (uint32_t i = first; i < list->Count(); ++i)
            (*list)[i] = HandleDuplicate((*list)[i]);
    }
}

// Unlike Release, this deletes the records. Each is released first so the destructor's assertion
// holds, and then the table's storage is freed.
void AvMannequinShutdown() {
    for (AvMannequin*& m : s_table) {
        if (!m)
            continue;
        Release(m);
        delete m;
        m = nullptr;
    }
    s_table.Free();
}

HHandle AvMannequinModel(uint32_t index) {
    AvMannequin* m = Find(index);
    return m ? m->model : nullptr;
}

bool AvMannequinExists(uint32_t index) { return Find(index) != nullptr; }

// ---- The character client's messages --------------------------------------------

void AvBuildMannequin(uint32_t index, uint32_t appearance, uint32_t count, const uint32_t ids[5],
                      const uint32_t dyes[5], const uint32_t bytes[5]) {
    ASSERT(ids && dyes && bytes);
    // The message carries five of each: a larger count would read past them.
    if (count > kAvMannequinItems) {
        LogPrintfA(2, "AvBuildMannequin(): %u items, more than the %u the message holds", count, kAvMannequinItems);
        count = kAvMannequinItems;
    }
    AvMannequinBuild(index, appearance, count, ids, dyes, bytes);
}

void AvReleaseMannequin(uint32_t index) { AvMannequinRelease(index); }

void AvPlaceMannequin(uint32_t index, Vec3 position, uint32_t facingXBits, uint32_t facingYBits) {
    // The facing arrives as raw float bits in message words, and bit_cast reinterprets them
    // without numeric conversion.
    AvMannequinPlace(index, position, std::bit_cast<float>(facingXBits), std::bit_cast<float>(facingYBits));
}

// Each name matches only with its exact word count, otherwise the call answers false. Build's 18
// words are index, appearance and count, followed by three runs of five starting at words 3, 8 and
// 13.
bool AvMannequinStoreOp(const char* operation, uint32_t count, const uint32_t* words) {
    ASSERT(operation && (words || !count));
    if (!strcmp(operation, "AvBuildMannequin") && count == 18) {
        AvBuildMannequin(words[0], words[1], words[2], words + 3, words + 8, words + 13);
        return true;
    }
    if (!strcmp(operation, "AvReleaseMannequin") && count == 1) {
        AvReleaseMannequin(words[0]);
        return true;
    }
    if (!strcmp(operation, "AvPlaceMannequin") && count == 6) {
        // Words 1 to 3 carry the position's float bits. Words 4 and 5 are passed on still as bits.
        const Vec3 at{std::bit_cast<float>(words[1]), std::bit_cast<float>(words[2]), std::bit_cast<float>(words[3])};
        AvPlaceMannequin(words[0], at, words[4], words[5]);
        return true;
    }
    return false;
}

// ---- Place among the views' modules ------------------------------------------------

namespace {
// The views' gather hook measures reach from the camera eye.
void Gather(Array<HHandle>* list) { AvMannequinGather(*AvCameraGetEye(), list, 0); }
}  // namespace

// Registers the shutdown step and the gather hook with the view manager.
void AvMannequinPlugIn() {
    AvSetShutdownStep(kAvShutdownMannequins, AvMannequinShutdown);
    AvGetPlugins().charGatherMannequins = Gather;
}
