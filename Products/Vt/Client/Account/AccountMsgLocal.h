#pragma once
#include "GameMsg.h"
#include <cstdint>

// The account area's formats, shared by the unit's table and its routines,
// which read their fields at the offsets these give.
namespace AccountMsg {
using namespace GameMsgField;
inline constexpr uint32_t kS10[] = {0x10, u16, u16, u16};
inline constexpr uint32_t kS11[] = {0x11, u8};
inline constexpr uint32_t kS12[] = {0x12, u16};
inline constexpr uint32_t kS13[] = {0x13, u16};
inline constexpr uint32_t kS17[] = {0x17, wstr(122)};
inline constexpr uint32_t kS18[] = {0x18, u8, u8, u32, u32, u8};
inline constexpr uint32_t kS19[] = {0x19, u32Count(8), array};
inline constexpr uint32_t kS1A[] = {0x1A, u16, u8, repeat(64), u32};
inline constexpr uint32_t kS1B[] = {0x1B, u16, repeat(64), u32};
inline constexpr uint32_t kS1C[] = {0x1C};
inline constexpr uint32_t kS1D[] = {0x1D, u16, u8};
inline constexpr uint32_t kS1E[] = {0x1E, u32Count(128), array};
}  // namespace AccountMsg
