/*
 * Keeps every preference in one static store (flags, numbers, enum positions, strings, window
 * placements and the key map) and changes it only through the Internal setters, which skip
 * unchanged values, broadcast most changes and, when notify is set, schedule a delayed save of the
 * row's store. Saves are gathered per store (local, account, character) by one timer each: the
 * local store is written by PrSaveLocal, the others by PrWriteRecords. PrInit must run first; it
 * applies the default groups without scheduling anything and then loads the local store. Numbers
 * with a value list also keep a sorted side table of the codes that differ from their values.
 */
#include "PrApi.h"
#include "ChCli.h"
#include "ConstKey.h"
#include "EdError.h"
#include "EvtApi.h"
#include "FrBroadcast.h"
#include "FrRect.h"
#include "GcApi.h"
#include "GrDevice.h"
#include "Log.h"
#include "OsLocale.h"
#include "PrLocal.h"
#include "RtlMath.h"
#include "Str.h"
#include "Time.h"
#include <cstring>

// The key map is compared, copied and handed to FrSetKeyMap as kPrKeyMapCount codes, and its
// defaults come from ConstKeyGetDefaultMap, so the three counts must agree.
static_assert(uint32_t(kPrKeyMapCount) == uint32_t(kConstKeyMapCount) && uint32_t(kPrKeyMapCount) == uint32_t(kFrKeyMapCount));
#if UINTPTR_MAX == 0xFFFFFFFFu
// Broadcast fills a PrChange with just an index and a value, two words on a 32-bit build.
static_assert(sizeof(PrChange) == 8);
#endif

namespace {

// Holds the values and the save bookkeeping: per store the first unsaved change, the pending
// delay, and a dirty and a scheduled bit.
PrefStore s_store;

// The save kinds index kSaveDelayMs; kNothingPending in pendingDelay means no delay was asked
// since the last save, so any asked delay is smaller.
enum : uint32_t {
    kSaveValue = 0,   // 3 s after the first unsaved change
    kSaveWindow = 1,  // 30 s
    kNothingPending = 0xFFFFFFFFu,
};
const uint32_t kSaveDelayMs[] = {3000, 30000};

// PrSetServices replaces these; the shown code reads only territory, in PrGetChatFilterLevel.
const PrServices kDefaultServices = {GcStorePreferences, ChCliSendClientData, GcGetAccountTerritory};
const PrServices* s_services = &kDefaultServices;

// The change record lives on this call's stack and is handed by address.
void Broadcast(FrEvent<const PrChange*> code, uint32_t index, uint32_t value) {
    const PrChange change = {index, value};
    FrBroadcast(code, &change);
}

void PrSaveTimer(const EvtInfo* info, const void* payload);

// Clearing the dirty bit makes the next PrScheduleSave start a new burst; the timer itself is not
// cancelled here.
void PrClearSaveState(uint32_t store) {
    s_store.pendingDelay[store] = kNothingPending;
    s_store.firstChange[store] = TimeGetMs();
    s_store.dirtyMask &= ~(1u << store);
    s_store.scheduledMask &= ~(1u << store);
}

// One timer per store: a new schedule replaces the old one, and never moves
// the save later than the delay of the first unsaved change asked.
void PrScheduleSave(uint32_t store, uint32_t kind) {
    ASSERT(store < 3 && kind < 2);
    // During playback nothing is scheduled, so nothing is written by the timer.
    if (EvtIsPlayback())
        return;
    uint32_t now = TimeGetMs();
    uint32_t bit = 1u << store;
    uint32_t elapsed = 0;
    // The first change of a burst starts the clock; later ones measure their delay from it.
    if (!(s_store.dirtyMask & bit)) {
        s_store.firstChange[store] = now;
        s_store.dirtyMask |= bit;
    } else {
        elapsed = now - s_store.firstChange[store];
    }
    // Example: a value change at t=0 asks 3000 ms; another at t=1000 asks 2000, which replaces
    // 3000, so the save still comes at t=3000. If the burst began with a window change (30000) at
    // t=0 and a value change follows at t=10000, elapsed exceeds 3000, remaining is 0 and the save
    // is immediate.
    uint32_t remaining = elapsed < kSaveDelayMs[kind] ? kSaveDelayMs[kind] - elapsed : 0;
    if (remaining < s_store.pendingDelay[store])
        s_store.pendingDelay[store] = remaining;
    // Cancel-then-create keeps one timer per store; the store number is the payload PrSaveTimer
    // reads back.
    EvtTimerCancel(PrSaveTimer, store);
    EvtTimerCreate(PrSaveTimer, store, float(s_store.pendingDelay[store]) * 0.001f);
    s_store.scheduledMask |= bit;
}

// After the write the store's state is cleared, so the next change starts a fresh burst.
void SaveStore(uint32_t store) {
    if (store == PR_STORE_LOCAL)
        PrSaveLocal();
    else
        PrWriteRecords(store);
    PrClearSaveState(store);
}

void PrSaveTimer(const EvtInfo*, const void* payload) {
    uint32_t store;
    memcpy(&store, payload, sizeof store);
    // The scheduled bit guards against a timer for a store whose save already ran or was reset.
    ASSERT(s_store.scheduledMask != 0 && store < 3);
    if (s_store.scheduledMask & (1u << store))
        SaveStore(store);
}

// Walks both strings to their terminators; when not case sensitive only ASCII A–Z fold to lower
// case, so L"Ab" equals L"aB" but other letters compare as they are.
bool Equal(const wchar_t* a, const wchar_t* b, bool caseSensitive) {
    for (;; ++a, ++b) {
        wchar_t x = *a, y = *b;
        if (!caseSensitive) {
            if (x >= L'A' && x <= L'Z')
                x = wchar_t(x + 32);
            if (y >= L'A' && y <= L'Z')
                y = wchar_t(y + 32);
        }
        if (x != y)
            return false;
        if (!x)
            return true;
    }
}

// The outputs are cleared first, so a list callback that fills nothing leaves a null list of count
// 0.
void GetValueList(const PrNumberDef* row, uint32_t index, const PrValuePair** pairs, uint32_t* count) {
    *pairs = nullptr;
    *count = 0;
    row->valueList(index, pairs, count);
}

// Lower bound of id in the sorted codes.
uint32_t FindCode(uint32_t id) {
    // Example: ids {3, 7, 9} give 1 for 7, 2 for 8 and 3 for 10, the insertion point that keeps
    // the table sorted.
    uint32_t lo = 0, hi = s_store.numberCodes.Count();
    while (lo < hi) {
        uint32_t mid = lo + (hi - lo) / 2;
        if (s_store.numberCodes[mid].id < id)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// Keeps the code table sparse: a row has an entry only while its value's code differs from the
// value. Example: with pairs {(1, 10), (2, 20)}, value 2 stores code 20 at its sorted place; a
// value equal to its code removes the entry. The value must be in a non-empty list (asserted).
void StoreCode(const PrNumberDef* row, uint32_t index, uint32_t value) {
    const PrValuePair* pairs;
    uint32_t count;
    GetValueList(row, index, &pairs, &count);
    // Until the owning window hands its list over, a value is its own code.
    uint32_t code = value;
    if (count) {
        uint32_t i = 0;
        while (i < count && pairs[i].value != value)
            ++i;
        ASSERT(i < count);
        code = pairs[i].code;
    }
    uint32_t at = FindCode(row->id);
    bool present = at < s_store.numberCodes.Count() && s_store.numberCodes[at].id == row->id;
    if (code == value) {
        if (present)
            s_store.numberCodes.RemoveAt(at);
    } else if (present) {
        s_store.numberCodes[at].code = code;
    } else {
        s_store.numberCodes.Insert(at, {row->id, code});
    }
}

// notify: the changes are the user's (a revert), so they schedule saves
// and numbers are broadcast like any other change; else they are the
// defaults of a start or a login, which schedule nothing.
void ApplyGroup(uint32_t group, bool notify) {
    // Each step takes its value from the table, the user language, one of the six detection
    // results, or the first value of a number's list (0 for an empty list); detection runs at most
    // once per group and queries the adapter, not the device.
    uint32_t count = 0;
    const PrDefault* steps = PrConstDefaults(group, &count);
    uint32_t detected[6];
    bool haveDetection = false;
    for (uint32_t i = 0; i < count; ++i) {
        const PrDefault& step = steps[i];
        uint32_t value = step.value;
        if (step.source == kPrFromUserLanguage) {
            value = OsGetUserLanguage();
        } else if (step.source == kPrFromDetection) {
            if (!haveDetection)
                PrDetectGraphicsDefaults(0, detected);
            haveDetection = true;
            ASSERT(step.value < 6);
            value = detected[step.value];
        } else if (step.source == kPrFromFirstListValue) {
            const PrValuePair* pairs;
            uint32_t n;
            GetValueList(PrConstNumber(step.index), step.index, &pairs, &n);
            value = n ? pairs[0].value : 0;
        }
        switch (step.kind) {
        case kPrDefaultFlag:
            PrFlagSetInternal(step.index, value, notify);
            break;
        case kPrDefaultNumber:
            // PrNumberSetInternal broadcasts nothing, so numbers are broadcast here only on a
            // change during a revert; start defaults of numbers stay silent, while flags, enums
            // and windows broadcast their own changes.
            if (PrNumberSetInternal(step.index, value, notify) && notify)
                Broadcast(kPrEvtNumberChanged, step.index, s_store.numbers[step.index]);
            break;
        case kPrDefaultEnum: {
            const PrEnumDef* row = PrConstEnum(step.index);
            uint32_t position = 0;
            // An enum default missing from the row's values falls back to position 0.
            while (position < row->valueCount && row->values[position] != int32_t(value))
                ++position;
            PrEnumSetPositionInternal(step.index, position < row->valueCount ? position : 0, notify);
            break;
        }
        case kPrDefaultString:
            // String defaults are always empty.
            ASSERT(value == 0);
            PrStringSetInternal(step.index, L"", notify);
            break;
        case kPrDefaultWindows:
            for (uint32_t w = 0; w < kPrWindowCount; ++w)
                PrWindowResetInternal(w, notify);
            break;
        case kPrDefaultKeyMap:
            PrKeyMapSetInternal(ConstKeyGetDefaultMap(), notify);
            break;
        default:
            ASSERT(false);
        }
    }
}

}  // namespace

PrefStore* PrStoreGet() { return &s_store; }

// Null restores the default services.
void PrSetServices(const PrServices* senders) { s_services = senders ? senders : &kDefaultServices; }
const PrServices* PrGetServices() { return s_services; }

// Clearing loaded lets the next PrInit apply the defaults again.
void PrResetForTest() {
    s_store.loaded = 0;
    memset(s_store.flags, 0, sizeof s_store.flags);
    memset(s_store.numbers, 0, sizeof s_store.numbers);
    memset(s_store.enumPositions, 0, sizeof s_store.enumPositions);
    memset(s_store.strings, 0, sizeof s_store.strings);
    memset(s_store.windows, 0, sizeof s_store.windows);
    memset(s_store.keyMap, 0, sizeof s_store.keyMap);
    s_store.numberCodes.Free();
    memset(s_store.firstChange, 0, sizeof s_store.firstChange);
    memset(s_store.pendingDelay, 0, sizeof s_store.pendingDelay);
    s_store.dirtyMask = s_store.scheduledMask = 0;
}

void PrFlagSetInternal(uint32_t index, uint32_t value, bool notify) {
    const PrFlagDef* row = PrConstFlag(index);
    // Only the truth of the value counts: changing a stored 1 to 2 is no change and keeps 1.
    if ((s_store.flags[index] != 0) == (value != 0))
        return;
    s_store.flags[index] = value;
    if (notify)
        PrScheduleSave(row->store, kSaveValue);
    Broadcast(kPrEvtFlagChanged, index, value);
}

// Clamps first, then compares, so a value that clamps to the stored one is no change; the result
// tells callers whether to broadcast.
bool PrNumberSetInternal(uint32_t index, uint32_t value, bool notify) {
    const PrNumberDef* row = PrConstNumber(index);
    if (row->clamp)
        value = row->clamp(index, value);
    if (value == s_store.numbers[index])
        return false;
    s_store.numbers[index] = value;
    if (row->valueList)
        StoreCode(row, index, value);
    if (notify)
        PrScheduleSave(row->store, kSaveValue);
    return true;
}

void PrEnumSetPositionInternal(uint32_t index, uint32_t position, bool notify) {
    const PrEnumDef* row = PrConstEnum(index);
    ASSERT(row->valueCount && position < row->valueCount);
    if (position == s_store.enumPositions[index])
        return;
    s_store.enumPositions[index] = position;
    if (notify)
        PrScheduleSave(row->store, kSaveValue);
    Broadcast(kPrEvtEnumChanged, index, position);
}

void PrStringSetInternal(uint32_t index, const wchar_t* text, bool notify) {
    const PrStringDef* row = PrConstString(index);
    ASSERT(text);
    // The filter may write its result to scratch, twice the capacity; the filtered text is
    // compared, and StrCopyW truncates it to the capacity.
    wchar_t scratch[2 * kPrStringCapacity];
    if (row->filter)
        text = row->filter(text, kPrStringCapacity, scratch);
    if (Equal(s_store.strings[index], text, (row->flags & kPrStringCaseSensitive) != 0))
        return;
    StrCopyW(s_store.strings[index], text, kPrStringCapacity);
    if (notify)
        PrScheduleSave(row->store, kSaveValue);
}

void PrWindowSetInternal(uint32_t index, const PrWindowPlacement* placement, bool notify) {
    const PrWindowDef* row = PrConstWindow(index);
    ASSERT(placement);
    if (PrWindowPlacementEqual(&s_store.windows[index], placement))
        return;
    s_store.windows[index] = *placement;
    if (notify)
        PrScheduleSave(row->store, kSaveWindow);
    // Listeners get a pointer to the stored placement, not to the caller's copy.
    const PrWindowChange change = {index, &s_store.windows[index]};
    FrBroadcast(kPrEvtWindowChanged, &change);
}

// All edges zero with the layout-default flag, plus the shown flag when the row's window starts
// shown.
static PrWindowPlacement DefaultPlacement(uint32_t index) {
    PrWindowPlacement placement = {};
    placement.flags = kPrPlacementLayoutDefault;
    if (PrConstWindow(index)->flags & kPrWindowShown)
        placement.flags |= kPrPlacementShown;
    return placement;
}

void PrWindowResetInternal(uint32_t index, bool notify) {
    PrWindowPlacement placement = DefaultPlacement(index);
    PrWindowSetInternal(index, &placement, notify);
}

// The whole map is compared and always saved to the account store; the frames get the map only
// when it changed.
void PrKeyMapSetInternal(const uint32_t* codes, bool notify) {
    ASSERT(codes);
    if (!memcmp(s_store.keyMap, codes, sizeof s_store.keyMap))
        return;
    memcpy(s_store.keyMap, codes, sizeof s_store.keyMap);
    if (notify)
        PrScheduleSave(PR_STORE_ACCOUNT, kSaveValue);
    FrSetKeyMap(kPrKeyMapCount, s_store.keyMap);
}

// The value as saved: the table's code when the value has a distinct code, else the value itself.
uint32_t PrGetNumberCode(uint32_t index) {
    const PrNumberDef* row = PrConstNumber(index);
    uint32_t at = FindCode(row->id);
    if (at < s_store.numberCodes.Count() && s_store.numberCodes[at].id == row->id)
        return s_store.numberCodes[at].code;
    return s_store.numbers[index];
}

// The inverse of StoreCode's mapping: a code missing from a non-empty list reads as the first
// pair's value, and a row without a list takes the code as its value.
uint32_t PrNumberFromCode(uint32_t index, uint32_t code) {
    const PrNumberDef* row = PrConstNumber(index);
    if (!row->valueList)
        return code;
    const PrValuePair* pairs;
    uint32_t count;
    GetValueList(row, index, &pairs, &count);
    if (!count)
        return code;
    for (uint32_t i = 0; i < count; ++i)
        if (pairs[i].code == code)
            return pairs[i].value;
    return pairs[0].value;
}

// A second call does nothing. Defaults go in silently first so that PrLoadLocal's values overwrite
// them.
void PrInit() {
    if (s_store.loaded)
        return;
    s_store.loaded = 1;
    for (uint32_t store = 0; store < 3; ++store)
        PrClearSaveState(store);
    for (uint32_t group = 0; group < kPrDefaultGroupCount; ++group)
        ApplyGroup(group, false);
    PrLoadLocal();
}

// Every store with a save scheduled is written now and its timer dropped.
static void SaveScheduledNow() {
    // The stores are written local first, then account, then character.
    static const uint32_t kOrder[] = {PR_STORE_LOCAL, PR_STORE_ACCOUNT, PR_STORE_CHARACTER};
    for (uint32_t store : kOrder) {
        if (!(s_store.scheduledMask & (1u << store)))
            continue;
        EvtTimerCancel(PrSaveTimer, store);
        SaveStore(store);
    }
}

// Pending account and character saves go too: a change of the last seconds
// would be lost otherwise. Their senders drop them when the login or the
// character is already gone.
void PrFlushLocal() {
    if (!s_store.loaded || EvtIsPlayback())
        return;
    SaveScheduledNow();
}

// The save delay gathers a burst of single changes into one write; a revert
// is the whole burst at once, so it is written without waiting. During
// playback nothing was scheduled, so nothing is written.
void PrRevertAll() {
    ASSERT(s_store.loaded);
    for (uint32_t group = 0; group < kPrDefaultGroupCount; ++group)
        ApplyGroup(group, true);
    SaveScheduledNow();
}

// A language of 0 takes the district's. Both language and territory are checked before anything is
// set, so a bad record changes nothing and returns false. Without a district the stored territory
// decides whether the national pair follows; each PrSetNumber broadcasts.
bool PrSetDistrictLanguage(uint32_t language, const PrDistrict* district) {
    ASSERT(s_store.loaded && (language || district));
    if (!language && district)
        language = district->language;
    // The record comes from the map entry or the district list, both of
    // them server data.
    if (language > kPrDistrictLanguageLast) {
        LogPrintfA(2, "PrSetDistrictLanguage(): language %u is no district language", language);
        return false;
    }
    if (district && district->territory != kPrTerritoryInternational &&
        (district->territory < 0 || district->territory > kPrTerritoryLast)) {
        LogPrintfA(2, "PrSetDistrictLanguage(): territory %d is no district territory", district->territory);
        return false;
    }
    int32_t territory = district ? district->territory : int32_t(s_store.numbers[kPrNumberDistrictTerritory]);
    PrSetNumber(kPrNumberDistrictLanguage, language);
    if (district)
        PrSetNumber(kPrNumberDistrictTerritory, uint32_t(territory));
    // The international districts mix every territory: the national pair
    // keeps the last district of the player's own.
    if (territory != kPrTerritoryInternational) {
        PrSetNumber(kPrNumberNationalLanguage, language);
        if (district)
            PrSetNumber(kPrNumberNationalTerritory, uint32_t(territory));
    }
    return true;
}

// Cancelling the account and character timers drops their pending saves; the local store keeps its
// state. Window, account and character defaults then go in silently.
void PrResetAccount() {
    ASSERT(s_store.loaded);
    for (uint32_t store = PR_STORE_ACCOUNT; store <= PR_STORE_CHARACTER; ++store) {
        PrClearSaveState(store);
        EvtTimerCancel(PrSaveTimer, store);
    }
    ApplyGroup(kPrDefaultsWindows, false);
    ApplyGroup(kPrDefaultsAccount, false);
    ApplyGroup(kPrDefaultsCharacter, false);
}

void PrLoadAccountPrefs(uint32_t size, const void* data) {
    ASSERT(data || !size);
    PrReadRecords(PR_STORE_ACCOUNT, size, data);
    // The key map goes to the frames after the read whatever the records held.
    FrSetKeyMap(kPrKeyMapCount, s_store.keyMap);
}

// Window 93 is the character store's one window.
void PrLoadCharacterPrefs(uint32_t size, const void* data) {
    ASSERT(data || !size);
    // Window 93 loses its shown bit silently before the read, so one character's shown state does
    // not carry to the next unless the records set it again.
    PrWindowPlacement hidden = s_store.windows[93];
    hidden.flags &= ~kPrPlacementShown;
    PrWindowSetInternal(93, &hidden, false);
    PrReadRecords(PR_STORE_CHARACTER, size, data);
}

uint32_t PrGetFlag(uint32_t index) {
    ASSERT(s_store.loaded && index < kPrFlagCount);
    return s_store.flags[index];
}

void PrSetFlag(uint32_t index, uint32_t value) {
    ASSERT(s_store.loaded && index < kPrFlagCount);
    PrFlagSetInternal(index, value, true);
}

uint32_t PrGetNumber(uint32_t index) {
    ASSERT(s_store.loaded && index < kPrNumberCount);
    return s_store.numbers[index];
}

void PrSetNumber(uint32_t index, uint32_t value) {
    ASSERT(s_store.loaded && index < kPrNumberCount);
    const PrNumberDef* row = PrConstNumber(index);
    // A strict row logs and asserts on an out-of-range client value; the internal setter still
    // stores the clamped value.
    if (row->flags & kPrNumberStrict) {
        // Client code must pass values already in range; records and the
        // profile are clamped quietly by the setter below.
        ASSERT(row->clamp);
        uint32_t clamped = row->clamp(index, value);
        if (clamped != value) {
            LogPrintfA(2, "Pref: Client value out of range (pref: %u, value: %u, clamped: %u)", index, value,
                       clamped);
            ASSERT(clamped == value);
        }
    }
    PrNumberSetInternal(index, value, true);
    // Broadcast on every call, even when the value did not change.
    Broadcast(kPrEvtNumberChanged, index, s_store.numbers[index]);
}

int32_t PrGetEnum(uint32_t index) {
    ASSERT(s_store.loaded && index < kPrEnumCount);
    const PrEnumDef* row = PrConstEnum(index);
    return row->values[s_store.enumPositions[index]];
}

void PrSetEnum(uint32_t index, int32_t value) {
    ASSERT(s_store.loaded && index < kPrEnumCount);
    const PrEnumDef* row = PrConstEnum(index);
    ASSERT(row->valueCount);
    uint32_t position = 0;
    while (position < row->valueCount && row->values[position] != value)
        ++position;
    // A value not in the row falls back to position 0.
    PrEnumSetPositionInternal(index, position < row->valueCount ? position : 0, true);
}

uint32_t PrGetEnumPosition(uint32_t index) {
    ASSERT(s_store.loaded && index < kPrEnumCount);
    return s_store.enumPositions[index];
}

const wchar_t* PrGetString(uint32_t index) {
    ASSERT(s_store.loaded && index < kPrStringCount);
    return s_store.strings[index];
}

void PrSetString(uint32_t index, const wchar_t* text) {
    ASSERT(s_store.loaded && index < kPrStringCount && text);
    PrStringSetInternal(index, text, true);
}

void PrGetWindowPlacement(uint32_t index, PrWindowPlacement* out) {
    ASSERT(s_store.loaded && index < kPrWindowCount && out);
    *out = s_store.windows[index];
}

void PrSetWindowPlacement(uint32_t index, const PrWindowPlacement* placement) {
    ASSERT(s_store.loaded && index < kPrWindowCount && placement);
    PrWindowSetInternal(index, placement, true);
}

uint32_t PrIsWindowShown(uint32_t index) {
    ASSERT(s_store.loaded && index < kPrWindowCount);
    return s_store.windows[index].flags & kPrPlacementShown;
}

// This setter does not assert loaded. Only the shown bit is toggled, and only when it differs from
// the asked state.
void PrSetWindowShown(uint32_t index, uint32_t shown) {
    ASSERT(index < kPrWindowCount);
    PrWindowPlacement placement = s_store.windows[index];
    if ((placement.flags & kPrPlacementShown) == (shown ? kPrPlacementShown : 0u))
        return;
    placement.flags ^= kPrPlacementShown;
    PrWindowSetInternal(index, &placement, true);
}

void PrResetWindowPlacement(uint32_t index) {
    ASSERT(s_store.loaded && index < kPrWindowCount);
    PrWindowResetInternal(index, true);
}

uint32_t PrIsWindowPlacementDefault(uint32_t index) {
    ASSERT(s_store.loaded && index < kPrWindowCount);
    PrWindowPlacement placement = DefaultPlacement(index);
    return PrWindowPlacementEqual(&s_store.windows[index], &placement);
}

uint32_t PrWindowPlacementEqual(const PrWindowPlacement* a, const PrWindowPlacement* b) {
    ASSERT(a && b);
    // Edges are compared after MathRoundI, so values that round to the same integer count as
    // equal; flags must match exactly.
    return a->flags == b->flags && MathRoundI(a->left) == MathRoundI(b->left) &&
                   MathRoundI(a->bottom) == MathRoundI(b->bottom) && MathRoundI(a->right) == MathRoundI(b->right) &&
                   MathRoundI(a->top) == MathRoundI(b->top)
               ? 1
               : 0;
}

// The two records number their bits differently; each pair below is
// (stored bit, frame bit).
static const uint32_t kPlacementBits[][2] = {
    {kPrPlacementLayoutDefault, 0x1}, {kPrPlacementLeft, 0x2},    {kPrPlacementTop, 0x4},
    {kPrPlacementRight, 0x8},         {kPrPlacementBottom, 0x10},
};

// Flags outside the table are dropped; the edges left, top, right, bottom go to e1 to e4.
void PrPlacementToFrame(const PrWindowPlacement* stored, FrPlacement* out) {
    ASSERT(stored && out);
    *out = FrPlacement{};
    for (const auto& bits : kPlacementBits)
        if (stored->flags & bits[0])
            out->flags |= bits[1];
    out->e1 = stored->left;
    out->e2 = stored->top;
    out->e3 = stored->right;
    out->e4 = stored->bottom;
}

// Starting from the stored record keeps its flags outside the table; each table bit is set or
// cleared from the frame's flags.
void PrPlacementFromFrame(uint32_t index, const FrPlacement* frame, PrWindowPlacement* out) {
    ASSERT(out && frame && index < kPrWindowCount);
    *out = s_store.windows[index];
    for (const auto& bits : kPlacementBits) {
        if (frame->flags & bits[1])
            out->flags |= bits[0];
        else
            out->flags &= ~bits[0];
    }
    out->left = frame->e1;
    out->top = frame->e2;
    out->right = frame->e3;
    out->bottom = frame->e4;
}

const uint32_t* PrGetKeyMap() {
    ASSERT(s_store.loaded);
    return s_store.keyMap;
}

void PrSetKeyMap(uint32_t count, const uint32_t* codes) {
    ASSERT(s_store.loaded && count == kPrKeyMapCount && codes);
    PrKeyMapSetInternal(codes, true);
}

uint32_t PrGetChatFilterLevel() {
    // Territories 5 and 6 force level 3 whatever the flags; otherwise flag 2 gives 2, flag 3 gives
    // 0 and neither gives 1, and with both set flag 2 wins.
    int32_t territory = s_services->territory();
    if (territory == 5 || territory == 6)
        return 3;
    if (PrGetFlag(2))
        return 2;
    if (PrGetFlag(3))
        return 0;
    return 1;
}

// Levels 1 and 3 both clear the two flags, so outside territories 5 and 6 a level 3 reads back as
// 1.
void PrSetChatFilterLevel(uint32_t level) {
    PrSetFlag(2, level == 2);
    PrSetFlag(3, level == 0);
}

void PrDetectGraphicsDefaults(uint32_t useDevice, uint32_t out[6]) {
    ASSERT(out);
    uint32_t f = 0, bytes = 0, c = 1, d = 1;
    // From the device all four inputs are read; from the adapter query only f and bytes, with c
    // and d left at 1.
    if (useDevice) {
        f = GrDeviceGetCurrentSetting(nullptr, 19);
        bytes = GrDeviceGetCurrentSetting(nullptr, 25);
        c = GrDeviceGetCurrentSetting(nullptr, 20);
        d = GrDeviceGetCurrentSetting(nullptr, 21);
    } else {
        GrDeviceQueryAdapter(0, 0, 0, nullptr, &f, &bytes);
    }
    // Rounds the byte count to the nearest MiB: 100,000,000 bytes adds 524,288 and shifts to 95.
    uint32_t m = uint32_t((uint64_t(bytes) + 524288) >> 20);
    bool shaders = (f & 0x8000) && (f & 0x800000);
    bool textures = (f & 0x100) != 0;
    out[0] = shaders && c >= 2 ? 1 : 0;
    out[1] = shaders && m >= 64 && c >= 1 ? 1 : 0;
    out[2] = textures && m >= 32 ? (d < 1 ? 1 : d < 2 ? 2 : 3) : 0;
    out[3] = m > 32 && d >= 1 ? 2 : 1;
    out[4] = m >= 16 && textures && (c || d) ? (m > 32 && (f & 0x8000) ? 3 : 2) : 1;
    out[5] = m <= 8 ? 2 : m <= 16 ? 1 : 0;
}
