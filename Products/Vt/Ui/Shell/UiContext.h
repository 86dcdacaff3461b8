#pragma once
#include <cstdint>

// The UI state that lives as long as the UI: which account it belongs to
// and its play time, and the per-game contexts of the in-game UI modules.
// Made by UiBootstrap, freed by UiShutdown; main event context only.

struct UiContextRecord {
    uint32_t accountKey[4];  // all zero until an account signs in
    uint32_t playStart;      // TimeGetMinutes when the key was last taken
    uint32_t lastNotice;     // TimeGetMinutes of the last play-time notice
};

// A second creation asserts; destroying without a record does nothing.
void UiContextCreate();
void UiContextDestroy();
UiContextRecord* UiContextGet();  // asserts that the record exists
// A different account clears what the UI knew of the last one: the district
// counts and the game context, and its play time starts now. The same key
// changes nothing.
void UiContextSetAccount(const uint32_t key[4]);

// How many players are in each instance (district) of an outpost, fetched
// from the authentication server when a district control asks and kept
// for 30 s (stale after, freed after 300 s when the cache is expired).
// Entries are keyed by (map id, district key); UI event 0x1000016E
// {map id, district key} tells the controls that new counts arrived.
enum : uint32_t {
    kUiDistrictCountsNone = 0,
    kUiDistrictCountsFresh = 1,  // or waiting for its first result
    kUiDistrictCountsStale = 2,
    kUiDistrictInstanceCount = 11,
    // The most districts of one kind a result may count: the district lists
    // number them all, and an entry of the list carries its number in 12 bits.
    kUiDistrictNumberMax = 0xFFF,
};
void UiDistrictCountsCreate();
void UiDistrictCountsDestroy();
void UiDistrictCountsRequest(int32_t map, int32_t districtKey);
uint32_t UiDistrictCountsState(int32_t map, int32_t districtKey);
// The entry must exist and index be below 11 (asserts).
uint32_t UiDistrictCountsGet(int32_t map, int32_t districtKey, uint32_t index);
void UiDistrictCountsExpire();
void UiDistrictCountsClear();
