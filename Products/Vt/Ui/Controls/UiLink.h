#pragma once
#include "Array.h"
#include "FrApi.h"
#include "FrPayload.h"
#include <cstdint>

// A clickable text that opens a web page in the player's browser: one of
// the program's fixed web addresses, or the reference wiki's page about a
// quest, a guild, a map, a skill or a profession's skills. Its tooltip
// names where it leads: the wiki's host alone, another address in full
// without its scheme. Windows that describe game things embed it. Main
// event context only.
//
// The link starts as web address 4 with text id 3. Values from the
// servers (quest, guild, map, skill, profession) that name nothing are
// refused with a log line and leave the link as it was.
uintptr_t UiCtlWebLinkProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// The map of a map link.
struct UiWebLinkMap {
    uint32_t map;
    uint32_t explorable;  // 0: the outpost's page; 1: the area's page
};

constexpr uint32_t kUiWebLinkStyleWide = 0x1000;  // measures 8 units wider than its text

// The setters answer 1 when the link took the value, 0 when it was refused.
inline constexpr FrCode<uint32_t> kUiWebLinkSetAddress{70};  // web address number 1 to 51
inline constexpr FrCode<uint32_t> kUiWebLinkSetQuest{71};    // quest id
inline constexpr FrCode<const wchar_t*> kUiWebLinkSetGuild{72};  // the guild's name
inline constexpr FrCode<const UiWebLinkMap*> kUiWebLinkSetMap{73};
inline constexpr FrCode<uint32_t> kUiWebLinkSetSkill{74};       // skill id
inline constexpr FrCode<uint32_t> kUiWebLinkSetProfession{75};  // profession
inline constexpr FrCode<Array<wchar_t>*> kUiWebLinkGetText{76};  // the caption, zero-terminated
inline constexpr FrCode<uint32_t*> kUiWebLinkIsValid{77};
inline constexpr FrCode<EncodedText> kUiWebLinkSetText{78};
inline constexpr FrCode<const wchar_t**> kUiWebLinkGetGuild{79};  // "" unless a guild link
inline constexpr FrNotice<uint32_t> kUiWebLinkNotifyDecoded{7};  // the text button's decode slot

enum : uint32_t {
    kUiWebLinkQuestCount = 1440,
    kUiWebLinkLastMap = 876,
    kUiWebLinkLastSkill = 3421,
    kUiWebLinkLastProfession = 10,
};

// What the tooltip of a link to address shows.
void UiWebLinkTipText(const char* address, wchar_t* out, uint32_t capacity);
