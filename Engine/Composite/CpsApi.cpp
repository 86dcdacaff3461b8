/*
 * Keeps every live composite on one list and those with queued work on a second, resolves handles
 * to composite objects, holds the reference to the current player composite, and answers record
 * queries straight from the loaded data file. Creation wraps a new composite object in a handle.
 * CpsQueue puts work on the refresh list, and CpsUpdate drains it once a frame, leaving a
 * composite whose Refresh reports unfinished work for the next call. The record queries share one
 * rule: id 0 and any id at or past the record count have no record.
 */
#include "CpsLocal.h"
#include "ChCli.h"
#include "EdError.h"
#include "File.h"
#include "ItCli.h"
#include "Log.h"
#include "MdlAnim.h"
#include "MdlCombine.h"

// The flat interface over the composite classes, the lists of live and
// queued composites, and what is read straight from the data file.

namespace {

List s_all(0);      // every live composite
List s_refresh(0);  // composites with queued work, each at most once
// Holds one reference, taken in CpsSetCurrentPlayer; null when there is no current player
// composite.
CICompositePlayer* s_current;

// CpsIsPlayer and CpsPlayerOf compare the type name as a pointer against this array, not by its
// text.
const char kTypeComposite[] = "HComposite";
const char kTypePlayer[] = "HCompositePlayer";

enum : uint32_t { kMaxCharacterIds = 8 };

}  // namespace

// ---- Lists ----

void CpsListAdd(CIComposite* c) { ListInsert(&s_all, &c->all, kListBefore, nullptr); }

void CpsListRemove(CIComposite* c) {
    ListUnlinkElement(&s_all, &c->all);
    // A composite leaving is also unlinked from the refresh list, so CpsUpdate does not reach it
    // after removal.
    ListUnlinkElement(&s_refresh, &c->refresh);
    // The last composite takes the shared textures with it.
    if (ListEmpty(&s_all))
        CpsCacheFreeAll();
}

CIComposite* CpsListFirst() {
    auto* n = static_cast<ICps::Node*>(ListFirst(&s_all));
    return n ? n->owner : nullptr;
}

CIComposite* CpsListNext(CIComposite* c) {
    auto* n = static_cast<ICps::Node*>(ListNext(&s_all, &c->all));
    return n ? n->owner : nullptr;
}

void CpsQueue(CIComposite* c) { ListInsert(&s_refresh, &c->refresh, kListBefore, nullptr); }

CIComposite* CpsCompositeOf(HHandle composite) {
    ASSERT(composite);
    // Asserts that the handle resolves under the 'comp' key, which plain and player composites
    // both use.
    auto* c = static_cast<CIComposite*>(HandleGetObject(composite, kCpsHandleKey));
    ASSERT(c);
    return c;
}

bool CpsIsPlayer(HHandle composite) {
    return composite && HandleGetTypeName(composite) == kTypePlayer;
}

// Null gives the current player composite, which may itself be null; any other handle must have
// been created with the player type name.
CICompositePlayer* CpsPlayerOf(HCompositePlayer player) {
    if (!player)
        return s_current;
    ASSERT(HandleGetTypeName(player) == kTypePlayer);
    return static_cast<CICompositePlayer*>(CpsCompositeOf(player));
}

// ---- Module ----

bool CpsInit() {
    if (!CpsDataLoad(kCpsDataFileId)) {
        LogPrintfA(2, "CpsInit(): the composite data file is not usable");
        return false;
    }
    return true;
}

void CpsShutdown() {
    CpsCacheFreeAll();
    // Releases the reference s_current held.
    CpsSetCurrentPlayer(nullptr);
}

void CpsUpdate() {
    // Only what was queued before this call runs now; a composite that
    // queues itself again while refreshing waits for the next call.
    uint32_t n = 0;
    for (void* e = ListFirst(&s_refresh); e; e = ListNext(&s_refresh, e))
        ++n;
    // The front node moves to the back before its Refresh, so the next ListFirst reaches the next
    // composite and an unfinished one stays behind the rest. With A, B, C queued and only B
    // finishing, the list goes B, C, A; then C, A; then A, C, and the loop stops after three
    // rounds.
    for (uint32_t k = 0; k < n; ++k) {
        auto* node = static_cast<ICps::Node*>(ListFirst(&s_refresh));
        // A Refresh that destroys composites can empty the list before n rounds.
        if (!node)
            break;
        CIComposite* c = node->owner;
        ListInsert(&s_refresh, node, kListBefore, nullptr);  // to the back while it works
        // The extra reference keeps the composite alive if its Refresh drops the last other one,
        // so the unlink after it still has a node.
        c->AddRef();
        if (c->Refresh())
            ListUnlinkElement(&s_refresh, node);
        c->Release();
    }
}

uint32_t CpsLiveCount() {
    uint32_t n = 0;
    for (void* e = ListFirst(&s_all); e; e = ListNext(&s_all, e))
        ++n;
    return n;
}

uint32_t CpsRefreshCount() {
    uint32_t n = 0;
    for (void* e = ListFirst(&s_refresh); e; e = ListNext(&s_refresh, e))
        ++n;
    return n;
}

const uint16_t* CpsGetCompositeList(uint32_t kind, uint32_t race, uint32_t profession, uint32_t* count) {
    return CpsDataGetList(kind, race, profession, count);
}

// ---- Creation ----

HCompositePlayer CpsHandleOfPlayer(CICompositePlayer* player) {
    return HandleCreate(player, kTypePlayer, kCpsHandleKey, nullptr, nullptr);
}

HComposite CpsCreateComposite(uint32_t modelFile, uint32_t geometryFile, Vec3 position, HModel* model,
                              float* scale) {
    ASSERT(modelFile);
    wchar_t name[4];
    FileIdToName(modelFile, name);
    HModel m = nullptr;
    // With a geometry file, the model is built for combined parts. If that build or the combining
    // fails, the partial model is closed and a plain model of the file is made instead.
    if (geometryFile) {
        m = ModelCreateComposite(name, position, 0, nullptr);
        if (m && !MdlCombinePartIds(m, 1, &geometryFile, nullptr)) {
            HandleClose(m);
            m = nullptr;
        }
    }
    if (!m)
        m = ModelCreate(name, position, 0, nullptr);
    ASSERT(m);
    ModelSetLayer(m, 1);
    auto* c = new CIComposite;
    c->model = m;
    // The caller gets its own duplicate of the handle; the composite keeps the original.
    if (model)
        *model = HandleDuplicate(m);
    if (scale)
        *scale = 1.0f;
    return HandleCreate(c, kTypeComposite, kCpsHandleKey, nullptr, nullptr);
}

HComposite CpsCreateMonster(uint32_t agent, uint32_t classId, Vec3 position, HModel* model, float* scale) {
    HModel m = CpsCacheBuildMonster(agent, classId, position);
    ASSERT(m);
    // Byte 3 of the model word is the scale in percent; the word comes from
    // the servers, and a scale of 0 is no scale.
    const uint32_t percent = ChCliGetAgentModelWord(agent) >> 24;
    float s = 1.0f;
    // A percent of 150 scales the model to 1.5; 100 and 0 leave it unscaled and report 1.
    if (percent && percent != 100) {
        s = float(percent) * 0.01f;
        ModelSetScale(m, s);
    } else if (!percent) {
        LogPrintfA(2, "CpsCreateMonster(): agent %u has a scale of 0; drawn at 1", agent);
    }
    auto* c = new CICompositeMonster;
    c->model = m;
    if (model)
        *model = HandleDuplicate(m);
    if (scale)
        *scale = s;
    return HandleCreate(c, kTypeComposite, kCpsHandleKey, nullptr, nullptr);
}

HModel CpsGetModel(HHandle composite) { return HandleDuplicate(CpsCompositeOf(composite)->model); }

void CpsSetCurrentPlayer(HCompositePlayer player) {
    // The new player is referenced before the old one is released, so setting the same player
    // again never drops its count to zero in between; null clears the current player.
    CICompositePlayer* next = player ? CpsPlayerOf(player) : nullptr;
    if (next)
        next->AddRef();
    CICompositePlayer* previous = s_current;
    s_current = next;
    if (previous)
        previous->Release();
}

// ---- Slots ----

uint32_t CpsGetSlotItem(HHandle composite, uint32_t slot) {
    ASSERT(slot < kCpsSlotCount);
    return CpsCompositeOf(composite)->items[slot];
}

void CpsSetSlotItem(HHandle composite, uint32_t slot, uint32_t item, uint32_t dye) {
    CpsCompositeOf(composite)->SetSlotItem(slot, item, dye);
}

HModel CpsGetSlotModel(HHandle composite, uint32_t slot) {
    CIComposite* c = CpsCompositeOf(composite);
    ASSERT(slot < kCpsSlotCount);
    // Returns, as a duplicate, only the first link position that holds the slot and has a model;
    // null when none does.
    for (uint32_t p = 0; p < kCpsLinkPositions; ++p)
        if (c->linkSlot[p] == slot && c->linked[p])
            return HandleDuplicate(c->linked[p]);
    return nullptr;
}

uint32_t CpsGetSlotClassFlags(HHandle composite, uint32_t slot) {
    ASSERT(slot < kCpsSlotCount);
    return CpsCompositeOf(composite)->GetSlotClassFlags(slot);
}

void CpsRefreshItem(uint32_t item) {
    ASSERT(item);
    for (CIComposite* c = CpsListFirst(); c; c = CpsListNext(c))
        c->RefreshItem(item);
}

uint32_t CpsCharacterIds(uint32_t agent, uint32_t ids[kMaxCharacterIds]) {
    uint32_t count = 0, cursor = 0;
    // Asks the character client for ids until it has none left or the array is full; a full array
    // is logged as truncated geometry.
    while (count < kMaxCharacterIds && CharCliCharacterEnumCompositeData(agent, &cursor, &ids[count]))
        ++count;
    if (count == kMaxCharacterIds)
        LogPrintfA(1,
                   "CharCliCharacterEnumCompositeData() returned more than %u composite ids and the model "
                   "geometry was truncated.",
                   kMaxCharacterIds - 1);
    return count;
}

void CpsSetCharacterGeometry(HComposite composite, uint32_t agent) {
    CIComposite* c = CpsCompositeOf(composite);
    const uint32_t* appearance = ChCliGetAgentAppearance(agent);
    // Only an agent whose appearance flags have bit 0x4 gets composite geometry.
    if (!appearance || !(appearance[kChCliAppearanceFlags] & 0x4))
        return;
    uint32_t ids[kMaxCharacterIds];
    uint32_t count = CpsCharacterIds(agent, ids);
    // Only a model made for combined parts takes geometry.
    if (count && ModelFromHandle(c->model)->data->source)
        MdlCombinePartIds(c->model, count, ids, nullptr);
    else if (count)
        LogPrintfA(2, "CpsSetCharacterGeometry(): agent %u has composite ids but a model of its own", agent);
}

// ---- Records ----

uint32_t CpsGetCompositeClass(CompositeId id) {
    uint32_t count = 0;
    // Called only for the record count; records start at id 1, and id 0 stands for none.
    CpsDataGetAll(&count);
    if (!id || id >= count)
        return kCpsClassNone;
    return CpsHeaderClass(CpsDataGetRecord(id)[0]);
}

bool CpsIsItemComposite(CompositeId id) {
    uint32_t count = 0;
    CpsDataGetAll(&count);
    // Item records are those whose header word is at least kCpsHeaderFirstItem.
    return id && id < count && CpsDataGetRecord(id)[0] >= kCpsHeaderFirstItem;
}

bool CpsCompositeMatches(CompositeId id, uint32_t profession, uint32_t compositeClass) {
    uint32_t count = 0;
    CpsDataGetAll(&count);
    if (!id || id >= count)
        return false;
    uint32_t header = CpsDataGetRecord(id)[0];
    return CpsHeaderClass(header) == compositeClass && CpsHeaderProfession(header) == profession;
}

void CpsRecordAppendFiles(const uint32_t* record, bool lowRes, Array<uint32_t>* files) {
    ASSERT(record && files);
    // A record marked with kCpsHeaderDev gives no files. For the others, every nonzero field id is
    // appended, a texture field's as id + 1 when lowRes, so 500 becomes 501.
    if (record[0] & kCpsHeaderDev)
        return;
    for (uint32_t f = 0; f < kCpsFields; ++f) {
        uint32_t id = record[f + 1];
        if (!id)
            continue;
        ASSERT(id < kCpsDataMaxFileId);  // the parse refused any other
        files->Add(lowRes && CpsDataIsTextureField(f) ? id + 1 : id);
    }
}

void CpsEnumAllFiles(Array<uint32_t>* files) {
    uint32_t count = 0;
    const uint32_t* records = CpsDataGetAll(&count);
    // Record id starts at id * kCpsRecordWords words from the start of the records; id 0 is
    // skipped.
    for (uint32_t id = 1; id < count; ++id)
        CpsRecordAppendFiles(records + id * kCpsRecordWords, true, files);
}

void CpsAppendCompositeFiles(CompositeId id, Array<uint32_t>* files) {
    uint32_t records = 0;
    CpsDataGetAll(&records);
    // A slot's id is an item's look from the servers: one past the records
    // (a data file that changed under it) has no files to give.
    if (id && id < records)
        CpsRecordAppendFiles(CpsDataGetRecord(id), false, files);
}

void CpsAddCurrentModelFiles(Array<uint32_t>* files) {
    ASSERT(files);
    for (CIComposite* c = CpsListFirst(); c; c = CpsListNext(c))
        c->AppendModelFiles(files);
}

void CpsAddManifest(uint32_t count, const CompositeId* ids, Array<uint32_t>* files) {
    ASSERT(ids || !count);
    uint32_t records = 0;
    CpsDataGetAll(&records);
    for (uint32_t k = 0; k < count; ++k) {
        // The ids come with a map's description from the servers.
        if (!ids[k] || ids[k] >= records) {
            LogPrintfA(2, "CpsAddManifest(): composite %u has no record", ids[k]);
            continue;
        }
        const uint32_t* r = CpsDataGetRecord(ids[k]);
        if (r[0] < kCpsHeaderFirstItem)
            LogPrintfA(1, "Non-item composite %u requested for manifest", ids[k]);
        CpsRecordAppendFiles(r, false, files);
    }
}
