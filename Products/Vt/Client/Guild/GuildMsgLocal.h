#pragma once
#include "GameMsg.h"
#include <cstdint>

// The guild area's formats, shared by the unit's tables, its send functions
// and the guild client's receive routines, which read their fields at the
// offsets these give. Guilds travel as a 16-bit index (valid in one map)
// or as a 16-byte identity (valid everywhere).
namespace GuildMsg {
using namespace GameMsgField;

// Client to server: every request starts with the caller's transaction id.
inline constexpr uint32_t kCBA[] = {0xBA, u32, wstr(20)};
inline constexpr uint32_t kCBB[] = {0xBB, u32, wstr(20)};
inline constexpr uint32_t kCBC[] = {0xBC, u32, wstr(32), u8};
inline constexpr uint32_t kCBD[] = {0xBD, u32, blob16, u8};
inline constexpr uint32_t kCBE[] = {0xBE, u32, blob16, u8};
inline constexpr uint32_t kCBF[] = {0xBF, u32, wstr(20)};
inline constexpr uint32_t kCC0[] = {0xC0, u32, u16};
inline constexpr uint32_t kCC1[] = {0xC1, u32, wstr(20)};
inline constexpr uint32_t kCC2[] = {0xC2, u32};
inline constexpr uint32_t kCC3[] = {0xC3, u32};
inline constexpr uint32_t kCC4[] = {0xC4, u32, wstr(20)};
inline constexpr uint32_t kCC5[] = {0xC5, u32, wstr(256)};
inline constexpr uint32_t kCC6[] = {0xC6, u32, u8, wstr(32)};

// Server to client. A cape design is five bytes, a 16-bit value and a byte.
inline constexpr uint32_t kS119[] = {0x119, u16, blob16, u8, u32};
inline constexpr uint32_t kS11A[] = {0x11A, blob16};
inline constexpr uint32_t kS11B[] = {0x11B, u16, blob16, u8};
inline constexpr uint32_t kS11C[] = {0x11C};
inline constexpr uint32_t kS11D[] = {0x11D, u16, u8, u8, u32, wstr(32), wstr(6), u8, u8, u8, u8, u8, u16, u8};
inline constexpr uint32_t kS11E[] = {0x11E, u32, u8};
inline constexpr uint32_t kS11F[] = {0x11F};
inline constexpr uint32_t kS120[] = {0x120, u8};
inline constexpr uint32_t kS121[] = {0x121, u16, u32};
inline constexpr uint32_t kS122[] = {0x122, u32, wstr(64)};
inline constexpr uint32_t kS123[] = {0x123, u16, blob16, wstr(32), wstr(6), u8, u8, u8, u8, u8, u8, u16, u8,
                                     u8,    u32, u8};
inline constexpr uint32_t kS124[] = {0x124, u16, blob16, wstr(32), wstr(6), u8,  u8,  u8,  u8, u8,
                                     u8,    u8,  u16,    u8,       u8,      u32, u32, u32, u32, u8};
inline constexpr uint32_t kS125[] = {0x125, u16, u8, u32};
inline constexpr uint32_t kS126[] = {0x126, blob16, wstr(32), wstr(6), wstr(20), u32, u32, u8};
inline constexpr uint32_t kS127[] = {0x127, blob16, u8};
inline constexpr uint32_t kS128[] = {0x128, u16, u32};
inline constexpr uint32_t kS129[] = {0x129, u16, u8};
inline constexpr uint32_t kS12A[] = {0x12A, wstr(20), wstr(20), wstr(20), wstr(64), u32, u32, u32, u32, u8};
inline constexpr uint32_t kS12B[] = {0x12B, wstr(20)};
inline constexpr uint32_t kS12C[] = {0x12C, wstr(20)};
inline constexpr uint32_t kS12D[] = {0x12D, wstr(20)};
inline constexpr uint32_t kS12E[] = {0x12E, u32, wstr(64)};
inline constexpr uint32_t kS12F[] = {0x12F, u32, u32};
inline constexpr uint32_t kS130[] = {0x130, u8};
inline constexpr uint32_t kS131[] = {0x131, u16};
inline constexpr uint32_t kS132[] = {0x132, wstr(256), wstr(20)};
inline constexpr uint32_t kS133[] = {0x133, u16, u32};
inline constexpr uint32_t kS134[] = {0x134};
inline constexpr uint32_t kS135[] = {0x135, u32, u8};
inline constexpr uint32_t kS136[] = {0x136, u32};
inline constexpr uint32_t kS137[] = {0x137};

// Field n (1 is the first) of a received record: its 32-bit word, or where
// its text or bytes lie.
template <size_t N>
uint32_t Word(const void* record, const uint32_t (&format)[N], uint32_t n) {
    return GameMsgReadU32(record, GameMsgFieldOffset(format, n));
}
template <size_t N>
const uint8_t* At(const void* record, const uint32_t (&format)[N], uint32_t n) {
    return static_cast<const uint8_t*>(record) + GameMsgFieldOffset(format, n);
}

}  // namespace GuildMsg
