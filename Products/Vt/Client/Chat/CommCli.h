#pragma once
#include <cstdint>
#include "FrPayload.h"

// The chat's side of the game connection: the player's lines go to the
// game server, the last sixteen stay so that the server can ask for one to
// be passed on through the authentication server, and every module puts
// its lines into the chat window through CommCliShowMessage. Module state;
// main event context's thread only.

enum : uint32_t {
    kCommCliMsgChat = 0x6A,              // client: {target agent, line}
    kCommCliMsgForward = 0x109,          // server: {ring index}
    kCommCliRingSize = 16,
    kCommCliLineMax = 137,  // characters sent of one line
};
struct CommCliChatLine {
    uint32_t channel;
    const uint16_t* text;  // encoded; valid only during the broadcast
};
static_assert(sizeof(CommCliChatLine) == (sizeof(void*) == 4 ? 8 : 16));
// A line for the chat window; the character client and the windows send it
// too.
inline constexpr FrEvent<const CommCliChatLine*> kCommCliEventChatLine{0x1000007E};

// The wire record of 0x6A: id, target agent (0 none), the line with its
// terminator.
struct CommCliChatRecord {
    uint32_t id;
    uint32_t target;
    uint16_t text[kCommCliLineMax + 1];
};
static_assert(sizeof(CommCliChatRecord) == 284);

// Keeps a copy of the whole line in the ring and sends at most its first
// 137 characters. The chat window passes the selected agent as target for
// a line that starts with '/', else 0.
void CommSendChat(const wchar_t* text, uint32_t target);
// The server's 0x109: the line in that ring slot goes to the authentication
// server; an index past the ring or an empty slot does nothing.
uint32_t CommCliOnMsg109(const void* record, void* user);
// At game end: the ring empties and the next line takes slot 0.
void CommCliClearSentLines();
// The line kept in a ring slot, null when empty (index below 16).
const wchar_t* CommCliGetSentLine(uint32_t index);
// Result codes of the chat and friend services as text ids; 0 for a code
// without a text.
uint32_t CommText(uint32_t code);
// text must be a valid encoded string (asserted: modules build it); its
// player-number arguments become the players' names before the line is
// broadcast to the chat window.
void CommCliShowMessage(uint32_t channel, const uint16_t* text);
// Files 0x6A and 0x109 with the game protocol's client channel. Runs from
// this module's static initialiser; later calls do nothing, and the rows
// stay for every later connection.
void CommCliRegisterRows();
