#pragma once
#include "GameMsg.h"

// The formats of the map and mission messages that the map client sends
// and serves, shared by the unit's tables and the routines that read the
// records at the formats' offsets.
namespace MissionMsg {
using namespace GameMsgField;

// Client to server.
inline constexpr uint32_t k8F[] = {0x8F};
inline constexpr uint32_t k91[] = {0x91, wstr(20), blob8};
inline constexpr uint32_t k92[] = {0x92};
inline constexpr uint32_t k97[] = {0x97, blob16};
inline constexpr uint32_t k98[] = {0x98, u8, u8};

// Server to client.
inline constexpr uint32_t k173[] = {0x173, u8};
inline constexpr uint32_t k181[] = {0x181, u8, u8, u8, u8};
inline constexpr uint32_t k182[] = {0x182, wstr(20)};
inline constexpr uint32_t k18C[] = {0x18C, u32};
inline constexpr uint32_t k18E[] = {0x18E};
inline constexpr uint32_t k192[] = {0x192, u16};
inline constexpr uint32_t k193[] = {0x193};
inline constexpr uint32_t k194[] = {0x194, u16, u16, u32};
inline constexpr uint32_t k196[] = {0x196, u16};
// File id, position, plane, facing, load flags, server time.
inline constexpr uint32_t k19A[] = {0x19A, u32, pos, u16, u8, u8, blob8};
// Player number, map id, map kind, district number, district language,
// entry flag.
inline constexpr uint32_t k19E[] = {0x19E, word5, u16, u8, u32, u8, u8};
inline constexpr uint32_t k19F[] = {0x19F, u32};
inline constexpr uint32_t k1A0[] = {0x1A0, u16};
// As 0x19E, then the map file, position, plane, facing, load flags,
// character name and server time.
inline constexpr uint32_t k1A9[] = {0x1A9, word5, u16, u8, u32, u8, u8, u32, pos, u16, u8, u8, wstr(20), blob8};
// Address block, server key, territory (a signed byte), map id, town
// flag, value A.
inline constexpr uint32_t k1AA[] = {0x1AA, blob24, u32, u8, u16, u8, u32};
inline constexpr uint32_t k1AF[] = {0x1AF, u8};
inline constexpr uint32_t k1B0[] = {0x1B0, u32};
inline constexpr uint32_t k1B5[] = {0x1B5, u32};

// Offset of field n (1 is the first) of a format.
template <size_t N>
constexpr uint32_t Field(const uint32_t (&format)[N], uint32_t n) {
    return GameMsgFieldOffset(format, n);
}

}  // namespace MissionMsg
