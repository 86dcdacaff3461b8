#pragma once
#include "GameMsg.h"
#include <cstdint>

// The cinematic area of the game protocol: the server starts, feeds and
// ends a cinematic script, and the client reports with one message that
// the player acted in the cinematic window. Each receive function reads
// its record's fields and calls one routine of the cinematic client.
namespace CinematicMsg {
using namespace GameMsgField;

inline constexpr uint32_t kC69[] = {0x69};

inline constexpr uint32_t kS100[] = {0x100};
inline constexpr uint32_t kS101[] = {0x101, u8, u8};
inline constexpr uint32_t kS102[] = {0x102, u8};
inline constexpr uint32_t kS103[] = {0x103, u8};
inline constexpr uint32_t kS104[] = {0x104, u32, u16, wstr(80)};
inline constexpr uint32_t kS105[] = {0x105};
inline constexpr uint32_t kS106[] = {0x106, u8Count(1024), array};
inline constexpr uint32_t kS107[] = {0x107};

static_assert(GameMsgRecordSize(kS104) == 172 && GameMsgRecordSize(kS106) == 1032);

}  // namespace CinematicMsg

// Property slot 12's create and destroy functions: the cinematic client's
// context. Called from the cinematic client's static initialiser.
void CinematicMsgRegisterFactory();

// Message 0x69 on the game connection (dropped with a log line without one).
void CinematicMsgSend69();
