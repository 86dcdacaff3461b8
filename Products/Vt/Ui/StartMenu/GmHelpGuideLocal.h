#pragma once
#include "FrApi.h"
#include <cstdint>

// What the help guide's groups read of the game state and how the search
// opens a page, as one table of the real functions. Tests put doubles in
// its place to seed quests, guilds and the bar without a server; the
// client never changes it.
struct GmHelpGuideServices {
    uint32_t (*nextQuest)(uint32_t* cursor);               // ~0u after the last
    bool (*questInfo)(uint32_t quest, const wchar_t** group, const wchar_t** title);
    uint32_t (*nextObjective)(uint32_t* cursor);           // ~0u after the last
    uint32_t (*mapId)();                                   // kConstMissionCount: none
    uint32_t (*missionMap)();                              // 0, 1, or 2 for none
    uint32_t (*controlledAgent)();                         // 0: none
    uint32_t (*barSkill)(uint32_t agent, uint32_t slot);   // 0: empty
    uint32_t (*primaryProfession)(uint32_t agent);
    uint32_t (*secondaryProfession)(uint32_t agent);
    // The guild index of the alliance entry after *cursor (null to start);
    // false after the last.
    bool (*nextAllianceGuild)(const void** cursor, uint32_t* index);
    const wchar_t* (*guildName)(uint32_t index);           // null when not held
    const wchar_t* (*nextInvitationGuild)(uint32_t* cursor);  // null after the last
    void (*openUrl)(const char* address);
};
GmHelpGuideServices* GmHelpGuideGetServices();
const GmHelpGuideServices& GmHelpGuideRealServices();

// The view's content and one group of links (CtlFrameListAddItem with the
// group's kind 0 to 5 as creation data).
uintptr_t GmHelpGuideContentProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmHelpGuideGroupProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// The type text of a map entry: 0 where the map's type and flag have none.
uint32_t GmHelpGuideMapTypeText(uint32_t type, uint32_t flag);
