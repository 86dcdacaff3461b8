/*
 * Binds the district controls' service table to the real functions, with a wrapper around
 * UiDistrictCountsGet. Tests can overwrite entries of the mutable copy s_services and restore them
 * from kReal through UiDistrictRealServices.
 */
#include "UiDistrictLocal.h"
#include "UiContext.h"
#include "GcApi.h"

// The real services of the district controls.

static uint32_t CountsGet(int32_t map, int32_t territory, uint32_t language) {
    return UiDistrictCountsGet(map, territory, language);
}

static const UiDistrictServices kReal = {
    GcGetAccountTerritory, GcGetTerritory, UiDistrictCountsState, CountsGet, UiDistrictCountsRequest,
};

static UiDistrictServices s_services = kReal;

UiDistrictServices* UiDistrictGetServices() { return &s_services; }
const UiDistrictServices& UiDistrictRealServices() { return kReal; }
