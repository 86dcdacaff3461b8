#pragma once
#include "FrBroadcast.h"
#include "FreshPropsTest.h"
#include "GameMsg.h"
#include "LogWatch.h"
#include "PartyMsgLocal.h"
#include "PyCli.h"
#include "CommCli.h"
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

// What the party client told the outside: UI events decoded while their
// payloads live, chat lines, and the agent views it refreshed, as lines in
// order.
struct PyCliHeard {
    static inline std::vector<std::string> lines;
    static inline std::vector<std::vector<uint16_t>> texts;  // encoded texts of events and chat lines
    static inline uint32_t mapId = kPyCliNoMap;
    static inline std::vector<std::vector<uint32_t>> tournaments;  // {id, flag word}

    static std::string Hex(uint32_t v) {
        char text[16];
        snprintf(text, sizeof text, "%x", v);
        return text;
    }
    static std::string Narrow(const void* wide) {
        if (!wide)
            return "(null)";
        std::string s;
        const auto* w = static_cast<const uint8_t*>(wide);
        for (;; w += 2) {
            uint16_t c;
            memcpy(&c, w, 2);
            if (!c)
                break;
            s += char(c);
        }
        return s;
    }
    static std::string Encoded(uintptr_t pointer) {
        const auto* t = reinterpret_cast<const uint16_t*>(pointer);
        if (!t)
            return "none";
        size_t n = 0;
        while (t[n])
            ++n;
        texts.emplace_back(t, t + n + 1);
        return "text" + std::to_string(texts.size() - 1);
    }
    static void Receive(uint32_t code, uintptr_t wparam, uintptr_t) {
        const auto* w = reinterpret_cast<const uintptr_t*>(wparam);
        std::string line = "event " + Hex(code & 0xFFFF);
        auto num = [&](int i) { line += " " + std::to_string(w[i]); };
        switch (code) {
        case kPyCliEventGuide:
        case kPyCliEventLeader:
        case kPyCliEventFlag8:
        case kPyCliEventFlag5:
            break;
        case kPyCliEventText:
            line += " " + Narrow(reinterpret_cast<const void*>(w[0]));
            break;
        case kPyCliEventResult:
        case kPyCliEventStateResult:
            num(0);
            line += " " + Encoded(w[1]);
            break;
        case kPyCliEventGuideResult:
            num(0);
            num(1);
            line += " " + (w[0] == kPyCliCodeSent && w[1] == 8 ? Narrow(reinterpret_cast<const void*>(w[2]))
                                                                 : Encoded(w[2]));
            break;
        case kPyCliEventSubResult:
            num(0);
            line += " " + Encoded(w[1]);
            break;
        case kPyCliEventNotice:
            line += " " + Narrow(reinterpret_cast<const void*>(w[0]));
            num(1);
            num(2);
            break;
        case kPyCliEventHenchmanAdd: {
            auto* h = reinterpret_cast<const PartyClient::Henchman*>(w[1]);
            num(0);
            line += " " + std::to_string(h->agent) + " " + Narrow(h->name) + " " + std::to_string(h->valueA) + " " +
                    std::to_string(h->valueB);
            break;
        }
        case kPyCliEventHeroAdd: {
            auto* h = reinterpret_cast<const PartyClient::Hero*>(w[1]);
            num(0);
            line += " " + std::to_string(h->agent) + " " + std::to_string(h->owner) + " " +
                    std::to_string(h->heroId) + " " + std::to_string(h->value);
            break;
        }
        case kPyCliEventPlayerAdd:
        case kPyCliEventFlag0Set:
        case kPyCliEventFlag0Clear:
        case kPyCliEventFlag2Set:
        case kPyCliEventFlag2Clear:
        case kPyCliEventFlag1: {
            auto* p = reinterpret_cast<const PartyClient::Player*>(w[1]);
            num(0);
            line += " " + std::to_string(p->number) + " flags " + std::to_string(p->flags);
            break;
        }
        case kPyCliEventMinionAdd:
            num(0);
            line += " " + std::to_string(*reinterpret_cast<const uint32_t*>(w[1]));
            break;
        case kPyCliEventFormation: {
            auto* f = reinterpret_cast<const PartyClient::FormationLists*>(w[0]);
            for (uint32_t v : f->values)
                line += " " + std::to_string(v);
            line += " /";
            for (const auto& t : f->triples)
                line += " " + std::to_string(t.a) + "," + std::to_string(t.b) + "," + std::to_string(t.c);
            break;
        }
        case kPyCliEventSearchAdd:
        case kPyCliEventSearchChange: {
            auto* e = reinterpret_cast<const PartyClient::SearchEntry*>(w[0]);
            line += " " + std::to_string(e->id) + " " + Narrow(e->name);
            if (code == kPyCliEventSearchChange)
                num(1);
            break;
        }
        case kPyCliEventHeroRemove:
            num(0), num(1), num(2), num(3);
            break;
        case kPyCliEventOwnParty:
        case kPyCliEventUnlinked:
        case kPyCliEventStatus:
        case kPyCliEventHenchmanRemove:
        case kPyCliEventPlayerRemove:
        case kPyCliEventMinionRemove:
            num(0), num(1);
            break;
        case kPyCliEventTarget:
            num(0), num(1), num(2);
            break;
        case kCommCliEventChatLine: {
            auto* l = reinterpret_cast<const CommCliChatLine*>(wparam);
            line = "chat " + std::to_string(l->channel) + " " + Encoded(reinterpret_cast<uintptr_t>(l->text));
            break;
        }
        default:
            num(0);
        }
        lines.push_back(line);
    }
    static void Refresh(uint32_t agent) { lines.push_back("refresh " + std::to_string(agent)); }
    static void RefreshAll() { lines.push_back("refresh all"); }
    static uint32_t MapId() { return mapId; }
    static const uint32_t* Tournament(uint32_t id) {
        for (const auto& t : tournaments) {
            if (t[0] == id)
                return t.data();
        }
        return nullptr;
    }
    static void Reminder() { lines.push_back("reminder"); }
    static constexpr PyCliLinks kLinks = {MapId, Tournament, Reminder, Refresh, RefreshAll};
    static constexpr uint32_t kCodes[] = {
        kPyCliEventText,        kPyCliEventOwnParty,      kPyCliEventTarget,        kPyCliEventGuide,
        kPyCliEventEntering,    kPyCliEventResult,        kPyCliEventFlag4,         kPyCliEventHenchmanAdd,
        kPyCliEventHenchmanRemove, kPyCliEventHenchmenClear, kPyCliEventHeroAdd,    kPyCliEventHeroRemove,
        kPyCliEventIncoming,    kPyCliEventOutgoing,      kPyCliEventLeader,        kPyCliEventPlayerAdd,
        kPyCliEventFlag0Set,    kPyCliEventFlag2Clear,    kPyCliEventFlag0Clear,    kPyCliEventFlag2Set,
        kPyCliEventPlayerRemove, kPyCliEventFlag1,        kPyCliEventLock,          kPyCliEventFlag8,
        kPyCliEventStateResult, kPyCliEventNotice,        kPyCliEventFormation,     kPyCliEventFlag5,
        kPyCliEventState,       kPyCliEventUnlinked,      kPyCliEventStatus,        kPyCliEventGuideResult,
        kPyCliEventMinionAdd,   kPyCliEventMinionRemove,  kPyCliEventSubResult,     kCommCliEventChatLine,
        kPyCliEventSearchAdd,   kPyCliEventSearchOwn,     kPyCliEventSearchRemove,  kPyCliEventSearchChange,
        kPyCliEventContactedOwn, kPyCliEventContactCleared, kPyCliEventContactedByOwn,
    };
    static void Start() {
        Reset();
        for (uint32_t code : kCodes)
            FrRegisterBroadcast(Receive, code);
        PyCliSetLinks(&kLinks);
    }
    static void Stop() {
        PyCliSetLinks(nullptr);
        for (uint32_t code : kCodes)
            FrUnregisterBroadcast(Receive, code);
        Reset();
    }
    static void Reset() {
        lines = {};
        texts = {};
        mapId = kPyCliNoMap;
        tournaments = {};
    }
    static std::vector<std::string> Take() {
        std::vector<std::string> out;
        out.swap(lines);
        return out;
    }
};

// One field of a record built for a receive routine: a number, or a text.
struct PyCliField {
    uint32_t value = 0;
    const wchar_t* text = nullptr;
    PyCliField(uint32_t v) : value(v) {}
    PyCliField(int v) : value(uint32_t(v)) {}
    PyCliField(const wchar_t* t) : text(t) {}
};

// Builds the record of a server message in the connection's record form
// from its format and hands it to the routine.
template <size_t N>
uint32_t PyCliDeliver(MsgRecvHandler routine, const uint32_t (&format)[N], std::initializer_list<PyCliField> fields) {
    std::vector<uint8_t> record(GameMsgRecordSize(format));
    memcpy(record.data(), &format[0], 4);
    uint32_t n = 1;
    for (const PyCliField& f : fields) {
        uint8_t* at = record.data() + GameMsgFieldOffset(format, n);
        if (f.text) {
            // A text longer than its field fills the field whole, with no
            // terminator: the longest a server can send.
            const uint32_t capacity = format[n] >> 8;
            for (uint32_t i = 0; f.text[i] && i < capacity; ++i) {
                const uint16_t c = uint16_t(f.text[i]);
                memcpy(at + 2 * i, &c, 2);
            }
        } else {
            memcpy(at, &f.value, 4);
        }
        ++n;
    }
    return routine(record.data(), nullptr);
}

// The messages the party client sent: without a game connection each one is
// dropped with a line that names its id.
inline int PyCliSentCount(const LogWatch& log, uint32_t id) {
    wchar_t text[64];
    swprintf(text, 64, L"no game connection, message 0x%X dropped", id);
    return log.Count(text);
}
