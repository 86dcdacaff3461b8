#pragma once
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

enum : uint32_t {
    kUiWebLinkStyleWide = 0x1000,  // measures 8 units wider than its text

    kUiWebLinkSetAddress = 70,     // wparam: web address number 1 to 51
    kUiWebLinkSetQuest = 71,       // wparam: quest id
    kUiWebLinkSetGuild = 72,       // wparam: const wchar_t* guild name
    kUiWebLinkSetMap = 73,         // wparam: const UiWebLinkMap*
    kUiWebLinkSetSkill = 74,       // wparam: skill id
    kUiWebLinkSetProfession = 75,  // wparam: profession
    kUiWebLinkGetText = 76,        // wparam: Array<wchar_t>* out, zero-terminated
    kUiWebLinkIsValid = 77,        // wparam: uint32_t* out
    kUiWebLinkSetText = 78,        // wparam: const uint16_t* encoded text
    kUiWebLinkGetGuild = 79,       // wparam: const wchar_t** out, "" unless a guild link

    kUiWebLinkNotifyDecoded = 7,   // wparam: the text button's decode slot
};

enum : uint32_t {
    kUiWebLinkQuestCount = 1440,
    kUiWebLinkLastMap = 876,
    kUiWebLinkLastSkill = 3421,
    kUiWebLinkLastProfession = 10,
};

// What the tooltip of a link to address shows.
void UiWebLinkTipText(const char* address, wchar_t* out, uint32_t capacity);

// Codes other families send here
template <class T>
struct Array;
inline constexpr FrCode<uint32_t> kUiWebLinkSetAddressTyped{70};       // web address number 1 to 51
inline constexpr FrCode<uint32_t> kUiWebLinkSetQuestTyped{71};         // quest id
inline constexpr FrCode<const wchar_t*> kUiWebLinkSetGuildTyped{72};   // guild name
inline constexpr FrCode<const UiWebLinkMap*> kUiWebLinkSetMapTyped{73};
inline constexpr FrCode<uint32_t> kUiWebLinkSetSkillTyped{74};         // skill id
inline constexpr FrCode<uint32_t> kUiWebLinkSetProfessionTyped{75};
inline constexpr FrCode<Array<wchar_t>*> kUiWebLinkGetTextTyped{76};   // filled, zero-terminated
inline constexpr FrCode<uint32_t*> kUiWebLinkIsValidTyped{77};
inline constexpr FrCode<EncodedText> kUiWebLinkSetTextTyped{78};
inline constexpr FrNotice<uint32_t> kUiWebLinkNotifyDecodedTyped{7};  // the text button's decode slot
