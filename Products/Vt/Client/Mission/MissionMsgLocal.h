#pragma once
#include "GameMsg.h"

// The formats of the map and mission messages that the map client sends
// and serves, shared by the unit's tables and the routines that read the
// records at the formats' offsets.
namespace MissionMsg {
using namespace GameMsgField;

// Client to server.
inline constexpr uint32_t k8E[] = {0x8E};
inline constexpr uint32_t k8F[] = {0x8F};
inline constexpr uint32_t k90[] = {0x90};
inline constexpr uint32_t k91[] = {0x91, wstr(20), blob8};
inline constexpr uint32_t k92[] = {0x92};
inline constexpr uint32_t k93[] = {0x93, u16, u8};
inline constexpr uint32_t k94[] = {0x94, u32};
inline constexpr uint32_t k96[] = {0x96};
inline constexpr uint32_t k97[] = {0x97, blob16};
inline constexpr uint32_t k98[] = {0x98, u8, u8};
// Sent in word form: {0x99, count, pointer to the bytes}.
inline constexpr uint32_t k99[] = {0x99, u8Count(112), array};
inline constexpr uint32_t k9A[] = {0x9A, u16};
inline constexpr uint32_t k9B[] = {0x9B, u8};
inline constexpr uint32_t k9C[] = {0x9C, u8};
inline constexpr uint32_t k9D[] = {0x9D, u32, u16, u8};

// Server to client.
inline constexpr uint32_t k173[] = {0x173, u8};
inline constexpr uint32_t k174[] = {0x174};
inline constexpr uint32_t k175[] = {0x175};
inline constexpr uint32_t k176[] = {0x176, u32, u8,  u32, u32, u32, u32, u32, u32, u8, u8, u8, u8,
                                    u8,    u16, u16, u16, u16, u16, u32, u8,  u8,  u32, u8};
inline constexpr uint32_t k177[] = {0x177, u32};
inline constexpr uint32_t k178[] = {0x178, u32};
inline constexpr uint32_t k179[] = {0x179, u32, u8,  u32, u32, u32, u32, u32, u32, u8, u8, u8, u8,
                                    u8,    u16, u16, u16, u16, u16, u32, u8,  u8,  u32, u8};
inline constexpr uint32_t k17A[] = {0x17A, u32, u16, u8, wstr(64)};
inline constexpr uint32_t k17B[] = {0x17B, u32, u16};
inline constexpr uint32_t k17C[] = {0x17C, u32, u16, u8, wstr(64)};
inline constexpr uint32_t k17D[] = {0x17D, u16, wstr(64), wstr(6), u16, u8, u8, u8, u8, u16, u16,
                                    u8,    u8,  u8,       u8,      u16, u16, u32, u32, u32, u8};
inline constexpr uint32_t k17E[] = {0x17E, u32, u16, u8};
// Colour flag of the server text shown on screen.
inline constexpr uint32_t k17F[] = {0x17F, u8};
inline constexpr uint32_t k180[] = {0x180};
inline constexpr uint32_t k181[] = {0x181, u8, u8, u8, u8};
inline constexpr uint32_t k182[] = {0x182, wstr(20)};
inline constexpr uint32_t k184[] = {0x184};
// Elapsed ms.
inline constexpr uint32_t k185[] = {0x185, u32};
// Clock text, flags, elapsed ms, duration ms.
inline constexpr uint32_t k186[] = {0x186, wstr(122), u8, u32, u32};
inline constexpr uint32_t k187[] = {0x187, u32};
inline constexpr uint32_t k188[] = {0x188, wstr(122), u8};
inline constexpr uint32_t k189[] = {0x189, wstr(128), u32};
inline constexpr uint32_t k18A[] = {0x18A, wstr(128), wstr(256)};
inline constexpr uint32_t k18B[] = {0x18B, wstr(128), u32};
inline constexpr uint32_t k18C[] = {0x18C, u32};
inline constexpr uint32_t k18D[] = {0x18D, blob16, wstr(20), u16, u8Count(1024), array};
inline constexpr uint32_t k18E[] = {0x18E};
inline constexpr uint32_t k18F[] = {0x18F};
inline constexpr uint32_t k190[] = {0x190, u32};
inline constexpr uint32_t k191[] = {0x191, u8};
inline constexpr uint32_t k192[] = {0x192, u16};
inline constexpr uint32_t k193[] = {0x193};
inline constexpr uint32_t k194[] = {0x194, u16, u16, u32};
// Event code, agent id.
inline constexpr uint32_t k195[] = {0x195, u8, u32};
inline constexpr uint32_t k196[] = {0x196, u16};
inline constexpr uint32_t k197[] = {0x197, u16, u8, u8, u8, u32, wstr(64), repeat(8), wstr(20)};
inline constexpr uint32_t k198[] = {0x198, u16, u8};
inline constexpr uint32_t k199[] = {0x199, u8};
// File id, position, plane, facing, load flags, server time.
inline constexpr uint32_t k19A[] = {0x19A, u32, pos, u16, u8, u8, blob8};
inline constexpr uint32_t k19B[] = {0x19B, u8Count(1024), array};
inline constexpr uint32_t k19C[] = {0x19C, u8, u16, u32};
inline constexpr uint32_t k19D[] = {0x19D, u8};
// Player number, map id, map kind, district number, district language,
// entry flag.
inline constexpr uint32_t k19E[] = {0x19E, word5, u16, u8, u32, u8, u8};
inline constexpr uint32_t k19F[] = {0x19F, u32};
inline constexpr uint32_t k1A0[] = {0x1A0, u16};
inline constexpr uint32_t k1A1[] = {0x1A1, wstr(122)};
inline constexpr uint32_t k1A2[] = {0x1A2, u32, u16, u16, u8, u8, u8, repeat(2),
                                    u8,    u8,  u8,  u8,  u8, u8, u8, u16,       u8, wstr(48)};
inline constexpr uint32_t k1A3[] = {0x1A3};
inline constexpr uint32_t k1A4[] = {0x1A4, repeat(16), u16, u32};
// Bar index, texts A and B, style (a signed byte), rate and value (f32 in
// u32 fields), display words 1 and 2.
inline constexpr uint32_t k1A5[] = {0x1A5, u8, wstr(122), wstr(122), u8, u32, u32, u32, u32};
inline constexpr uint32_t k1A6[] = {0x1A6, u8};
inline constexpr uint32_t k1A7[] = {0x1A7, u8, u8, u32, u32, u32, u32};
inline constexpr uint32_t k1A8[] = {0x1A8, u8, wstr(122), wstr(122)};
// As 0x19E, then the map file, position, plane, facing, load flags,
// character name and server time.
inline constexpr uint32_t k1A9[] = {0x1A9, word5, u16, u8, u32, u8, u8, u32, pos, u16, u8, u8, wstr(20), blob8};
// Address block, server key, territory (a signed byte), map id, town
// flag, value A.
inline constexpr uint32_t k1AA[] = {0x1AA, blob24, u32, u8, u16, u8, u32};
// Score index, flags, duration ms, text A, value, text B, three extras.
inline constexpr uint32_t k1AB[] = {0x1AB, u8, u8, u32, wstr(122), u32, wstr(122), u32, u8, u8};
inline constexpr uint32_t k1AC[] = {0x1AC, u8};
inline constexpr uint32_t k1AD[] = {0x1AD, u8, u32};
inline constexpr uint32_t k1AE[] = {0x1AE, u8, u32};
inline constexpr uint32_t k1AF[] = {0x1AF, u8};
inline constexpr uint32_t k1B0[] = {0x1B0, u32};
// Party index, value A, value B, name.
inline constexpr uint32_t k1B1[] = {0x1B1, u16, u32, u32, wstr(20)};
// Party index, agent id, flags, team number, colour value, name.
inline constexpr uint32_t k1B2[] = {0x1B2, u16, u32, u8, u8, u8, wstr(20)};
// Party index, seven emblem fields, value A, value B, guild name, tag.
inline constexpr uint32_t k1B3[] = {0x1B3, u16, u8, u8, u8, u8, u8, u16, u8, u32, u32, wstr(32), wstr(6)};
inline constexpr uint32_t k1B4[] = {0x1B4, wstr(122)};
inline constexpr uint32_t k1B5[] = {0x1B5, u32};
inline constexpr uint32_t k1B6[] = {0x1B6, u16, u8, u32};

// Offset of field n (1 is the first) of a format.
template <size_t N>
constexpr uint32_t Field(const uint32_t (&format)[N], uint32_t n) {
    return GameMsgFieldOffset(format, n);
}

}  // namespace MissionMsg
