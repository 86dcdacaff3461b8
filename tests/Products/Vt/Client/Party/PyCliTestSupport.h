/*
 * Records what the party client reports outward and feeds it built server messages, so tests can
 * check both sides as plain text. Start registers Receive for every code in kCodes and installs
 * kLinks, so broadcasts and the client's calls into the links each append one line to the shared
 * lines in arrival order. Tests set mapId and tournaments beforehand to answer the client's
 * queries, and Take drains the lines. PyCliDeliver builds a record from a format and field list
 * and runs a receive routine on it. PyCliSentCount counts the log lines left by messages dropped
 * for want of a connection.
 */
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
    // One entry per event or link call, in arrival order; Take empties it but leaves texts alone.
    static inline std::vector<std::string> lines;
    // Lines name a copy by its index here, as text0 or text1; only Reset clears it, so indices
    // keep growing across calls to Take.
    static inline std::vector<std::vector<uint16_t>> texts;  // encoded texts of events and chat lines
    // MapId hands this to the client as it stands; Reset restores kPyCliNoMap.
    static inline uint32_t mapId = kPyCliNoMap;
    static inline std::vector<std::vector<uint32_t>> tournaments;  // {id, flag word}

    // Lowercase hex with no prefix, so 0x1A2 gives "1a2"; eight digits and the terminator fit in
    // the buffer.
    static std::string Hex(uint32_t v) {
        char text[16];
        snprintf(text, sizeof text, "%x", v);
        return text;
    }
    // Reads 16-bit units through memcpy, so the pointer need not be aligned, keeps only the low
    // byte of each unit and stops at the first zero unit: units 0x48, 0x69, 0 give "Hi".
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
    // Copies the units together with the terminating zero, so the text can still be checked after
    // the event's payload is gone; the fourth copy returns "text3", and a null pointer stores
    // nothing.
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
    // Each line starts with "event " and the low 16 bits of the code in hex, then the fields that
    // code carries; the last argument is ignored.
    static void Receive(uint32_t code, uintptr_t wparam, uintptr_t) {
        std::string line = "event " + Hex(code & 0xFFFF);
        auto num = [&](uint32_t v) { line += " " + std::to_string(v); };
        auto encoded = [](const uint16_t* text) { return Encoded(reinterpret_cast<uintptr_t>(text)); };
        switch (code) {
        // These codes carry nothing worth recording, so the line holds only the code.
        case kMsCliEventTournaments.code:
        case kPyCliEventLeader.code:
        case kPyCliEventObservedParty.code:
        case kPyCliEventRedirect.code:
            break;
        case kPyCliEventText.code:
            line += " " + Narrow(FrWParam(kPyCliEventText, wparam)->text);
            break;
        case kPyCliEventResult.code:
        case kPyCliEventStateResult.code:
        case kPyCliEventSubResult.code: {
            // All three result codes are read through the layout of kPyCliEventResult.
            const PyCliResultEvent* r = FrWParam(kPyCliEventResult, wparam);
            num(r->code);
            line += " " + encoded(r->text);
            break;
        }
        case kPyCliEventGuideResult.code: {
            const PyCliGuideResultEvent* r = FrWParam(kPyCliEventGuideResult, wparam);
            num(r->code);
            num(r->subResult);
            // Only a sent code with sub-result 8 shows its text inline; every other guide result
            // stores a copy and shows its name.
            line += " " + (r->code == kPyCliCodeSent && r->subResult == 8 ? Narrow(r->text) : encoded(r->text));
            break;
        }
        case kPyCliEventNotice.code: {
            const PyCliNoticeEvent* n = FrWParam(kPyCliEventNotice, wparam);
            line += " " + Narrow(n->text);
            num(n->a);
            num(n->b);
            break;
        }
        case kPyCliEventHenchmanAdd.code: {
            const PyCliHenchmanEvent* e = FrWParam(kPyCliEventHenchmanAdd, wparam);
            const PartyClient::Henchman* h = e->henchman;
            num(e->party);
            line += " " + std::to_string(h->agent) + " " + Narrow(h->name) + " " + std::to_string(h->valueA) + " " +
                    std::to_string(h->valueB);
            break;
        }
        case kPyCliEventHeroAdd.code: {
            const PyCliHeroEvent* e = FrWParam(kPyCliEventHeroAdd, wparam);
            const PartyClient::Hero* h = e->hero;
            num(e->party);
            line += " " + std::to_string(h->agent) + " " + std::to_string(h->owner) + " " +
                    std::to_string(h->heroId) + " " + std::to_string(h->value);
            break;
        }
        case kPyCliEventPlayerAdd.code:
        case kPyCliEventFlag0Set.code:
        case kPyCliEventFlag0Clear.code:
        case kPyCliEventFlag2Set.code:
        case kPyCliEventFlag2Clear.code:
        case kPyCliEventReadyChanged.code: {
            // All six player codes share the layout of kPyCliEventPlayerAdd.
            const PyCliPlayerEvent* e = FrWParam(kPyCliEventPlayerAdd, wparam);
            const PartyClient::Player* p = e->player;
            num(e->party);
            line += " " + std::to_string(p->number) + " flags " + std::to_string(p->flags);
            break;
        }
        case kPyCliEventMinionAdd.code: {
            const PyCliMinionEvent* e = FrWParam(kPyCliEventMinionAdd, wparam);
            num(e->party);
            num(*e->minion);
            break;
        }
        case kPyCliEventFormation.code: {
            // Values, then a slash, then each triple joined by commas: values {1, 2} and one
            // triple {3, 4, 5} give " 1 2 / 3,4,5".
            const PartyClient::FormationLists* f = FrWParam(kPyCliEventFormation, wparam)->lists;
            for (uint32_t v : f->values)
                line += " " + std::to_string(v);
            line += " /";
            for (const auto& t : f->triples)
                line += " " + std::to_string(t.a) + "," + std::to_string(t.b) + "," + std::to_string(t.c);
            break;
        }
        case kPyCliEventSearchAdd.code:
        case kPyCliEventSearchChange.code: {
            // Add and change share one layout; only a change appends its mask.
            const PyCliSearchEvent* s = FrWParam(kPyCliEventSearchAdd, wparam);
            const PartyClient::SearchEntry* e = s->entry;
            line += " " + std::to_string(e->id) + " " + Narrow(e->name);
            if (code == kPyCliEventSearchChange.code)
                num(s->mask);
            break;
        }
        case kPyCliEventHeroRemove.code: {
            const PyCliHeroRemoveEvent* e = FrWParam(kPyCliEventHeroRemove, wparam);
            num(e->party), num(e->agent), num(e->owner), num(e->hero);
            break;
        }
        case kPyCliEventOwnParty.code: {
            const PyCliOwnPartyEvent* e = FrWParam(kPyCliEventOwnParty, wparam);
            num(e->party), num(e->leader);
            break;
        }
        case kPyCliEventUnlinked.code: {
            const PyCliUnlinkedEvent* e = FrWParam(kPyCliEventUnlinked, wparam);
            num(e->party), num(e->reason);
            break;
        }
        case kPyCliEventStatus.code:
        case kPyCliEventHenchmanRemove.code:
        case kPyCliEventPlayerRemove.code:
        case kPyCliEventMinionRemove.code: {
            // Status and the three removals share the party-and-value layout of kPyCliEventStatus.
            const PyCliPartyValueEvent* e = FrWParam(kPyCliEventStatus, wparam);
            num(e->party), num(e->value);
            break;
        }
        case kPyCliEventTarget.code: {
            const PyCliTargetEvent* e = FrWParam(kPyCliEventTarget, wparam);
            num(e->player), num(e->target), num(e->cleared);
            break;
        }
        case kCommCliEventChatLine.code: {
            const CommCliChatLine* l = FrWParam(kCommCliEventChatLine, wparam);
            // A chat line replaces the "event" prefix and code outright, keeping just the channel
            // and the copied text.
            line = "chat " + std::to_string(l->channel) + " " + Encoded(reinterpret_cast<uintptr_t>(l->text));
            break;
        }
        default:
            // A single number, by pointer.
            num(*FrWParam(kPyCliEventEntering, wparam));
        }
        // Every path through the switch, the default included, adds exactly one line per
        // broadcast.
        lines.push_back(line);
    }
    static void Refresh(uint32_t agent) { lines.push_back("refresh " + std::to_string(agent)); }
    static void RefreshAll() { lines.push_back("refresh all"); }
    static uint32_t MapId() { return mapId; }
    // Linear search returning the first entry whose first word is the id, or null when none
    // matches; the pointer stays valid only until tournaments is changed.
    static const uint32_t* Tournament(uint32_t id) {
        for (const auto& t : tournaments) {
            if (t[0] == id)
                return t.data();
        }
        return nullptr;
    }
    static void Reminder() { lines.push_back("reminder"); }
    // Gives the client these functions for the map and tournament queries and for its reminder and
    // refresh reports.
    static constexpr PyCliLinks kLinks = {MapId, Tournament, Reminder, Refresh, RefreshAll};
    // The codes Start registers and Stop unregisters; a code left out never reaches Receive, and
    // any listed code without its own case falls to the default branch.
    static constexpr uint32_t kCodes[] = {
        kPyCliEventText.code,        kPyCliEventOwnParty.code,      kPyCliEventTarget.code,        kMsCliEventTournaments.code,
        kPyCliEventEntering.code,    kPyCliEventResult.code,        kPyCliEventModeChanged.code,         kPyCliEventHenchmanAdd.code,
        kPyCliEventHenchmanRemove.code, kPyCliEventHenchmenClear.code, kPyCliEventHeroAdd.code,    kPyCliEventHeroRemove.code,
        kPyCliEventIncoming.code,    kPyCliEventOutgoing.code,      kPyCliEventLeader.code,        kPyCliEventPlayerAdd.code,
        kPyCliEventFlag0Set.code,    kPyCliEventFlag2Clear.code,    kPyCliEventFlag0Clear.code,    kPyCliEventFlag2Set.code,
        kPyCliEventPlayerRemove.code, kPyCliEventReadyChanged.code,        kPyCliEventLock.code,          kPyCliEventObservedParty.code,
        kPyCliEventStateResult.code, kPyCliEventNotice.code,        kPyCliEventFormation.code,     kPyCliEventRedirect.code,
        kPyCliEventState.code,       kPyCliEventUnlinked.code,      kPyCliEventStatus.code,        kPyCliEventGuideResult.code,
        kPyCliEventMinionAdd.code,   kPyCliEventMinionRemove.code,  kPyCliEventSubResult.code,     kCommCliEventChatLine.code,
        kPyCliEventSearchAdd.code,   kPyCliEventSearchOwn.code,     kPyCliEventSearchRemove.code,  kPyCliEventSearchChange.code,
        kPyCliEventContactedOwn.code, kPyCliEventContactCleared.code, kPyCliEventContactedByOwn.code,
    };
    // Resets first so nothing from an earlier test leaks in, then registers the broadcasts before
    // handing the client its links.
    static void Start() {
        Reset();
        for (uint32_t code : kCodes)
            FrRegisterBroadcast(Receive, code);
        PyCliSetLinks(&kLinks);
    }
    // Undoes Start in reverse order, removing the links before the broadcasts, then clears
    // everything.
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
    // Swapping hands back the lines and leaves the member empty without copying.
    static std::vector<std::string> Take() {
        std::vector<std::string> out;
        out.swap(lines);
        return out;
    }
};

// One field of a record built for a receive routine: a number, or a text.
struct PyCliField {
    // A field is a text exactly when text is set; otherwise value is written.
    uint32_t value = 0;
    const wchar_t* text = nullptr;
    PyCliField(uint32_t v) : value(v) {}
    // Lets an int literal, 0 included, match exactly instead of being ambiguous between the number
    // and pointer constructors; -1 becomes 0xFFFFFFFF.
    PyCliField(int v) : value(uint32_t(v)) {}
    PyCliField(const wchar_t* t) : text(t) {}
};

// Builds the record of a server message in the connection's record form
// from its format and hands it to the routine.
template <size_t N>
uint32_t PyCliDeliver(MsgRecvHandler routine, const uint32_t (&format)[N], std::initializer_list<PyCliField> fields) {
    // The vector starts zeroed, so a text shorter than its field is already terminated. Word 0 of
    // the format goes in the first four bytes, and the listed fields fill format slots 1, 2 and so
    // on, in order.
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
                // Each wide character is cut to 16 bits.
                const uint16_t c = uint16_t(f.text[i]);
                memcpy(at + 2 * i, &c, 2);
            }
        } else {
            // Numbers are copied as four bytes in host byte order.
            memcpy(at, &f.value, 4);
        }
        ++n;
    }
    // The routine gets the finished record and a null second argument, and its result is returned
    // unchanged.
    return routine(record.data(), nullptr);
}

// The messages the party client sent: without a game connection each one is
// dropped with a line that names its id.
inline int PyCliSentCount(const LogWatch& log, uint32_t id) {
    // Counts log lines of exactly this text, with the id in uppercase hex: id 0x2a looks for
    // "message 0x2A dropped".
    wchar_t text[64];
    swprintf(text, 64, L"no game connection, message 0x%X dropped", id);
    return log.Count(text);
}
