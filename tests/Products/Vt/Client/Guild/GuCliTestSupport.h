/*
 * Records, for tests, what the guild client broadcasts, and builds server records to hand to its
 * receive routines. Start registers Receive for each code from the alliance-add event through the
 * notice event, and for the chat-line event. Receive turns each broadcast into one text line and
 * also keeps the words of chat lines. Take hands over the lines collected so far, and Stop
 * unregisters the same codes and clears both lists. The lists are static and shared, so a test
 * calls Start before it runs and Stop after it, or lines from one test reach the next.
 * GuCliDeliver lays GuCliField values out in a format's record and calls a routine with it.
 */
#pragma once
#include "CommCli.h"
#include "FrBroadcast.h"
#include "GameMsg.h"
#include "GuCli.h"
#include "GuildMsgLocal.h"
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

// What the guild client told the windows and the chat: UI events decoded
// while their payloads live, as lines in order, and the encoded chat lines.
struct GuCliHeard {
    // One line per broadcast, in the order they arrived.
    static inline std::vector<std::string> lines;
    // Each chat line's 16-bit words, copied up to and including the zero that ends it.
    static inline std::vector<std::vector<uint16_t>> chat;  // encoded, with the terminator

    // Keeps only the low byte of each wide character, so L"Own" gives "Own", but characters above
    // 0xFF lose their high byte; a null pointer gives "(null)".
    static std::string Narrow(const wchar_t* wide) {
        if (!wide)
            return "(null)";
        std::string s;
        for (; *wide; ++wide)
            s += char(*wide);
        return s;
    }
    // Sixteen chars hold any 32-bit value in hex (at most 8 digits and the terminator); 0xCE gives
    // "ce".
    static std::string Hex(uint32_t v) {
        char text[16];
        snprintf(text, sizeof text, "%x", v);
        return text;
    }
    // The wparam points at the payload only while the broadcast runs, so every field is read and
    // turned into text here, before Receive returns.
    static void Receive(uint32_t code, uintptr_t wparam, uintptr_t) {
        // Only the low 16 bits of the code are printed, so a code whose low half is 0xCE starts
        // the line "event ce".
        std::string line = "event " + Hex(code & 0xFFFF);
        auto num = [&](uint32_t v) { line += " " + std::to_string(v); };
        auto text = [&](const wchar_t* t) { line += " " + Narrow(t); };
        switch (code) {
        // These events carry no payload, so their line is the code alone.
        case kGuCliEventAllianceClear.code:
        case kGuCliEventLeft.code:
        case kGuCliEventHolders.code:
        case kGuCliEventRoster.code:
        case kGuCliEventNotice.code:
            break;
        case kGuCliEventAllianceAdd.code: {
            const GuildClient::AllianceEntry* e = FrWParam(kGuCliEventAllianceAdd, wparam)->entry;
            line += " entry " + std::to_string(e->index) + " value " + std::to_string(e->value) + " role " +
                    std::to_string(e->role);
            break;
        }
        case kGuCliEventOwnGuild.code: {
            const GuCliOwnGuildEvent* g = FrWParam(kGuCliEventOwnGuild, wparam);
            // The comma operator runs left to right, so the name comes first, then the tag, then
            // each cape value in order.
            text(g->name), text(g->tag);
            for (uint32_t v : g->cape)
                num(v);
            break;
        }
        case kGuCliEventLog.code: {
            const GuildClient::Event* e = FrWParam(kGuCliEventLog, wparam)->entry;
            line += " " + std::to_string(e->value) + " " + Narrow(e->text) + " #" + std::to_string(e->sequence);
            break;
        }
        case kGuCliEventInvitationAdd.code: {
            const GuildClient::Invitation* i = FrWParam(kGuCliEventInvitationAdd, wparam)->invitation;
            line += " slot " + std::to_string(i->slot) + " kind " + std::to_string(i->kind) + " " +
                    Narrow(i->guildName);
            break;
        }
        case kGuCliEventMemberAdd.code:
            text(FrWParam(kGuCliEventMemberAdd, wparam)->name);
            break;
        case kGuCliEventMemberUpdate.code: {
            // The previous time is the clock's: only the value is compared.
            const GuCliMemberUpdateEvent* m = FrWParam(kGuCliEventMemberUpdate, wparam);
            text(m->name), num(m->previousValueC);
            break;
        }
        case kGuCliEventAnnouncement.code: {
            const GuCliAnnouncementEvent* a = FrWParam(kGuCliEventAnnouncement, wparam);
            text(a->text), text(a->author);
            break;
        }
        case kGuCliEventFaction.code: {
            const GuCliFactionEvent* f = FrWParam(kGuCliEventFaction, wparam);
            num(f->faction), num(f->points);
            break;
        }
        case kGuCliEventStage.code: {
            const GuCliStageEvent* st = FrWParam(kGuCliEventStage, wparam);
            num(st->index), num(st->stage);
            break;
        }
        case kGuCliEventResult.code: {
            const GuCliResultEvent* r = FrWParam(kGuCliEventResult, wparam);
            num(r->transaction), num(r->result);
            break;
        }
        case kCommCliEventChatLine.code: {
            const CommCliChatLine* l = FrWParam(kCommCliEventChatLine, wparam);
            std::vector<uint16_t> words;
            const uint16_t* t = l->text;
            // The do-while stores a word before it tests it, so the terminating zero is kept: "ab"
            // gives 'a', 'b', 0.
            do
                words.push_back(*t);
            while (*t++);
            chat.push_back(words);
            // The line is replaced rather than appended to, so a chat line reads "chat <channel>"
            // with no "event" prefix.
            line = "chat " + std::to_string(l->channel);
            break;
        }
        default:
            // A single number, by pointer.
            num(*FrWParam(kGuCliEventRank, wparam));
        }
        // Each broadcast adds exactly one line. Any registered code that has no case of its own
        // falls to the default, which reads the payload as a pointer to one number.
        lines.push_back(line);
    }
    static void Start() {
        // Clearing before registering means only broadcasts from this test are collected.
        lines = {};
        chat = {};
        // Registers every code in the closed range between the two events, including both ends.
        for (uint32_t code = kGuCliEventAllianceAdd.code; code <= kGuCliEventNotice.code; ++code)
            FrRegisterBroadcast(Receive, code);
        FrRegisterBroadcast(Receive, kCommCliEventChatLine.code);
    }
    static void Stop() {
        for (uint32_t code = kGuCliEventAllianceAdd.code; code <= kGuCliEventNotice.code; ++code)
            FrUnregisterBroadcast(Receive, code);
        FrUnregisterBroadcast(Receive, kCommCliEventChatLine.code);
        lines = {};
        chat = {};
    }
    // Swaps the lines out, so a second Take without new broadcasts returns an empty vector; the
    // chat list is not touched.
    static std::vector<std::string> Take() {
        std::vector<std::string> out;
        out.swap(lines);
        return out;
    }
};

// A 16-byte guild identity whose bytes all hold one value.
struct GuCliId {
    uint8_t bytes[16];
    explicit GuCliId(uint8_t v) { memset(bytes, v, sizeof bytes); }
};

// One field of a record built for a receive routine: a number, a text or
// a guild identity.
struct GuCliField {
    // Only one of the three is set by each constructor. GuCliDeliver checks text first, then
    // bytes, and otherwise writes value. The int constructor lets plain literals such as 5 convert
    // without ambiguity.
    uint32_t value = 0;
    const wchar_t* text = nullptr;
    const uint8_t* bytes = nullptr;
    GuCliField(uint32_t v) : value(v) {}
    GuCliField(int v) : value(uint32_t(v)) {}
    GuCliField(const wchar_t* t) : text(t) {}
    GuCliField(const GuCliId& id) : bytes(id.bytes) {}
};

// Builds the record of a server message in the connection's record form
// (texts cut to their field as the connection does) and hands it to the
// routine.
template <size_t N>
uint32_t GuCliDeliver(MsgRecvHandler routine, const uint32_t (&format)[N], std::initializer_list<GuCliField> fields) {
    // The vector starts zeroed, so fields not given, and the unused tail of each text, stay zero.
    std::vector<uint8_t> record(GameMsgRecordSize(format));
    // The format's first word is copied to the start of the record, and the fields fill format
    // entries 1 onward in the order given.
    memcpy(record.data(), &format[0], 4);
    uint32_t n = 1;
    for (const GuCliField& f : fields) {
        uint8_t* at = record.data() + GameMsgFieldOffset(format, n);
        if (f.text) {
            // A text field's capacity is in 16-bit units. At most capacity-1 characters are
            // copied, so the zero terminator always remains: with capacity 20, a 30-character text
            // keeps 19.
            const uint32_t capacity = format[n] >> 8;
            for (uint32_t i = 0; f.text[i] && i + 1 < capacity; ++i) {
                const uint16_t c = uint16_t(f.text[i]);
                memcpy(at + 2 * i, &c, 2);
            }
        } else if (f.bytes) {
            memcpy(at, f.bytes, 16);
        } else {
            // Numbers are copied as their full 4 bytes at the field's offset.
            memcpy(at, &f.value, 4);
        }
        ++n;
    }
    // Returns the routine's own result. Its second argument is passed as null.
    return routine(record.data(), nullptr);
}
