#include "UiContext.h"
#include "UiLocal.h"
#include "EdError.h"
#include "Time.h"
#include <cstring>

static UiContextRecord* s_record;
static UiGameContext* s_game;

// The in-game UI's records; each owner gives them their contents when it
// comes, and until then they are made and freed here in the same order.
static void GameContextCreate() {
    ASSERT(!s_game);
    s_game = new UiGameContext{};
}
static void GameContextReset() {
    ASSERT(s_game);
    *s_game = UiGameContext{};
}
static void GameContextDestroy() {
    delete s_game;
    s_game = nullptr;
}

void UiContextCreate() {
    ASSERT(!s_record);
    s_record = new UiContextRecord{};
    uint32_t now = TimeGetMinutes();
    s_record->playStart = now;
    s_record->lastNotice = now;
    UiDistrictCountsCreate();
    GameContextCreate();
}

void UiContextDestroy() {
    if (!s_record)
        return;
    UiDistrictCountsDestroy();
    GameContextDestroy();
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
    GameContextReset();
    memcpy(record->accountKey, key, sizeof record->accountKey);
    uint32_t now = TimeGetMinutes();
    record->playStart = now;
    record->lastNotice = now;
}
