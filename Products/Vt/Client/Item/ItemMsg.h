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
// Timers, removal, market lists and the text table.
constexpr uint32_t kRecv138[] = {0x138, u32, u16, u32};  // item, value, seconds (a float)
constexpr uint32_t kRecv15D[] = {0x15D, u32, u16};
constexpr uint32_t kRecv161[] = {0x161, u32, u32};
constexpr uint32_t kRecv15B[] = {0x15B, u32, u32, u32, u32};  // item, value A, value B, age in seconds
constexpr uint32_t kRecv15C[] = {0x15C, u8, u8};
constexpr uint32_t kRecv13B[] = {0x13B, u32, u8, wstr(8), wstr(8), wstr(8), wstr(8)};
constexpr uint32_t kRecv16C[] = {0x16C, u16, u16};
// Messages passed on to the windows as UI events.
constexpr uint32_t kRecv139[] = {0x139, u32};
constexpr uint32_t kRecv13A[] = {0x13A, u32, u32};
constexpr uint32_t kRecv13F[] = {0x13F, u8, u32};
constexpr uint32_t kRecv140[] = {0x140, u32, u16, u8};  // accepted and ignored
constexpr uint32_t kRecv158[] = {0x158, u32, u8, u8};
constexpr uint32_t kRecv15F[] = {0x15F, u32, u32};
constexpr uint32_t kRecv167[] = {0x167, u16, u32, u32Count(3), array};
constexpr uint32_t kRecv168[] = {0x168};
constexpr uint32_t kRecv169[] = {0x169};
constexpr uint32_t kRecv16A[] = {0x16A};
constexpr uint32_t kRecv16B[] = {0x16B, u8};
constexpr uint32_t kRecv16D[] = {0x16D, u8, u32};
constexpr uint32_t kRecv16E[] = {0x16E, u16, u32, u32Count(3), array};
constexpr uint32_t kRecv16F[] = {0x16F};
constexpr uint32_t kRecv170[] = {0x170};
constexpr uint32_t kRecv171[] = {0x171, u8};

// The client's item requests.
constexpr uint32_t kSend6B[] = {0x6B, u32};
constexpr uint32_t kSend6C[] = {0x6C, u32, u32, u8};
constexpr uint32_t kSend6D[] = {0x6D, u32, u8, u16, u8};
constexpr uint32_t kSend6E[] = {0x6E, u16};  // no sender in the client
constexpr uint32_t kSend6F[] = {0x6F, u32};
constexpr uint32_t kSend70[] = {0x70, u32, u32Count(4), array};
constexpr uint32_t kSend71[] = {0x71, u32, u8};
constexpr uint32_t kSend72[] = {0x72, u32, u32};
constexpr uint32_t kSend73[] = {0x73, u32, u32};
constexpr uint32_t kSend74[] = {0x74, u32, u32};  // no sender in the client
constexpr uint32_t kSend75[] = {0x75, u32, u32};  // no sender in the client
constexpr uint32_t kSend76[] = {0x76, u32};
constexpr uint32_t kSend77[] = {0x77, u8, repeat(6), u8, u32};  // no sender in the client
constexpr uint32_t kSend78[] = {0x78, u32, u16, u8};
constexpr uint32_t kSend79[] = {0x79, u16};
constexpr uint32_t kSend7A[] = {0x7A, u8, u8};
constexpr uint32_t kSend7B[] = {0x7B, u32, u32, u16, u8};
constexpr uint32_t kSend7D[] = {0x7D, u16, u32, u32};
constexpr uint32_t kSend7E[] = {0x7E};
constexpr uint32_t kSend7F[] = {0x7F};
constexpr uint32_t kSend80[] = {0x80};
constexpr uint32_t kSend81[] = {0x81, u8};
constexpr uint32_t kSend82[] = {0x82, u32, u32};
constexpr uint32_t kSend83[] = {0x83, u32, u16, u8};
constexpr uint32_t kSend84[] = {0x84, u32};
constexpr uint32_t kSend85[] = {0x85, u8, u32};
constexpr uint32_t kSend86[] = {0x86, u16, u32};
constexpr uint32_t kSend87[] = {0x87};
constexpr uint32_t kSend88[] = {0x88};
constexpr uint32_t kSend89[] = {0x89, u8};  // no sender in the client
constexpr uint32_t kSend8A[] = {0x8A, u8, u8};
constexpr uint32_t kSend8B[] = {0x8B, u16};
constexpr uint32_t kSend8C[] = {0x8C, u16, u16, u16Count(4), array, u8, u8, u8};
constexpr uint32_t kSend8D[] = {0x8D, u8, u8, u8};  // no sender in the client
}  // namespace ItemMsgFormat

// The item client's senders, one per request message. Each fills its
// record, the fields stored unchanged in their widths; a message without
// a game connection is dropped with a log line (GameMsgSend).
void ItCliSend6B(uint32_t item);
void ItCliSend6C(uint32_t item, uint32_t other, uint32_t value);
void ItCliSend6D(uint32_t item, uint32_t value, uint32_t bagId, uint32_t value2);
void ItCliSend6F(uint32_t item);
// count at most 4 (asserted).
void ItCliSend70(uint32_t item, uint32_t count, const uint32_t* items);
// Sends value + 1.
void ItCliSend71(uint32_t item, uint32_t value);
void ItCliSend72(uint32_t item, uint32_t other);
void ItCliSend73(uint32_t item, uint32_t value);
void ItCliSend76(uint32_t item);
void ItCliSend78(uint32_t item, uint32_t bagId, uint32_t slot);
void ItCliSend79(uint32_t bagId);
void ItCliSend7A(uint32_t position, uint32_t value);
void ItCliSend7B(uint32_t item, uint32_t quantity, uint32_t bagId, uint32_t slot);
void ItCliSend7D(uint32_t inventory, uint32_t item, uint32_t other);
void ItCliSend7E();
void ItCliSend7F();
void ItCliSend80();
void ItCliSend81(uint32_t value);
void ItCliSend82(uint32_t carried, uint32_t stored);
// Sends value + 1.
void ItCliSend83(uint32_t item, uint32_t bagId, uint32_t value);
void ItCliSend84(uint32_t item);
void ItCliSend85(uint32_t value, uint32_t item);
void ItCliSend86(uint32_t inventory, uint32_t item);
void ItCliSend87();
void ItCliSend88();
void ItCliSend8A(uint32_t a, uint32_t b);
// Asks for the equipment record of an inventory.
void ItCliSend8B(uint32_t inventory);
// count below 4 (asserted); the low 16 bits of each listed value go.
void ItCliSend8C(uint32_t inventory, uint32_t pvpItem, uint32_t count, const uint32_t* values, uint32_t value1,
                 uint32_t value2, uint32_t value3);

