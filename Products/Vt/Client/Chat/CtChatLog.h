#pragma once
#include <cstdint>
#include "ChCli.h"

struct EvtInfo;

// The chat log: the last 512 lines the chat window showed, with their
// channels and times, for showing again and for dumps to text files; and
// the whispers and chat notices of the authentication server, filtered and
// passed to the chat window. One log exists while the chat library runs;
// main event context only.

enum : uint32_t {
    kCtChatLogLines = 512,
    kCtChatChannelNotStored = 7,
    kCtChatChannelMax = 14,     // the channels the hiding table knows
    kCtChatChannelEnd = 15,     // what CtChatLogGetLine reports after the last line
    kCtChatFlagNone = 93,       // CtChatLogGetChannelFlag of a channel nothing hides
    kCtChatFlagWhisperFilter = 85,  // whispers only from the party, friends and the trade partner
    kCtChatWhisperSoundFile = 152357,
    kCtChatWhisperQuietMs = 180000,  // a sender heard this recently plays no sound
};

// The login events only the chat log reads that no server message posts
// yet: the whisper-mode notice and a friend notice with a code and name.
enum : uint32_t {
    kCtChatEvtWhisperMode = 47,  // u32 flag
    kCtChatEvtFriendNotice = 49,  // CtChatFriendNotice
};
struct CtChatFriendNotice {
    uint32_t code;
    uint32_t value;
    wchar_t name[20];
};
static_assert(sizeof(CtChatFriendNotice) == 48);

// What the chat log asks of the modules above and beside it. A null entry
// answers as a plain client would: no preference flag set, filter level 0,
// the compiled chat filter alone, no whisper partners kept, no trade
// partner, and the whisper sound and the portal login through the sound
// system and the account-server client.
struct CtChatLogHooks {
    uint32_t (*getFlag)(uint32_t index);
    uint32_t (*chatFilterLevel)();
    // Filters the text in place at the level (it may come back empty).
    void (*filterText)(wchar_t* text, uint32_t level);
    void (*addWhisperPartner)(const wchar_t* name);
    uint32_t (*isTradePartnerName)(const wchar_t* name);
    void (*playSound)(const wchar_t* name, uint32_t flags);
    // A new portal token for the game account already chosen.
    void (*portalLogin)();
};
// Kept by pointer (null: none).
void CtChatLogSetHooks(const CtChatLogHooks* hooks);

// Create does nothing while a log exists. Creation hooks the posted events
// of the current event context; Destroy frees the lines, the held whispers
// and the senders, and unhooks.
void CtChatLogCreate();
void CtChatLogDestroy();
bool CtChatLogExists();

// text is an encoded string, copied. Returns the next slot; channel 7 is
// never stored and returns 0.
uint32_t CtChatLogAddLine(const uint16_t* text, uint32_t channel);
// From position 0 on, oldest first; null at the end, with channel 15 and
// time 0. time is a file time (UTC).
const uint16_t* CtChatLogGetLine(uint32_t* position, uint32_t* channel, uint64_t* time);
// The table knows channels 0 to 14; any other comes from the game server
// and is never hidden (logged).
uint32_t CtChatLogIsChannelHidden(uint32_t channel);
uint32_t CtChatLogGetChannelFlag(uint32_t channel);
// Whispers wait while delivery is off (as it is at creation); turning it
// on passes on the held ones in order.
void CtChatLogSetDelivery(uint32_t on);
// Writes the lines of the channels not hidden to the next free
// "ChatDumps\vt%03u.txt" of the data folder and tells the chat so.
void CtDumpChatLog();

// The handler the log hooks for posted events (kind 35).
void CtChatLogOnLoginEvent(const EvtInfo* info, const void* payload);
