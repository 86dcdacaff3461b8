/*
 * Holds the one UiContextRecord in a file static and ties it to the district-count cache and the
 * in-game contexts. Creation makes the record, stamps both times with the current minute, and
 * creates each module's context through the services table. Destruction frees the counts and the
 * game context before the record. UiContextSetAccount resets the per-account state only when the
 * key changes.
 */
#include "UiContext.h"
#include "UiLocal.h"
#include "EdError.h"
#include "Time.h"
#include <cstring>

static UiContextRecord* s_record;

// The tournament, guild, observer and person records are made by their
// owners when they come; until then they are nothing.
void UiGameOwnerContextCreate() {}

void UiContextCreate() {
    ASSERT(!s_record);
    s_record = new UiContextRecord{};
    // One reading feeds both stamps, so they start equal.
    uint32_t now = TimeGetMinutes();
    s_record->playStart = now;
    s_record->lastNotice = now;
    UiDistrictCountsCreate();
    const UiServices* s = UiGetServices();
    s->gameContextCreate();
    s->tournamentContextCreate();
    s->guildContextCreate();
    s->helpGuideInit();
    s->observerContextCreate();
    s->personListCreate();
}

void UiContextDestroy() {
    if (!s_record)
        return;
    UiDistrictCountsDestroy();
    UiGetServices()->gameContextDestroy();
    delete s_record;
    s_record = nullptr;
}

UiContextRecord* UiContextGet() {
    ASSERT(s_record);
    return s_record;
}

void UiContextSetAccount(const uint32_t key[4]) {
    ASSERT(key);
    UiContextRecord* record = UiContextGet();
    if (memcmp(record->accountKey, key, sizeof record->accountKey) == 0)
        return;
    UiDistrictCountsClear();
    UiGetServices()->gameContextReset();
    memcpy(record->accountKey, key, sizeof record->accountKey);
    uint32_t now = TimeGetMinutes();
    record->playStart = now;
    record->lastNotice = now;
}
