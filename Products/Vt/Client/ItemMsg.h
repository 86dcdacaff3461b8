#pragma once
#include "GameMsg.h"
#include <cstdint>

// The item area of the game protocol. The item client's static initialiser
// calls this to register property slot 16's create and destroy functions,
// which make and release its context.
void ItemMsgRegisterFactory();

// The formats of the server's item messages that the item client reads,
// as the game connection unpacks them: each field is one word of the
// record, a wide text its characters in place, a repeated group its count
// word and then its copies.
namespace ItemMsgFormat {
using namespace GameMsgField;
// Items.
constexpr uint32_t kRecv13C[] = {0x13C, u32, u32};
constexpr uint32_t kRecv13D[] = {0x13D, u32, wstr(32)};
constexpr uint32_t kRecv13E[] = {0x13E, u32, u32};
constexpr uint32_t kRecv159[] = {0x159, u32, u32};
constexpr uint32_t kRecv15A[] = {0x15A, u32};
constexpr uint32_t kRecv15E[] = {0x15E, u32, u8};
constexpr uint32_t kRecv162[] = {0x162, u32, u32, u8, u8, u16, u16, u8, u32, u32};
constexpr uint32_t kRecv163[] = {0x163, u32, u32, u8, u8, u16, u16, u8, u32, u32};
constexpr uint32_t kRecv164[] = {0x164, u32, u32, u32, wstr(64), repeat(64), u32};
constexpr uint32_t kRecv165[] = {0x165, u32, u32, u8, u8, u16, u16, u8, u32, u32, u32, u32, wstr(64), repeat(64), u32};
constexpr uint32_t kRecv166[] = {0x166, u32, u32, u8, u8, u16, u16, u8, u32, u32, u32, u32, wstr(64), repeat(64), u32};
// Bags and inventories.
constexpr uint32_t kRecv141[] = {0x141, u16, u32, u16, u8};
constexpr uint32_t kRecv142[] = {0x142, u16, u8, u8, u16, u8, u32};
constexpr uint32_t kRecv143[] = {0x143, u16, u32};
constexpr uint32_t kRecv144[] = {0x144, u16, u32};
constexpr uint32_t kRecv145[] = {0x145, u16};
constexpr uint32_t kRecv146[] = {0x146, u16, u16};
constexpr uint32_t kRecv147[] = {0x147, u16, u8};
constexpr uint32_t kRecv148[] = {0x148, u16};
constexpr uint32_t kRecv149[] = {0x149, u16, u8, u16, u8, u32};
constexpr uint32_t kRecv14A[] = {0x14A, u16, u8, u32, u32};
constexpr uint32_t kRecv14B[] = {0x14B, u16, u8};
constexpr uint32_t kRecv14C[] = {0x14C, u16, u16, u8};
constexpr uint32_t kRecv14E[] = {0x14E, u16, u32, u16, u8};
constexpr uint32_t kRecv14F[] = {0x14F, u16, u8, u8};
constexpr uint32_t kRecv150[] = {0x150, u16, u32};
constexpr uint32_t kRecv151[] = {0x151, u16, u16};
constexpr uint32_t kRecv152[] = {0x152, u16, u32};
constexpr uint32_t kRecv153[] = {0x153, u16, u32};
constexpr uint32_t kRecv154[] = {0x154, u16, u32};
constexpr uint32_t kRecv155[] = {0x155, u16, u32, u32};
constexpr uint32_t kRecv157[] = {0x157, u16, u32, u16, u8};
constexpr uint32_t kRecv160[] = {0x160, u16, repeat(7), u8, u16, u8, u16, u16, u16, u16};
}  // namespace ItemMsgFormat

namespace ItemMsgFormat {
constexpr uint32_t kSend8B[] = {0x8B, GameMsgField::u16};
}  // namespace ItemMsgFormat

// Asks for the equipment record of an inventory.
void ItCliSend8B(uint32_t inventory);
