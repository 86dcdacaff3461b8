#pragma once
#include "UiShellCodes.h"
#include "FrApi.h"
#include <cstdint>
#include "PyCli.h"
#include "UiGame.h"
#include "UiApi.h"
#include "FrPayload.h"

// Districts: the copies of an outpost or town per region, language and
// number. The selector is a small dialog with three drop lists (region,
// language, district number) and OK and Cancel; it offers only what the
// account's territory may enter, asks for the district counts only when
// the player opens the number list, and hands the chosen district to its
// parent. It sends nothing to the server. Main event context only.

// The district handed in and out.
struct UiDistrictRecord {
    uint32_t map;
    int32_t territory;  // -2 international, 0 to 6
    uint32_t language;  // the district language
    int32_t district;   // 0: no particular district
};

// The selection as the lists hold it; the "none" values when a list holds
// nothing.
struct UiDistrictSelectionRecord {
    uint32_t region;        // 6 none
    int32_t territory;      // 7 none
    uint32_t language;      // district language, 18 none
    uint32_t choice;        // language choice, 18 none
    int32_t district;       // -1 none
};

enum : uint32_t {
    kUiDistrictSelectorOkText = 0x1000,  // OK reads "travel"


    // Notifications to the parent; the selector is gone after 70 and 71.

};

enum : int32_t {
    kUiDistrictOk = 0,
    kUiDistrictCancel = 1,
    kUiDistrictNumberList = 2,
    kUiDistrictLanguageList = 3,
    kUiDistrictRegionList = 4,
};

uintptr_t UiCtlDistrictSelectorProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
void UiDistrictSelection(HFrame selector, UiDistrictSelectionRecord* out);

// The district vocabulary.
constexpr uint32_t kUiDistrictNoRegion = 6;
constexpr int32_t kUiDistrictNoTerritory = 7;
constexpr uint32_t kUiDistrictNoLanguage = 18;
// The region shown for a territory; 6 for none.
uint32_t UiDistrictRegionOf(int32_t territory);
uint32_t UiDistrictRegionNameId(uint32_t region);
// The territory of a region and language choice; 7 for none.
int32_t UiDistrictTerritoryOf(uint32_t region, uint32_t choice);
// The language choice of a territory's language.
uint32_t UiDistrictChoiceOf(int32_t territory, uint32_t language);

// The district drop-down of the map window and the in-game view: one drop
// list with the district the player is in, the districts and languages
// worth switching to and an entry that opens the selector. In travel mode
// a choice asks for confirmation and then requests the travel by broadcast;
// otherwise the parent is told the chosen district.
uintptr_t UiCtlDistrictDropProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

enum : uint32_t {
    kUiDistrictDropFullWidth = 0x1000,
    kUiDistrictDropTravel = 0x2000,


};

enum : int32_t {
    kUiDistrictDropList = 0,
    kUiDistrictDropSelector = 1,
    kUiDistrictDropConfirm = 2,
};

// Item kinds and values of the drop-down: territory in bits 24-31 (-2 as
// 0xFE), language 16-23, kind 12-15, district number 0-11.
enum : uint32_t {
    kUiDistrictItemLanguage = 0,  // a territory and language, no number
    kUiDistrictItemRefine = 1,    // to be refined in the selector
    kUiDistrictItemMore = 2,      // opens the selector
    kUiDistrictItemNumbered = 3,
};
uint32_t UiDistrictItemValue(uint32_t kind, int32_t territory, int32_t language, int32_t district);
void UiDistrictItemDecode(uint32_t value, uint32_t* kind, int32_t* territory, int32_t* language, int32_t* district);

// A travel request to a district of a map, in the order the screen manager
// reads it (the drop list's own record is a UiDistrictRecord).
struct UiDistrictTravel {
    uint32_t map;
    int32_t district;   // 0: no particular district
    uint32_t language;  // the district language
    int32_t territory;
};
static_assert(sizeof(UiDistrictTravel) == 16);
inline constexpr FrEvent<const UiDistrictTravel*> kUiEvtTravelDistrict{0x1000017A};
