/*
 * Sends the player's chat lines and keeps the last kCommCliRingSize of them in a ring of heap
 * copies. A forward message carries a ring index, and the line in that slot is passed on through
 * GcSendText. The send and receive rows are registered with the game channel once, starting from
 * static initialization through s_registered. CommText looks up a text number for a code.
 * CommCliShowMessage resolves player names in a line and broadcasts it.
 */
#include "CommCli.h"
#include "ChCli.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "GameMsg.h"
#include "GcAuth.h"
#include "Log.h"
#include "Mem.h"
#include "MsgChannel.h"
#include "TextApi.h"
#include <cstring>
#include <iterator>

namespace {

// The player's last lines, heap copies of the whole text; main thread only.
wchar_t* s_ring[kCommCliRingSize];
// s_next is the slot the next sent line takes, overwriting the oldest one.
uint32_t s_next;

// The text field holds kCommCliLineMax units plus a terminator. The static_asserts tie these
// formats to CommCliChatRecord and to an 8-byte record.
constexpr uint32_t kSend6A[] = {kCommCliMsgChat, GameMsgField::agent, GameMsgField::wstr(kCommCliLineMax + 1)};
constexpr uint32_t kRecv109[] = {kCommCliMsgForward, GameMsgField::u32};
static_assert(GameMsgRecordSize(kSend6A) == sizeof(CommCliChatRecord));
static_assert(GameMsgRecordSize(kRecv109) == 8);

const MsgSendRow kSendRows[] = {{kSend6A, uint32_t(std::size(kSend6A))}};
const MsgRecvRow kRecvRows[] = {{kRecv109, uint32_t(std::size(kRecv109)), CommCliOnMsg109}};

// Dynamic initialization calls CommCliRegisterRows, and that function's own flag makes any later
// call do nothing.
const bool s_registered = (CommCliRegisterRows(), true);

const struct {
    uint32_t code;
    uint32_t text;
} kTexts[] = {
    {2, 1646},   {23, 501},   {28, 715},   {31, 1275},  {36, 499},  {37, 500},   {44, 1268},
    {52, 1922},  {53, 1920},  {54, 1921},  {55, 1918},  {65, 1924}, {91, 502},   {117, 1919},
    {118, 1646}, {123, 1294}, {231, 83574},
};

const uint16_t* PlayerName(uint32_t player) {
    return reinterpret_cast<const uint16_t*>(ChCliGetPlayerName(player));
}

}  // namespace

void CommSendChat(const wchar_t* text, uint32_t target) {
    ASSERT(text);
    const uint32_t length = uint32_t(wcslen(text));
    // The slot's previous line is freed before a copy of the whole text replaces it, so each slot
    // holds at most one line.
    MemFree(s_ring[s_next]);
    s_ring[s_next] = static_cast<wchar_t*>(MEM_ALLOC_COPY(text, (length + 1) * sizeof(wchar_t), 0));
    s_next = (s_next + 1) % kCommCliRingSize;

    CommCliChatRecord record = {kCommCliMsgChat, target, {}};
    // Text past kCommCliLineMax units is cut from the message but kept whole in the ring. Each
    // unit is narrowed to 16 bits.
    const uint32_t sent = length < kCommCliLineMax ? length : kCommCliLineMax;
    for (uint32_t i = 0; i < sent; ++i)
        record.text[i] = uint16_t(text[i]);
    record.text[sent] = 0;
    GameMsgSend("CommSendChat()", sizeof record, &record);
}

uint32_t CommCliOnMsg109(const void* record, void*) {
    const uint32_t index = GameMsgReadU32(record, GameMsgFieldOffset(kRecv109, 1));
    // An index past the ring, or one pointing at an empty slot, is ignored; either way the message
    // is accepted.
    if (index >= kCommCliRingSize || !s_ring[index])
        return 1;
    // The authentication server relays the line; without its connection the
    // request is simply not answered.
    GcSendText(s_ring[index]);
    return 1;
}

void CommCliClearSentLines() {
    for (wchar_t*& line : s_ring) {
        MemFree(line);
        line = nullptr;
    }
    // Resetting s_next makes the next sent line go to slot 0.
    s_next = 0;
}

const wchar_t* CommCliGetSentLine(uint32_t index) {
    ASSERT(index < kCommCliRingSize);
    // Returns null for a slot that no line has filled since the last clear.
    return s_ring[index];
}

uint32_t CommText(uint32_t code) {
    // Linear search in which the first matching code wins; an unknown code gives 0.
    for (const auto& t : kTexts) {
        if (t.code == code)
            return t.text;
    }
    return 0;
}

void CommCliShowMessage(uint32_t channel, const uint16_t* text) {
    ASSERT(text && TextIsValid(text));
    // PlayerName lets the resolver fetch a player's name by number while it rewrites the text.
    const uint16_t* named = TextResolveDeferred(text, 15, 15, PlayerName);
    const CommCliChatLine line = {channel, named};
    FrBroadcast(kCommCliEventChatLine, &line);
}

void CommCliRegisterRows() {
    static bool s_done;
    if (s_done)
        return;
    s_done = true;
    (void)s_registered;
    MsgChannelRegister(kMsgProtocolGame, kMsgSideClient, kSendRows, uint32_t(std::size(kSendRows)), kRecvRows,
                       uint32_t(std::size(kRecvRows)));
}
