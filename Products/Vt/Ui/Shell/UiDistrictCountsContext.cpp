#include "UiContext.h"
#include "UiApi.h"
#include "UiLocal.h"
#include "EdError.h"
#include "GcApi.h"
#include "List.h"
#include "Log.h"
#include "Time.h"
#include <cstddef>
#include <cstring>

namespace UiDistrictCounts {
struct CEntry {
    ListLink link;
    int32_t map;
    int32_t districtKey;
    uint32_t counts[kUiDistrictInstanceCount];
    uint32_t hasResult;
    uint32_t queryPending;
    uint32_t resultTime;  // TimeGetMs; 0xFFFFFFFF before the first result
};

// The posted result of the outpost-instance query, after its header.
struct CResult {
    uint32_t error;
    uint32_t listKind;
    int32_t map;
    int32_t districtKey;
    uint32_t total;
    uint32_t counts[kUiDistrictInstanceCount];
};
static_assert(sizeof(CResult) == 64);
}  // namespace UiDistrictCounts
using UiDistrictCounts::CEntry;

static constexpr uint32_t kStaleSeconds = 30;
static constexpr uint32_t kExpireSeconds = 300;

static List* s_entries;

static void OnResult(const EvtInfo* info, const void* payload);

void UiDistrictCountsCreate() {
    ASSERT(!s_entries);
    s_entries = new List(int32_t(offsetof(CEntry, link)));
    UiGetServices()->evtHookEvent(kEvtPosted, OnResult, 0);
}

void UiDistrictCountsDestroy() {
    if (!s_entries)
        return;
    UiGetServices()->evtUnhookEvent(kEvtPosted, OnResult);
    UiDistrictCountsClear();
    delete s_entries;
    s_entries = nullptr;
}

void UiDistrictCountsClear() {
    ASSERT(s_entries);
    while (CEntry* entry = ListFirstAs<CEntry>(s_entries)) {
        ListUnlink(&entry->link);
        delete entry;
    }
}

static CEntry* Find(int32_t map, int32_t districtKey) {
    ASSERT(s_entries);
    for (CEntry* e = ListFirstAs<CEntry>(s_entries); e; e = ListNextAs(s_entries, e))
        if (e->map == map && e->districtKey == districtKey)
            return e;
    return nullptr;
}

// In unsigned arithmetic, so an entry without a result (time -1) counts as
// the clock plus one millisecond old.
static uint32_t AgeSeconds(const CEntry* entry) { return (TimeGetMs() - entry->resultTime) / 1000; }

static bool IsStale(const CEntry* entry) { return entry->hasResult && AgeSeconds(entry) > kStaleSeconds; }

void UiDistrictCountsRequest(int32_t map, int32_t districtKey) {
    CEntry* entry = Find(map, districtKey);
    if (!entry) {
        entry = new CEntry{};
        ListLinkConstruct(&entry->link, int32_t(offsetof(CEntry, link)));
        entry->map = map;
        entry->districtKey = districtKey;
        entry->resultTime = 0xFFFFFFFFu;
        ListInsert(s_entries, entry, kListBefore, nullptr);
    }
    if (entry->queryPending || (entry->hasResult && !IsStale(entry)))
        return;
    const UiServices* s = UiGetServices();
    if (!s->gcAuthReady())
        s->gcPortalLoginStart(nullptr, nullptr, nullptr, nullptr);
    s->gcGetDistrictCounts(s->msCliGetDistrictForMap(uint32_t(map)), uint32_t(map), uint32_t(districtKey));
    entry->queryPending = 1;
}

uint32_t UiDistrictCountsState(int32_t map, int32_t districtKey) {
    const CEntry* entry = Find(map, districtKey);
    if (!entry)
        return kUiDistrictCountsNone;
    return IsStale(entry) ? kUiDistrictCountsStale : kUiDistrictCountsFresh;
}

uint32_t UiDistrictCountsGet(int32_t map, int32_t districtKey, uint32_t index) {
    const CEntry* entry = Find(map, districtKey);
    ASSERT(entry && index < kUiDistrictInstanceCount);
    return entry->counts[index];
}

// Also frees a query left pending by an error, once it is old enough.
void UiDistrictCountsExpire() {
    ASSERT(s_entries);
    CEntry* entry = ListFirstAs<CEntry>(s_entries);
    while (entry) {
        CEntry* next = ListNextAs(s_entries, entry);
        if (AgeSeconds(entry) > kExpireSeconds) {
            ListUnlink(&entry->link);
            delete entry;
        }
        entry = next;
    }
}

// A failed query stores nothing and stays pending, so that the district
// controls do not ask again until the cache is expired or cleared.
static void OnResult(const EvtInfo* info, const void* payload) {
    EvtPostHeader header;
    if (!info || !payload || info->size < sizeof header)
        return;
    memcpy(&header, payload, sizeof header);
    if (header.code != kGcEvtDistrictCounts)
        return;
    UiDistrictCounts::CResult result;
    if (header.size < sizeof result || info->size - sizeof header < sizeof result) {
        LogPrintfA(2, "UiDistrictCountsOnResult(): result of %u bytes is too short", header.size);
        return;
    }
    memcpy(&result, static_cast<const uint8_t*>(payload) + sizeof header, sizeof result);
    if (result.error || !s_entries)
        return;
    CEntry* entry = Find(result.map, result.districtKey);
    if (!entry)
        return;
    // The counts size the district lists: a count past what a list can
    // number is taken as none known (0, which the lists show as one
    // district), and the other languages' counts stand, so that the
    // controls waiting for them go on.
    uint32_t bad = 0, first = 0, value = 0;
    for (uint32_t i = 0; i < kUiDistrictInstanceCount; ++i) {
        if (result.counts[i] > kUiDistrictNumberMax) {
            if (!bad++)
                first = i, value = result.counts[i];
            result.counts[i] = 0;
        }
    }
    if (bad) {
        LogPrintfA(2, "UiDistrictCountsOnResult(): count %u of map %d is %u, more than %u; %u such taken as 0", first,
                   result.map, value, kUiDistrictNumberMax, bad);
    }
    memcpy(entry->counts, result.counts, sizeof entry->counts);
    entry->hasResult = 1;
    entry->queryPending = 0;
    entry->resultTime = TimeGetMs();
    const UiDistrictCountsEvent which = {uint32_t(entry->map), entry->districtKey};
    FrBroadcastVia(UiGetServices()->frBroadcast, kUiEvtDistrictCounts, &which);
}
