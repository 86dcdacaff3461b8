#pragma once
#include "GameMsg.h"
#include <cstdint>

// The player trade's area of the game protocol: 8 messages the client
// sends and 10 the server sends, ids from 0 upward in both directions. The
// trade client owns every routine and send function; the unit only files
// the rows and the trade client's context factory. Quantities travel as
// bytes.
namespace TradeMsg {
using namespace GameMsgField;

// Client to server.
inline constexpr uint32_t kC00[] = {0x00, u32};      // agent id: the answer to an opened trade
inline constexpr uint32_t kC01[] = {0x01};           // cancel
inline constexpr uint32_t kC02[] = {0x02, u32, u8};  // add item, quantity
inline constexpr uint32_t kC03[] = {0x03, u32};      // submit the offer with its gold
inline constexpr uint32_t kC04[] = {0x04};           // withdraw acceptance
inline constexpr uint32_t kC05[] = {0x05, u32, u8};  // remove item, quantity
inline constexpr uint32_t kC06[] = {0x06};           // withdraw the offer
inline constexpr uint32_t kC07[] = {0x07};           // accept

// Server to client.
inline constexpr uint32_t kS00[] = {0x00, u32};      // agent id: a trade opened towards the player
inline constexpr uint32_t kS01[] = {0x01, u8};       // reply code to the pending request
inline constexpr uint32_t kS02[] = {0x02, u8, u32};  // notice: code, value
inline constexpr uint32_t kS03[] = {0x03, u32};      // partner's gold
inline constexpr uint32_t kS04[] = {0x04, u32, u8};  // partner's item, quantity
inline constexpr uint32_t kS05[] = {0x05, u32};      // agent id: the player's own trade opened
inline constexpr uint32_t kS06[] = {0x06};           // partner's signal
inline constexpr uint32_t kS07[] = {0x07};           // partner's offer cleared, acceptance undone
inline constexpr uint32_t kS08[] = {0x08};           // partner's offer cleared
inline constexpr uint32_t kS09[] = {0x09};           // trade ended
}  // namespace TradeMsg

// Property slot 22's create and destroy functions: the trade client's
// context. Called from the trade client's static initialiser.
void TradeMsgRegisterFactory();

// Each fills its record and sends it on the game connection (dropped with
// a log line when there is none). A quantity keeps its low 8 bits.
void TrdCliSend00(uint32_t agent);
void TrdCliSend01();
void TrdCliSend02(uint32_t item, uint32_t quantity);
void TrdCliSend03(uint32_t gold);
void TrdCliSend04();
void TrdCliSend05(uint32_t item, uint32_t quantity);
void TrdCliSend06();
void TrdCliSend07();
