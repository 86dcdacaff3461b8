/*
 * Fills the account windows' service table with the real functions and keeps a mutable copy, which
 * ActAccountGetServices hands out. Tests can replace entries in that copy and restore them from
 * ActAccountRealServices.
 */
#include "ActAccountLocal.h"
#include "GcApi.h"
#include "GcAuth.h"
#include "TextApi.h"
#include "UiApi.h"
#include "UiError.h"

// The real services of the account windows.

namespace {

int32_t QueryRegion(int32_t* region) { return GcGetServerValue(region); }

}  // namespace

void ActShowRequestError(HFrame parent, int32_t childId, uint32_t eventId, uint32_t result) {
    // Only the result code is filled in, and every other field of the error record stays zero.
    UiErrorRecord record = {};
    record.code = result;
    UiShowRequestError(parent, childId, eventId, &record);
}

static const ActAccountServices kReal = {
    QueryRegion,
    GcCreateAccount,
    GcSetAccountDetails,
    GcCancelRequests,
    GcSessionReset,
    GcGetAccountType,
    GcGetAccountTerritory,
    GcGetAccountContentBits,
    GcGetAccountFeatureBits,
    GcGetAccountTableValue,

    TextGetLanguage,
    UiPlaySound,
    UiOpenUrl,
    UiRequestUrlW,
    ActShowRequestError,
};
static ActAccountServices s_services = kReal;

ActAccountServices* ActAccountGetServices() { return &s_services; }
const ActAccountServices& ActAccountRealServices() { return kReal; }
