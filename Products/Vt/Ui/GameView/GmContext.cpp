/*
 * Keeps one heap record of UI state in s_context, from GmContextCreate to GmContextDestroy.
 * GmContextOnDistrictChange resets the owners' contexts and then the record; GmContextDestroy
 * tears the owners down, shuts the person down and deletes the record.
 */
#include "GmContext.h"
#include "GmOwners.h"
#include "GmPerson.h"
#include "EdError.h"

static GmContextRec* s_context;

// The arrays keep no storage between districts: a reset frees them.
static void GmContextFree(GmContextRec* rec) {
    rec->commanderEntries.Free();
    for (std::wstring& text : rec->battleGuideTexts)
        std::wstring().swap(text);
}

// The commander entries and guide texts are not touched here; GmContextFree empties them.
static void SetDefaults(GmContextRec* rec) {
    for (uint32_t& choice : rec->deckChoices)
        choice = 0;
    for (uint32_t& slot : rec->commanderSlots)
        slot = 0;
    rec->worldMapZoom = 1.0f;
    rec->battleGuideChoice = kGmBattleGuideDefault;
    rec->partySearchTab = 0;
}

void GmContextCreate() {
    ASSERT(!s_context);
    s_context = new GmContextRec{};
    SetDefaults(s_context);
    if (!GmPersonExists())
        GmPersonCreate();
}

GmContextRec* GmGetContext() {
    ASSERT(s_context);
    return s_context;
}

void GmContextReset() {
    ASSERT(s_context);
    GmContextFree(s_context);
    SetDefaults(s_context);
}

void GmContextOnDistrictChange() {
    ASSERT(s_context);
    const GmOwnerHooks* owners = GmGetOwnerHooks();
    owners->tournamentReset();
    owners->guildReset();
    owners->helpGuideReset();
    owners->observerReset();
    owners->personReset();
    owners->skillListReset();
    GmContextReset();
}

void GmContextDestroy() {
    if (!s_context)
        return;
    const GmOwnerHooks* owners = GmGetOwnerHooks();
    owners->tournamentDestroy();
    owners->guildDestroy();
    owners->helpGuideDestroy();
    owners->observerDestroy();
    owners->personDestroy();
    GmPersonShutdown();
    GmContextFree(s_context);
    delete s_context;
    // Clearing the pointer makes a second destroy do nothing and allows a later create.
    s_context = nullptr;
}
