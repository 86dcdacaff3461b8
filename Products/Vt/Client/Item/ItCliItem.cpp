/*
 * Keeps the item client's item records by id and the table of model files asked for on their
 * behalf. Records come from the context's pool and sit in context->items at their id, where empty
 * slots hold null. A general message makes or resets a record through ItCliItemSetGeneral and may
 * request its model file. A name message then stores modifiers and base name through
 * ItCliItemSetName, builds the display texts and marks the record complete. The file table enters
 * each file id once and asks the download system when any id is new; with notify set, it queues
 * item ids that ItCliFileTableOnReady broadcasts.
 */
#include "AvApi.h"
#include "ConstItem.h"
#include "Cps.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "ItCliLocal.h"
#include "ItemName.h"
#include "Log.h"
#include "Mem.h"
#include <new>

using ItemClient::CFileTable;
using ItemClient::CItemModel;

// ---- item table

CItem* ItCliItemFind(ItCliContext* context, uint32_t id) {
    // Ids past the array's end give null, as do slots never filled or already freed.
    return id < context->items.Count() ? context->items[id] : nullptr;
}

CItem* ItCliItemCreate(ItCliContext* context, uint32_t id) {
    ASSERT(id < kItCliItemIdLimit);  // the message routines refuse larger ids
    // Growing nulls every new slot up to id: with 3 slots and id 7 the array grows by 5 and slots
    // 3-7 become null, so Find sees the gaps as absent.
    if (id >= context->items.Count()) {
        uint32_t before = context->items.Count();
        context->items.Grow(id + 1 - before);
        for (uint32_t i = before; i <= id; ++i)
            context->items[i] = nullptr;
    }
    ASSERT(!context->items[id]);  // callers create only for empty slots
    auto* item = static_cast<CItem*>(PoolAlloc(&context->itemPool, sizeof(CItem), "ItemClient::CItem"));
    *item = CItem{};
    // CItem{} zeroes every field; valueCode and profession then get their none markers, because 0
    // is not their empty value.
    item->id = id;
    item->valueCode = ItemClient::kValueNone;
    item->profession = ItemClient::kProfessionNone;
    context->items[id] = item;
    return item;
}

void ItCliItemFreeTexts(CItem* item) {
    MemFree(item->modifiers);
    item->modifiers = nullptr;
    item->modifierCount = 0;
    MemFree(item->customText);
    item->customText = nullptr;
    for (uint16_t** text : {&item->description, &item->baseName, &item->fullName, &item->singleName}) {
        MemFree(*text);
        *text = nullptr;
    }
    // With the complete bit cleared, ItCliItemSetNameArg no longer rebuilds texts until a name
    // message sets the bit again.
    item->state &= ~ItemClient::kStateComplete;
}

void ItCliItemFree(ItCliContext* context, CItem* item) {
    // The timer is cancelled before the record goes, so its expiry does not reach a freed item.
    if (item->state & ItemClient::kStateTimer)
        ItCliTimerCancel(context, item->id);
    ItCliItemFreeTexts(item);
    ASSERT(item->id < context->items.Count() && context->items[item->id] == item);
    // The slot is nulled before the memory returns to the pool, so ItCliItemFind never hands out a
    // freed record.
    context->items[item->id] = nullptr;
    PoolFree(&context->itemPool, item);
}

void ItCliItemRemove(ItCliContext* context, uint32_t id) {
    CItem* item = ItCliItemFind(context, id);
    ASSERT(item);
    ItCliItemFree(context, item);
}

void ItCliItemFreeAll(ItCliContext* context) {
    for (CItem* item : context->items) {
        if (item)
            ItCliItemFree(context, item);
    }
    // Once every record is freed, the array and the whole pool go together.
    context->items.Free();
    PoolFreeAll(&context->itemPool);
}

void ItCliItemChanged(CItem* item) {
    if (item->agent)
        AvItemViewRefresh(item->agent);
    const uint32_t id = item->id;
    // The id is copied to a local so the broadcast gets a pointer to a value of its own.
    FrBroadcast(kItCliEventItemChanged, &id);
    CpsRefreshItem(item->id);
}

// Encoded strings end with a 0 word.
static uint16_t* CopyEncoded(const uint16_t* text) {
    if (!text)
        return nullptr;
    uint32_t n = 0;
    while (text[n])
        ++n;
    // n words plus the 0 word at 2 bytes each: a 3-word text takes 8 bytes.
    return static_cast<uint16_t*>(MEM_ALLOC_COPY(text, 2 * (n + 1), 0));
}

void ItCliItemStoreText(uint16_t** field, const uint16_t* text) {
    MemFree(*field);
    *field = CopyEncoded(text);
}

void ItCliItemBuildTexts(ItCliContext* context, CItem* item) {
    const uint16_t *full = nullptr, *single = nullptr, *description = nullptr;
    const CItemModel& a = item->appearance;
    // The builder's three results are copied into the item's own heap fields; the returned
    // pointers are not kept.
    ItemNameBuild(context->names, item->baseName, item->quantity, a.typeCode, 0, 255, a.flags, a.extra,
                  item->nameArgument, item->modifierCount, item->modifiers, &full, &single, &description);
    ItCliItemStoreText(&item->fullName, full);
    ItCliItemStoreText(&item->singleName, single);
    ItCliItemStoreText(&item->description, description);
}

// The modifier id sits in bits 20-29 of a word.
static const uint32_t* FindModifier(const CItem* item, uint32_t modifier) {
    if (!item->modifiers)
        return nullptr;
    // The scan relies on the end word, which ItCliItemSetModifiers always writes.
    for (const uint32_t* w = item->modifiers; *w != ItemClient::kModifierEnd; ++w) {
        if ((*w >> 20 & 0x3FF) == modifier)
            return w;
    }
    return nullptr;
}

uint32_t ItCliItemModValue(const CItem* item, uint32_t modifier, uint32_t defaultValue) {
    const uint32_t* w = FindModifier(item, modifier);
    // The value is bits 0-17: word 0x28700005 is modifier 647 with value 5.
    return w ? *w & 0x3FFFF : defaultValue;
}

uint32_t ItCliItemModArg(const CItem* item, uint32_t modifier, uint32_t defaultValue) {
    const uint32_t* w = FindModifier(item, modifier);
    // The argument is bits 8-17 of the same word.
    return w ? *w >> 8 & 0x3FF : defaultValue;
}

void ItCliItemSetModifiers(CItem* item, uint32_t count, const uint32_t* words) {
    ASSERT(!count || words[count - 1] != ItemClient::kModifierEnd);
    MemFree(item->modifiers);
    item->modifiers = static_cast<uint32_t*>(MEM_ALLOC(4 * (count + 1), 0));
    for (uint32_t i = 0; i < count; ++i)
        item->modifiers[i] = words[i];
    // count words plus the end word; modifierCount counts the end word, so 3 words give 4 and 0
    // words give an array holding only the end word and a count of 1.
    item->modifiers[count] = ItemClient::kModifierEnd;
    item->modifierCount = count + 1;
}

CItem* ItCliItemSetGeneral(ItCliContext* context, const ItCliGeneral& f, bool* existed) {
    CItem* item = ItCliItemFind(context, f.id);
    if (item) {
        *existed = true;
        // An existing record keeps only its inventory bit, so its timer is cancelled while the
        // timer bit still says one exists. Its texts are freed, and nameArgument stays.
        if (item->state & ItemClient::kStateTimer)
            ItCliTimerCancel(context, item->id);
        item->state &= ItemClient::kStateInventory;
        ItCliItemFreeTexts(item);
    } else {
        *existed = false;
        item = ItCliItemCreate(context, f.id);
    }
    CItemModel& a = item->appearance;
    // Bit 31 of modelField asks for the file, so the model takes only the low 31 bits.
    a.model = f.modelField & 0x7FFFFFFF;
    a.typeCode = uint8_t(f.type);
    a.dyeByte = uint8_t(f.appearanceByte);
    a.dyeWord = uint16_t(f.appearanceWord);
    a.flags = f.flags;
    a.extra = f.appearanceValue;
    item->quantity = 1;
    item->valueCode = ItemClient::kValueNone;
    item->valueArg = 0;
    item->profession = ItemClient::kProfessionNone;
    if (f.value) {
        // The message sends code + 1 so that 0 means none: value 5 stores code 4.
        item->valueCode = uint16_t(f.value - 1);
        item->valueArg = uint8_t(f.valueArg);
    }
    // Items outside an inventory lose bag, slot and weapon-set placement; inventory items keep
    // theirs across updates.
    if (!(item->state & ItemClient::kStateInventory)) {
        item->holdingBag = nullptr;
        item->slot = 0;
        item->weaponSetMask = 0;
    }
    // Composite items ask for no single model file here.
    if ((f.modelField & 0x80000000) && !(f.flags & ItemClient::kFlagComposite))
        ItCliFileTableRequest(&context->files, f.id, 1, &a.model);
    return item;
}

// Book items name a row of the book table in modifier 647; 33, the row
// count, names none.
static constexpr uint32_t kBookModifier = 647;
static constexpr uint32_t kBookNone = 33;
static constexpr uint32_t kBookType = 43;

static void RequestBookFiles(ItCliContext* context, CItem* item) {
    // Without modifier 647 the default is kBookNone, and nothing is requested.
    uint32_t row = ItCliItemModValue(item, kBookModifier, kBookNone);
    if (row == kBookNone)
        return;
    // A row past the table's end is logged and ignored.
    if (row >= ConstItemBagLayoutTable().Count()) {
        LogPrintfA(2, "ItCliOnMsg164(): item %u names book %u, which has no row", item->id, row);
        return;
    }
    const ConstItem::CBagLayout* layout = ConstItemBagLayout(row);
    Array<uint32_t> ids(16);
    // Word 3 of each entry, when nonzero, and the layout's own word, when nonzero, are all
    // requested under the item's id.
    for (const ConstItem::CBagEntry* e = layout->first; e != layout->end; ++e) {
        if (e->words[3])
            ids.Add(e->words[3]);
    }
    if (layout->word)
        ids.Add(layout->word);
    if (!ids.Empty())
        ItCliFileTableRequest(&context->files, item->id, ids.Count(), ids.Data());
}

void ItCliItemSetName(ItCliContext* context, CItem* item, uint32_t kindCode, uint32_t quantity, const uint16_t* name,
                      uint32_t count, const uint32_t* words) {
    item->kindCode = kindCode;
    item->quantity = uint16_t(quantity);
    ItCliItemSetModifiers(item, count, words);
    ItCliItemStoreText(&item->baseName, name);
    ItCliItemBuildTexts(context, item);
    // The complete bit is set only after the texts exist.
    item->state |= ItemClient::kStateComplete;
    // Book files come after the modifiers are stored, since the row is read from them.
    if (item->appearance.typeCode == kBookType)
        RequestBookFiles(context, item);
}

void ItCliItemSetNameArg(ItCliContext* context, CItem* item, uint32_t value) {
    item->nameArgument = value;
    // Before the record is complete the argument is only kept; the next name message builds with
    // it.
    if (item->state & ItemClient::kStateComplete)
        ItCliItemBuildTexts(context, item);
}

// ---- model file table

void ItCliFileTableInit(CFileTable* table) {
    table->defs.Init(HASH_OFFSET(CFileTable::FileDef, link));
}

void ItCliFileTableFree(CFileTable* table) {
    // Clearing first frees every entry and cancels a pending callback; then the pool and manifest
    // go.
    ItCliFileTableClear(table);
    PoolFreeAll(&table->defPool);
    table->manifest.Free();
}

const CFileTable::FileDef* ItCliFileTableFind(const CFileTable* table, uint32_t fileId) {
    return table->defs.Find(HashU32(fileId), [fileId](const CFileTable::FileDef* d) { return d->fileId == fileId; });
}

static constexpr uint32_t kDownloadItemFiles = 20;
static constexpr uint32_t kDownloadCompositeParts = 16;
// The download system's list that waits for the file client too.
static constexpr uint32_t kDownloadIdleList = 2;

void ItCliFileTableRequest(CFileTable* table, uint32_t item, uint32_t count, const uint32_t* fileIds) {
    bool added = false;
    for (uint32_t i = 0; i < count; ++i) {
        // Known ids get no new entry; when none is new, nothing is requested.
        if (ItCliFileTableFind(table, fileIds[i]))
            continue;
        auto* def = static_cast<CFileTable::FileDef*>(
            PoolAlloc(&table->defPool, sizeof(CFileTable::FileDef), "ItemClient::CFileTable::FileDef"));
        *def = CFileTable::FileDef{};
        def->fileId = fileIds[i];
        table->defs.Insert(def, HashU32(fileIds[i]));
        added = true;
    }
    if (!added)
        return;
    ItCliDownload& download = ItCliGetDownload();
    // The whole given list goes to the download system with flag 20.
    download.request(count, fileIds, kDownloadItemFiles);
    // Without notify, no item is queued and no callback is registered.
    if (!table->notify)
        return;
    // The callback may run at once; the item queued after it then waits
    // for the next one.
    if (!table->callbackRegistered) {
        // One registration serves every item queued until ItCliFileTableOnReady clears the flag.
        table->callbackRegistered = 1;
        download.callWhenIdle(ItCliFileTableOnReady, kDownloadIdleList);
    }
    table->waiting.Add(item);
}

void ItCliFileTableRequestComposite(CFileTable* table, uint32_t modelFileId) {
    // The manifest is refilled from the model file each time, and its parts are requested with
    // flag 16.
    table->manifest.Clear();
    CpsAddManifest(1, &modelFileId, &table->manifest);
    if (!table->manifest.Empty())
        ItCliGetDownload().request(table->manifest.Count(), table->manifest.Data(), kDownloadCompositeParts);
}

void ItCliFileTableOnReady() {
    CFileTable* table = &ItCliGetContext()->files;
    // Waiting items are broadcast only with notify set.
    if (table->notify) {
        for (uint32_t i = 0; i < table->waiting.Count(); ++i) {
            const uint32_t item = table->waiting[i];
            FrBroadcast(kItCliEventFileReady, &item);
        }
    }
    // Every entry is marked ready, not only those of the waiting items; clearing the list and flag
    // lets the next request register again.
    for (CFileTable::FileDef* d = table->defs.First(); d; d = table->defs.Next(d))
        d->ready = 1;
    table->waiting.Clear();
    table->callbackRegistered = 0;
}

void ItCliFileTableClear(CFileTable* table) {
    // Entries are taken from the head until none remain, and each is returned to the pool.
    while (CFileTable::FileDef* d = table->defs.First()) {
        table->defs.Remove(d);
        PoolFree(&table->defPool, d);
    }
    // notify returns to 0, so later requests queue nothing until it is set again.
    table->notify = 0;
    if (table->callbackRegistered) {
        // The pending callback is cancelled so ItCliFileTableOnReady does not run on the cleared
        // table.
        ItCliGetDownload().cancel(ItCliFileTableOnReady);
        table->callbackRegistered = 0;
    }
    table->waiting.Free();
}
