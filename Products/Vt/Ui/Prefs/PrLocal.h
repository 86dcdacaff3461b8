#pragma once
#include "Array.h"
#include "PrApi.h"

// Shared by the store (PrApi.cpp) and its records and profile (PrData.cpp).

enum : uint32_t { kPrKeyMapCount = 117 };

struct PrNumberCodeEntry {
    uint32_t id;
    uint32_t code;
};

struct PrefStore {
    uint32_t loaded;
    uint32_t flags[kPrFlagCount];
    uint32_t numbers[kPrNumberCount];
    uint32_t enumPositions[kPrEnumCount];
    wchar_t strings[kPrStringCount][kPrStringCapacity];
    PrWindowPlacement windows[kPrWindowCount];
    uint32_t keyMap[kPrKeyMapCount];
    Array<PrNumberCodeEntry> numberCodes{32};  // sorted by id; only codes that differ from the value
    uint32_t firstChange[3];
    uint32_t pendingDelay[3];
    uint32_t dirtyMask;
    uint32_t scheduledMask;
};
PrefStore* PrStoreGet();

// The setters below the public ones. notify: the change schedules a save of
// its store; a change is broadcast either way. Values from records and the
// profile come through them: they clamp without the strict rows' assertion.
void PrFlagSetInternal(uint32_t index, uint32_t value, bool notify);
bool PrNumberSetInternal(uint32_t index, uint32_t value, bool notify);
void PrEnumSetPositionInternal(uint32_t index, uint32_t position, bool notify);
void PrStringSetInternal(uint32_t index, const wchar_t* text, bool notify);
void PrWindowSetInternal(uint32_t index, const PrWindowPlacement* placement, bool notify);
void PrWindowResetInternal(uint32_t index, bool notify);
void PrKeyMapSetInternal(const uint32_t* codes, bool notify);
// The persisted form of a number, and the value of a persisted form.
uint32_t PrGetNumberCode(uint32_t index);
uint32_t PrNumberFromCode(uint32_t index, uint32_t code);

// Records (store 0 or 1) and the local profile.
void PrWriteRecords(uint32_t store);
void PrReadRecords(uint32_t store, uint32_t size, const void* data);
void PrLoadLocal();
void PrSaveLocal();

// The servers' side: the blobs leave through the authentication client and
// the character client, and the territory comes from the login; tests
// install doubles (null restores these).
struct PrServices {
    uint32_t (*account)(uint32_t size, const void* data);
    void (*character)(uint32_t size, const void* data);
    int32_t (*territory)();
};
void PrSetServices(const PrServices* senders);
const PrServices* PrGetServices();
// The local profile's path: the archive's file 3 by default; tests point
// it at a disk file (null restores it).
void PrSetLocalPath(const wchar_t* path);
const wchar_t* PrGetLocalPath();
// Forgets everything, as at process start (tests).
void PrResetForTest();
