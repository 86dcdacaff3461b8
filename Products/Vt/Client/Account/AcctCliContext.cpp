#include "AcctCliLocal.h"
#include "AccountMsg.h"
#include "ConstItem.h"
#include "EdError.h"
#include "File.h"
#include "FrBroadcast.h"
#include "Log.h"
#include "Mem.h"
#include "Prop.h"
#include <new>

// Message limits of the account protocol: a list longer than its format
// allows cannot have come from the server as it speaks.
static constexpr uint32_t kHeroWordsMax = 8;
static constexpr uint32_t kSkillWordsMax = 128;
static constexpr uint32_t kUpgradeValuesMax = 64;
static constexpr uint32_t kServerTextMax = 122;

AcctCliContext* AcctCliContextCreate() {
    void* block = MemAlloc(sizeof(AcctCliContext), kMemZero, "AcctCliContext.cpp", __LINE__);
    auto* context = new (block) AcctCliContext;
    AcctCliTemplateStoreInit(&context->templates);
    return context;
}

void AcctCliContextDestroy(AcctCliContext* context) {
    // The templates leave with their events while the context can still be
    // found: a window that hears one may ask about the rest.
    AcctCliTemplateStoreClear(&context->templates);
    context->~AcctCliContext();
    MemFree(context);
}

static const bool s_registered = [] {
    AccountMsgRegisterFactory();
    return true;
}();

AcctCliContext* AcctCliGetContext() {
    auto* context = static_cast<AcctCliContext*>(PropGet(kPropSlotAccount));
    ASSERT(context);
    return context;
}

void AcctCliGameStart() {}

void AcctCliGameEnd() {
    AcctCliContext* context = AcctCliGetContext();
    context->counters.Free();
    AcctCliUnlockDropPending(&context->unlocks);
}

// ---- counters

// The first counter whose id is not below id.
static uint32_t LowerBound(const Array<AcctCliCounter>& counters, uint32_t id) {
    uint32_t low = 0, high = counters.Count();
    while (low < high) {
        uint32_t mid = low + (high - low) / 2;
        if (counters[mid].id < id)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

static const AcctCliCounter* FindCounter(uint32_t id) {
    const Array<AcctCliCounter>& counters = AcctCliGetContext()->counters;
    uint32_t at = LowerBound(counters, id);
    return at < counters.Count() && counters[at].id == id ? &counters[at] : nullptr;
}

uint32_t AcctCliGetUnusedCount(uint32_t id) {
    const AcctCliCounter* counter = FindCounter(id);
    return counter && counter->used < counter->total ? counter->total - counter->used : 0;
}

uint32_t AcctCliGetCount(uint32_t id) {
    const AcctCliCounter* counter = FindCounter(id);
    return counter ? counter->total : 0;
}

uint32_t AcctCliSetCounter(uint32_t id, uint32_t total, uint32_t used) {
    Array<AcctCliCounter>& counters = AcctCliGetContext()->counters;
    AcctCliCounter counter{id, total, used};
    uint32_t at = LowerBound(counters, id);
    if (at < counters.Count() && counters[at].id == id)
        counters[at] = counter;
    else
        counters.Insert(at, counter);
    FrBroadcast(kAcctCliEventCounter, &counter);
    return 1;
}

// ---- receive handlers

uint32_t AcctCliRecvClearHero(uint32_t hero) {
    AcctCliUnlockClearHero(&AcctCliGetContext()->unlocks, hero);
    return 1;
}

uint32_t AcctCliRecvRemoveUpgrade(uint32_t upgrade) {
    AcctCliUnlockRemoveUpgrade(&AcctCliGetContext()->unlocks, upgrade);
    return 1;
}

uint32_t AcctCliRecvClearSkill(uint32_t skill) {
    AcctCliUnlockClearSkill(&AcctCliGetContext()->unlocks, skill);
    return 1;
}

uint32_t AcctCliRecvServerText(const wchar_t* text) {
    uint32_t length = 0;
    while (text && length <= kServerTextMax && text[length])
        ++length;
    if (!text || length > kServerTextMax) {
        LogPrintfA(2, "AcctCliRecvServerText(): %s", text ? "the text is longer than 122 characters" : "no text");
        return 1;
    }
    FrBroadcast(kAcctCliEventServerText, text);
    return 1;
}

uint32_t AcctCliRecvSetHero(uint32_t hero, uint32_t value, uint32_t a, uint32_t b, uint32_t quiet) {
    // The announcement shows the hero's figure, built from the model file
    // a and the geometry file b (0: none): when they name no file the hero
    // is unlocked all the same, but not announced.
    if (!quiet && (!a || a > kFileIdMax || b > kFileIdMax)) {
        LogPrintfA(2, "AcctCliRecvSetHero(): hero %u unlocked with model files %u and %u that name none; not announced",
                   hero, a, b);
        quiet = 1;
    }
    AcctCliUnlockSetHero(&AcctCliGetContext()->unlocks, hero, value, a, b, quiet);
    return 1;
}

// A list from the server: at most max words, and words behind any count.
static bool ListFits(const char* function, uint32_t count, const void* words, uint32_t max) {
    if (count > max) {
        LogPrintfA(2, "%s: %u entries where the message holds at most %u", function, count, max);
        return false;
    }
    if (count && !words) {
        LogPrintfA(2, "%s: %u entries without a list", function, count);
        return false;
    }
    return true;
}

uint32_t AcctCliRecvSetHeroes(uint32_t count, const uint32_t* words) {
    if (ListFits("AcctCliRecvSetHeroes()", count, words, kHeroWordsMax))
        AcctCliUnlockSetHeroes(&AcctCliGetContext()->unlocks, count, words);
    return 1;
}

// Every upgrade the store keeps has a row: its texts and notices read it.
static bool UpgradeHasRow(const char* function, uint32_t upgrade) {
    if (upgrade < ConstItemPvpUpgradeTable().Count())
        return true;
    LogPrintfA(2, "%s: upgrade %u has no row", function, upgrade);
    return false;
}

uint32_t AcctCliRecvSetUpgrade(uint32_t upgrade, uint32_t quiet, uint32_t count, const uint32_t* values) {
    const char* function = "AcctCliRecvSetUpgrade()";
    if (UpgradeHasRow(function, upgrade) && ListFits(function, count, values, kUpgradeValuesMax))
        AcctCliUnlockSetUpgrade(&AcctCliGetContext()->unlocks, upgrade, quiet, count, values);
    return 1;
}

uint32_t AcctCliRecvAddPending(uint32_t upgrade, uint32_t count, const uint32_t* values) {
    const char* function = "AcctCliRecvAddPending()";
    if (!UpgradeHasRow(function, upgrade) || !ListFits(function, count, values, kUpgradeValuesMax))
        return 1;
    AcctCliUnlockStore* store = &AcctCliGetContext()->unlocks;
    // The committed entries are found by bisection, so a load arrives in
    // ascending order; anything else would corrupt every later lookup.
    if (!store->pendingEntries.Empty() && upgrade <= store->pendingEntries.Last().upgrade) {
        LogPrintfA(2, "%s: upgrade %u is not above the pending %u", function, upgrade,
                   store->pendingEntries.Last().upgrade);
        return 1;
    }
    AcctCliUnlockAddPending(store, upgrade, count, values);
    return 1;
}

uint32_t AcctCliRecvCommit() {
    AcctCliUnlockCommit(&AcctCliGetContext()->unlocks);
    return 1;
}

uint32_t AcctCliRecvSetSkill(uint32_t skill, uint32_t quiet) {
    AcctCliUnlockSetSkill(&AcctCliGetContext()->unlocks, skill, quiet);
    return 1;
}

uint32_t AcctCliRecvSetSkills(uint32_t count, const uint32_t* words) {
    if (ListFits("AcctCliRecvSetSkills()", count, words, kSkillWordsMax))
        AcctCliUnlockSetSkills(&AcctCliGetContext()->unlocks, count, words);
    return 1;
}
