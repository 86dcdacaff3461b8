/*
 * Fills the district controls' service table with the real functions. UiDistrictGetServices hands
 * out a writable copy that tests may overwrite, and UiDistrictRealServices returns the untouched
 * original so the copy can be restored.
 */
#include "UiDistrictLocal.h"
#include "UiContext.h"
#include "UiLanguage.h"
#include "ConstMission.h"
#include "FrBroadcast.h"
#include "GcApi.h"
#include "MsCli.h"
#include "PrApi.h"

// The real services of the district controls.

static uint32_t CountsGet(int32_t map, int32_t territory, uint32_t language) {
    return UiDistrictCountsGet(map, territory, language);
}

static uint32_t UiTextLanguage() { return UiLanguageGetEffective(kUiLangText); }
// A map outside the mission table gives type 0.
static uint32_t MapType(uint32_t map) { return map < ConstMissionTable().Count() ? ConstMissionGet(map)->type : 0; }

// Aggregate initialisation is positional, so the entries must follow the struct's field order.
static const UiDistrictServices kReal = {
    GcGetAccountTerritory, GcGetTerritory, UiDistrictCountsState, CountsGet, UiDistrictCountsRequest,
    PrGetNumber, UiTextLanguage, MapType, MsCliGetMapId, MsCliGetDistrictLanguage, MsCliGetDistrictNumber,
    FrBroadcast,
};

static UiDistrictServices s_services = kReal;

UiDistrictServices* UiDistrictGetServices() { return &s_services; }
const UiDistrictServices& UiDistrictRealServices() { return kReal; }
