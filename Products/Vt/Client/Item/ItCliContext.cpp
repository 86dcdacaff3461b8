/*
 * Creates, resets and destroys the item client's context, which owns inventories, bags, items,
 * timers, files and market state, and hands it to the rest of the item client from a property
 * slot. It also holds the download callbacks, which can be replaced and restored, and registers
 * the item message factory once during static initialization.
 */
#include "DnApi.h"
#include "EdError.h"
#include "ItCliLocal.h"
#include "ItemMsg.h"
#include "ItemName.h"
#include "Log.h"
#include "Mem.h"
#include "Prop.h"
#include <new>

// The static exists only to run the factory registration during static initialization.
static const bool s_registered = [] {
    ItemMsgRegisterFactory();
    return true;
}();

// Holds the download service's functions; ItCliResetDownload restores them after entries were
// replaced through ItCliGetDownload.
static ItCliDownload s_download = {DnRequestFileList, DnAddCallback, DnRemoveCallback};

ItCliDownload& ItCliGetDownload() {
    return s_download;
}

void ItCliResetDownload() {
    s_download = {DnRequestFileList, DnAddCallback, DnRemoveCallback};
}

static void ItCliContextReset(ItCliContext* context) {
    // Inventories and bags point at items: they go first.
    ItCliInvDestroyAll(context);
    ItCliBagFreeAll(context);
    ItCliItemFreeAll(context);  // with every item's timer
    ItCliFileTableClear(&context->files);
    ItCliMarketReset(context);
}

ItCliContext* ItCliContextCreate() {
    // Zeroed memory constructed in place; ItCliContextDestroy mirrors this with an explicit
    // destructor call and MemFree.
    auto* context = new (MemAlloc(sizeof(ItCliContext), kMemZero, "ItCliContext", __LINE__)) ItCliContext;
    ItCliFileTableInit(&context->files);
    context->inventories.Init(HASH_OFFSET(ItemClient::CInventory, link));
    context->timers.Init(HASH_OFFSET(ItemClient::CTimerKey, link));
    context->names = ItemNameBuilderCreate();
    // A set made without the agent engine's slot has no agents to type.
    if (PropGet(kPropSlotAgents))
        ItCliAgentRegister();
    // The fresh context goes through the same reset as ItCliReset, with its tables still empty.
    ItCliContextReset(context);
    return context;
}

void ItCliContextDestroy(ItCliContext* context) {
    if (!context)
        return;
    ItCliContextReset(context);
    // The reset freed every item and every item's timer with it, so the timer table must be empty
    // here.
    ASSERT(!context->timers.Count());
    // The agent engine's slot goes after this one and delivers nothing more.
    ItCliAgentFreeAll(context);
    ItCliTextTableFree(context);
    ItemNameBuilderDestroy(context->names);
    ItCliFileTableFree(&context->files);
    context->~ItCliContext();
    MemFree(context);
}

ItCliContext* ItCliGetContext() {
    // Asserts when no context has been stored in the item slot.
    auto* context = static_cast<ItCliContext*>(PropGet(kPropSlotItem));
    ASSERT(context);
    return context;
}

void ItCliReset() {
    ItCliContextReset(ItCliGetContext());
}

void ItCliEnableFileNotify() {
    ItCliGetContext()->files.notify = 1;
}

bool ItCliItemExists(uint32_t item) {
    return ItCliItemFind(ItCliGetContext(), item) != nullptr;
}

bool ItCliItemIsComplete(uint32_t item) {
    const ItemClient::CItem* record = ItCliItemFind(ItCliGetContext(), item);
    return record && (record->state & ItemClient::kStateComplete);
}

ItemClient::CItemModel ItCliGetItemModel(uint32_t item) {
    if (const ItemClient::CItem* record = ItCliItemFind(ItCliGetContext(), item))
        return record->appearance;
    // An unknown item is logged and gives a value-initialized model instead of an assertion.
    LogPrintfA(2, "ItCliGetItemModel(): item %u is not known", item);
    return {};
}
