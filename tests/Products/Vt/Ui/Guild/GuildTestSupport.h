#pragma once
#include "Guild.h"
#include "GuildLocal.h"
#include "UiAllStrings.h"
#include "../../Client/Guild/GuCliTestSupport.h"
#include "ConstMission.h"
#include "ConstTableSwap.h"
#include "EncodedWords.h"
#include "GuCliLocal.h"
#include "MsCli.h"
#include "MsCliLocal.h"
#include "Prop.h"
#include "TextApi.h"
#include "CtlPage.h"
#include "CtlText.h"
#include <cstring>
#include <string>
#include <vector>

// The guild window over a guild client, a map client and the product's
// texts, with what the window showed written down: error dialogs, chat
// lines and sounds as encoded words and file ids, and the travel events.
namespace GuildTest {

using namespace UiTest;
using namespace GuildMsg;

inline std::vector<Words> s_errors;
inline std::vector<std::pair<uint32_t, Words>> s_chat;
inline std::vector<uint32_t> s_sounds;
inline std::vector<std::string> s_travel;  // "hall <first byte>", "leave", "whisper <name>"

inline void ShowError(const uint16_t* text) { s_errors.push_back(WordsOf(text)); }
inline void ChatLine(uint32_t channel, const uint16_t* text) { s_chat.push_back({channel, WordsOf(text)}); }
inline void PlaySound(uint32_t id) { s_sounds.push_back(id); }
inline void Heard(uint32_t code, uintptr_t wparam, uintptr_t) {
    if (code == kUiEvtTravelTarget.code)
        s_travel.push_back("hall " + std::to_string(reinterpret_cast<const uint8_t*>(wparam)[0]));
    else if (code == kUiEvtTravelBack.code)
        s_travel.push_back("leave");
    else if (code == kGmEvtChatName.code)
        s_travel.push_back("whisper " + GuCliHeard::Narrow(reinterpret_cast<const wchar_t*>(wparam)));
}

inline Words TextOf(uint32_t id) { return WordsOf(TextEncodeString(id)); }
inline Words Named(uint32_t id, const wchar_t* name) { return WordsOf(TextEncodeStringArgs(id, 7, name, 0)); }

// Map rows: map 1 of chapter 1, map 2 a guild hall (type 4), map 3 plain.
inline std::vector<ConstMission::CMap> MapRows() {
    std::vector<ConstMission::CMap> rows(4);
    rows[1].chapter = 1;
    rows[2].type = 4;
    return rows;
}

// The current map, the previous one and the map-entry flag.
inline void SetMap(uint32_t map, uint32_t previous, bool entry = false) {
    MsCli::CContext* c = static_cast<MsCli::CContext*>(PropGet(kPropSlotMission));
    c->mapId = map;
    c->previousMapId = previous;
    c->stateFlags = entry ? c->stateFlags | MsCli::kStateEntry : c->stateFlags & ~uint32_t(MsCli::kStateEntry);
}

// A guild of the map's table: full record, faction 2 with 100 points.
inline void Guild(uint32_t index, uint8_t id, const wchar_t* name, uint32_t stage, uint32_t flagByte = 0,
                  uint32_t faction = 2) {
    GuCliDeliver(GuCliOnMsg124, kS124,
                 {index, GuCliId(id), name, L"TAG", stage, 3, 1, 2, 3, 4, 5, 6, 7, faction, 100, 4, 5, 6, flagByte});
}
// The own guild with the player's rank and character name.
inline void Own(uint32_t index, uint8_t id, uint32_t rank, const wchar_t* self = L"Self") {
    GuCliDeliver(GuCliOnMsg11B, kS11B, {index, GuCliId(id), rank});
    wcsncpy(GuCliGetContext()->ownName, self, 19);
}
inline void Rank(uint32_t rank) { GuCliDeliver(GuCliOnMsg120, kS120, {rank}); }
inline void Ready() { GuCliDeliver(GuCliOnMsg11F, kS11F, {}); }
inline void Ally(uint32_t index, uint8_t id, uint32_t role, uint32_t date = 0) {
    GuCliDeliver(GuCliOnMsg119, kS119, {index, GuCliId(id), role, date});
}
// kind 0 alliance, 1 guest, 2 membership; elapsed minutes at arrival.
inline uint32_t Invite(uint8_t id, const wchar_t* name, uint32_t kind, uint32_t elapsed = 0) {
    GuCliDeliver(GuCliOnMsg126, kS126, {GuCliId(id), name, L"IN", L"Inviter", 0x01000010u, elapsed, kind});
    uint32_t cursor = 0, last = 0;
    while (const GuildClient::Invitation* i = GuCliNextInvitation(&cursor))
        last = i->slot;
    return last;
}
inline uint32_t MemberId(const wchar_t* name) {
    for (GuildClient::Member* m : GuCliGetContext()->members)
        if (m && !wcscmp(m->name, name))
            return m->slot;
    return 0;
}
// status 0 offline; minutes offline 0 = not known.
inline uint32_t Member(const wchar_t* name, uint32_t rank, uint32_t status, uint32_t minutes = 0) {
    GuCliDeliver(GuCliOnMsg12A, kS12A, {name, L"", L"Second", L"free", 0, minutes, 2, status, rank});
    return MemberId(name);
}
// A changed member: its category (rank) and its status.
inline void Change(const wchar_t* name, uint32_t rank, uint32_t status, uint32_t minutes = 0) {
    GuCliDeliver(GuCliOnMsg12F, kS12F, {minutes, status});
    GuCliDeliver(GuCliOnMsg130, kS130, {rank});
    GuCliDeliver(GuCliOnMsg12D, kS12D, {name});
}
inline void Result(uint32_t id, uint32_t code) {
    const GuCliResultEvent result = {id, code};
    FrBroadcast(kGuCliEventResult, &result);
}

// The guild client and the map client in the test's property set, over
// map rows of the test's own.
struct GuildClientSlots {
    ConstTableSwap<ConstMission::CMap>* maps = nullptr;
    void Start() {
        PropSet(kPropSlotGuild, GuCliContextCreate());
        PropSet(kPropSlotMission, MsCliContextCreate());
        maps = new ConstTableSwap<ConstMission::CMap>(ConstMissionTable(), MapRows());
    }
    void Stop() {
        delete maps;
        maps = nullptr;
        MsCliContextDestroy(static_cast<MsCli::CContext*>(PropGet(kPropSlotMission)));
        PropSet(kPropSlotMission, nullptr);
        GuCliContextDestroy(static_cast<GuCliContext*>(PropGet(kPropSlotGuild)));
        PropSet(kPropSlotGuild, nullptr);
    }
};

class GuildFixture : public UiAllTexts {
protected:
    GuildOutputs saved{};
    GuildClientSlots slots;

    void SetUp() override {
        UiAllTexts::SetUp();
        slots.Start();
        SetMap(3, 0);
        GuildContextCreate();
        saved = *GuildGetOutputs();
        *GuildGetOutputs() = {ShowError, ChatLine, PlaySound};
        s_errors.clear();
        s_chat.clear();
        s_sounds.clear();
        s_travel.clear();
        for (uint32_t code : {kUiEvtTravelTarget.code, kUiEvtTravelBack.code, kGmEvtChatName.code})
            FrRegisterBroadcast(Heard, code);
    }
    void TearDown() override {
        for (uint32_t code : {kUiEvtTravelTarget.code, kUiEvtTravelBack.code, kGmEvtChatName.code})
            FrUnregisterBroadcast(Heard, code);
        FrDestroyChildren(parent);
        *GuildGetOutputs() = saved;
        GuildContextDestroy();
        slots.Stop();
        UiAllTexts::TearDown();
    }

    HFrame OpenWindow() {
        HFrame window = FrCreate(parent, 0, 1, GuildFrameProc, 0, nullptr);
        FrSetRect(window, {0, 0}, {600, 700});
        FrLayoutAll();
        return window;
    }
    static HFrame Nav(HFrame window) { return FrGetChild(window, kGuildChildContent); }
    static HFrame Page(HFrame window, int32_t page) {
        HFrame frame = 0;
        FrSend(FrGetChild(Nav(window), kGuildNavPages), kCtlPageGetFrame, page, &frame);
        return frame;
    }
    static Words LabelWords(HFrame label) {
        Array<wchar_t> text;
        FrSend(label, kCtlTextGetSource, {}, &text);
        Words w;
        for (uint32_t i = 0; i < text.count; ++i)
            w.push_back(uint16_t(text.data[i]));
        return w;
    }
    static bool Shown(HFrame f) { return f && FrIsShown(f); }
    static bool Enabled(HFrame f) { return f && FrIsEnabled(f); }
};

}  // namespace GuildTest
