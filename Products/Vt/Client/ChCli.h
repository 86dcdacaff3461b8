#pragma once
#include <cstdint>

// The character client: the playing character's side of the game-server
// connection. The connection attaches its sender while a character is in
// play and detaches it when the character leaves.

enum : uint32_t {
    kChCliMsgClientData = 0x4B,   // preference data for the game server
    kChCliClientDataMax = 256,    // bytes
};

// Sends one message to the game server: code and its bytes.
using ChCliSendProc = void (*)(uint32_t code, uint32_t size, const void* data);
void ChCliAttach(ChCliSendProc send);
void ChCliDetach();
uint32_t ChCliIsCharacterPresent();

// The character's preference blob (at most 256 bytes); nothing without a
// character.
void ChCliSendClientData(uint32_t size, const void* data);
