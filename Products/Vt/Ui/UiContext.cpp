#include "UiContext.h"
#include "UiLocal.h"
#include "EdError.h"
#include "Time.h"
#include <cstring>

static UiContextRecord* s_record;
static UiGameContext* s_game;

// The in-game UI's records. Their owners give them their contents and make
// the tournament, guild, help-guide, observer and person records when they
// come; until then the game context is an empty record of its final size
// and the others are nothing.
void UiGameContextCreate() {
    ASSERT(!s_game);
    s_game = new UiGameContext{};
}
void UiGameContextReset() {
    ASSERT(s_game);
    *s_game = UiGameContext{};
}
void UiGameContextDestroy() {
    delete s_game;
    s_game = nullptr;
}
void UiGameOwnerContextCreate() {}

void UiContextCreate() {
    ASSERT(!s_record);
    s_record = new UiContextRecord{};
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

UiGameContext* UiGameContextGet() { return s_game; }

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
