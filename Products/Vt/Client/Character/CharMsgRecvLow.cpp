/*
 * Holds CFields::Word, which maps a field number onto its index in the message format, and the
 * receive functions of messages 0x31 to 0x97, gathered into kRecvLow. Simple messages come from
 * the RECV macro, one ChCli call each. The hand-written ones first repack their fields. They trim
 * a list to whole triples, build trade items, split packed 16-bit halves, or collect five lists
 * into parallel arrays. Others copy a list, floats or a 64-bit value out of the record. ROW pairs
 * each format, its length and its function.
 */
#include "ChCli.h"
#include "ChCliSkillBar.h"
#include "CharMsgLocal.h"
#include "EdError.h"
#include "Array.h"
#include <iterator>

using namespace CharMsgRecv;

// The receive functions of the character messages 0x31 to 0x97: each reads
// its record, reshapes what its routine wants in another form and calls the
// character client's routine. The routine logs and refuses what it cannot
// take; the message itself was whole, so the connection goes on (1).

uint32_t CharMsgRecv::CFields::Word(uint32_t field) const {
    // Fields are numbered from 1, and word 0 of the format is never counted. Format words whose
    // low four bits are 6 take no number. For format words id, a, x, c, where x's low bits are 6,
    // field 1 gives word 1 and field 2 gives word 3.
    uint32_t n = 0;
    for (uint32_t w = 1; w < m_words; ++w) {
        if ((m_format[w] & 15) == 6)
            continue;
        if (++n == field)
            return w;
    }
    // A field number past the last counted word trips the assert and yields m_words, one past the
    // format's end.
    ASSERT(!"a field beyond the format");
    return m_words;
}

namespace {

// The three lists of 0x3B share one array: n = count / 3 words each, the
// words past 3n ignored.
uint32_t R3B(const void* r, void*) {
    // Example: a count of 10 gives n = 3, so 9 words go to the routine and the tenth is dropped. A
    // count under 3 passes 0 words.
    const CFields f(k3B, r);
    const uint32_t n = f.N(2) / 3;
    ChCliRecvAttribAll(f.U(1), 3 * n, f.A(2));
    return 1;
}

// The record's group of 0x78 as the routine's 120-byte item.
uint32_t R78(const void* r, void*) {
    const CFields f(k78, r);
    // The item count is field 2's value. The repeated groups start at field 3 and are read through
    // At rather than A.
    const uint32_t count = f.U(2);
    ASSERT(count <= 32);  // the connection holds the repeat to its limit
    // Each group is five 32-bit words, 20 bytes, and the group pointer steps by that much per
    // item.
    constexpr uint32_t kGroupBytes = 5 * 4;
    const uint8_t* group = static_cast<const uint8_t*>(f.At(3));
    // items gets room for 32 and is grown to count, which the assert keeps within that room.
    Array<ChCliTradeItem> items{32};
    items.Grow(count);
    for (uint32_t i = 0; i < count; ++i, group += kGroupBytes) {
        uint32_t g[5];
        // memcpy reads the group without assuming anything about the record's alignment.
        memcpy(g, group, sizeof g);
        ChCliTradeItem& item = items.data[i];
        // Zeroing first leaves every word not set below at 0.
        memset(&item, 0, sizeof item);
        item.words[0] = g[0];
        item.words[2] = 20;
        item.words[3] = g[1];
        item.words[5] = g[2];
        item.words[6] = g[3];
        // Any nonzero fifth word becomes 2, and zero stays 0.
        item.words[8] = g[4] ? 2 : 0;
    }
    ChCliRecvTradeItems(f.U(1), count, items.data);
    // The array is freed straight after the call, so the pointer handed to the routine lasts only
    // for that call.
    items.Free();
    return 1;
}

// Each element: its signed low and high halves, each widened.
uint32_t R92(const void* r, void*) {
    const CFields f(k92, r);
    const uint32_t count = f.N(3);
    ASSERT(count <= 16);  // the format's own limit
    // Each element yields two entries. For v = 0xFFFE0003 the pair is 3, then -2, because the
    // int16_t casts sign-extend each half. That is why the array holds 2 × 16 entries for the
    // 16-element limit.
    int32_t points[2 * 16];
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t v;
        memcpy(&v, f.A(3) + i, sizeof v);
        points[2 * i] = int16_t(v & 0xFFFF);
        points[2 * i + 1] = int16_t(v >> 16);
    }
    ChCliRecvCompassPath(f.U(1), f.U(2), count, points);
    return 1;
}

uint32_t R93(const void* r, void*) {
    const CFields f(k93, r);
    const uint32_t v = f.U(1);
    // The single field packs two signed 16-bit halves, low half first, split the same way as in
    // 0x92.
    ChCliRecvCompassPing(int16_t(v & 0xFFFF), int16_t(v >> 16), f.U(2));
    return 1;
}

uint32_t R95(const void* r, void*) {
    const CFields f(k95, r);
    // The five lists go over as two parallel arrays: counts[i] and words[i] belong to field i + 1.
    const uint32_t counts[kChCliMapBitSets] = {f.N(1), f.N(2), f.N(3), f.N(4), f.N(5)};
    const uint32_t* const words[kChCliMapBitSets] = {f.A(1), f.A(2), f.A(3), f.A(4), f.A(5)};
    ChCliRecvMapBits(counts, words);
    return 1;
}

// 0x57's list is copied out of the record before the call.
uint32_t R57(const void* r, void*) {
    const CFields f(k57, r);
    // The eight slots of ids hold the format's limit, which the assert checks. Only count of them
    // are set.
    const uint32_t count = f.N(2);
    ASSERT(count <= 8);  // the format's own limit
    uint32_t ids[8];
    memcpy(ids, f.A(2), count * sizeof(uint32_t));
    ChCliRecvNpcComposites(f.U(1), count, ids);
    return 1;
}

// 0x73 and 0x74 reach one store operation; the fields go in message order,
// 0x73's missing ones as 0.
uint32_t R73(const void* r, void*) {
    const CFields f(k73, r);
    // Fields 3 to 5 go over as one three-word array.
    const uint32_t three[3] = {f.U(3), f.U(4), f.U(5)};
    ChCliRecvHeroData(f.U(1), f.U(2), three, f.U(6), f.U(7), f.U(8), 0);
    return 1;
}

uint32_t R74(const void* r, void*) {
    const CFields f(k74, r);
    const uint32_t three[3] = {f.U(3), f.U(4), f.U(5)};
    // 0x74 adds field 9, the group starting at field 10 and the string at field 20, none of which
    // 0x73 has.
    ChCliRecvHeroDataFull(f.U(1), f.U(2), three, f.U(6), f.U(7), f.U(8), f.U(9), f.W(10), f.S(20));
    return 1;
}

uint32_t R87(const void* r, void*) {
    const CFields f(k87, r);
    ChCliRecvMannequin(f.U(1), f.U(2), f.U(3), f.W(4), f.W(9), f.W(14));
    return 1;
}

uint32_t R89(const void* r, void*) {
    const CFields f(k89, r);
    float xyz[3];
    // Field 2 holds three floats and field 3 a 64-bit value. Both are copied out with memcpy, so
    // the record's alignment does not matter.
    memcpy(xyz, f.At(2), sizeof xyz);
    uint64_t value;
    memcpy(&value, f.At(3), sizeof value);
    ChCliRecvMannequinPlace(f.U(1), xyz[0], xyz[1], xyz[2], value);
    return 1;
}

// Same as the 0x98–0xFE macro but without the (void)f line, since each message generated here
// reads at least one field.
#define RECV(id, call)                    \
    uint32_t R##id(const void* r, void*) { \
        const CFields f(k##id, r);        \
        call;                             \
        return 1;                         \
    }

// 0x5D and 0x80 pass field 1 as a raw pointer to 16-bit text rather than through S.
RECV(31, ChCliRecvAccountCreate(f.S(1), f.W(2)))
RECV(32, ChCliRecvAccountRename(f.S(1)))
RECV(33, ChCliRecvAccountValues(f.W(1)))
RECV(34, ChCliRecvAccountNotice(f.S(1)))
RECV(35, ChCliRecvPartyPlayerAgent(f.U(1), f.U(2)))
RECV(36, ChCliRecvAgentTiming(f.U(1), f.U(2), f.U(3)))
RECV(37, ChCliRecvAttribChangeDone(f.U(1), f.U(2)))
RECV(38, ChCliRecvAttribCreate(f.U(1), f.U(2), f.U(3)))
RECV(39, ChCliRecvAttribPoints(f.U(1), f.U(2)))
RECV(3A, ChCliRecvAttribPointsTotal(f.U(1), f.U(2)))
RECV(3C, ChCliRecvAttribOne(f.U(1), f.U(2), f.U(3), f.U(4)))
RECV(3D, ChCliRecvAlert(f.S(1), f.S(2), f.U(3), f.U(4)))
RECV(3E, ChCliRecvAgentForget(f.U(1)))
RECV(3F, ChCliRecvBuffSourceAdd(f.U(1), f.U(2), f.U(3), f.U(4), f.U(5)))
RECV(40, ChCliRecvBuffSourceRemove(f.U(1), f.U(2)))
RECV(41, ChCliRecvBuffTargetAdd(f.U(1), f.U(2), f.U(3), f.U(4), f.U(5)))
RECV(42, ChCliRecvBuffTargetAdd2(f.U(1), f.U(2), f.U(3), f.U(4), f.U(5)))
RECV(43, ChCliRecvBuffTargetExtend(f.U(1), f.U(2), f.U(3), f.U(4)))
RECV(44, ChCliRecvBuffTargetRemove(f.U(1), f.U(2)))
RECV(45, ChCliRecvNotice70(f.U(1), f.U(2)))
RECV(46, ChCliRecvNotice72(f.U(1), f.U(2), f.U(3)))
RECV(47, ChCliRecvNotice73(f.U(1), f.U(2), f.X(3), f.Y(3), f.Plane(3)))
RECV(48, ChCliRecvAgentTeamColor(f.U(1), f.U(2)))
RECV(49, ChCliRecvQuestAdd(f.U(1), f.X(2), f.Y(2), f.Plane(2), f.U(4), f.U(5), f.S(6), f.S(7), f.S(8), f.U(9)))
RECV(4A, ChCliRecvQuestDone(f.U(1)))
RECV(4B, ChCliRecvQuestBits(f.N(1), f.A(1)))
RECV(4C, ChCliRecvQuestDetails(f.U(1), f.S(2), f.S(3)))
RECV(4D, ChCliRecvQuestMarker(f.U(1), f.X(2), f.Y(2), f.Plane(2), f.U(4)))
RECV(4E, ChCliRecvQuestReward(f.U(1), f.U(2), f.U(3)))
RECV(50, ChCliRecvQuestInfo(f.U(1), f.U(2), f.S(3), f.S(4), f.S(5), f.U(6)))
RECV(51, ChCliRecvQuestMove(f.U(1), f.X(2), f.Y(2), f.Plane(2), f.U(4)))
RECV(52, ChCliRecvQuestRemove(f.U(1)))
RECV(53, ChCliRecvQuestActivate(f.U(1), f.X(2), f.Y(2), f.Plane(2), f.U(4)))
RECV(54, ChCliRecvQuestDetails2(f.U(1), f.S(2)))
RECV(56, ChCliRecvNpc(f.U(1), f.W(2), f.U(7), f.U(8), f.S(9)))
RECV(58, ChCliRecvPlayerName(f.U(1), f.S(2)))
RECV(59, ChCliRecvPlayer(f.U(1), f.U(2), f.U(3), f.U(4), f.U(5), f.U(6), f.S(7)))
RECV(5A, ChCliRecvPlayerLeave(f.U(1)))
RECV(5B, ChCliRecvDisplayFlags(f.U(1)))
RECV(5C, ChCliRecvControlledEffect(f.U(1), f.U(2), f.U(3)))
RECV(5D, ChCliRecvChatFragment(static_cast<const uint16_t*>(f.At(1))))
RECV(5E, ChCliRecvChatLine(f.U(1), f.U(2)))
RECV(5F, ChCliRecvAgentLine(f.U(1), f.U(2), f.S(3)))
RECV(60, ChCliRecvNamedLine(f.U(1), f.S(2), f.S(3)))
RECV(61, ChCliRecvPlayerLine(f.U(1), f.U(2)))
RECV(62, ChCliRecvCompanionMode(f.U(1), f.U(2)))
RECV(63, ChCliRecvCompanionTarget(f.U(1), f.U(2)))
RECV(64, ChCliRecvSkill64(f.U(1), f.U(2), f.U(3)))
RECV(65, ChCliRecvSkill65(f.U(1), f.U(2)))
RECV(66, ChCliRecvHeroMoveToPoint(f.U(1), f.X(2), f.Y(2), f.Plane(2)))
RECV(67, ChCliRecvMapFocus(f.X(1), f.Y(1), f.Plane(1)))
RECV(68, ChCliRecvSkill68(f.U(1), f.U(2), f.U(3)))
RECV(69, ChCliRecvSkill69(f.U(1)))
RECV(6A, ChCliRecvFileRequest(f.U(1)))
RECV(6B, ChCliRecvNotice34(f.U(1), f.U(2)))
RECV(6C, ChCliRecvNotice151(f.U(1), f.U(2), f.U(3)))
RECV(6D, ChCliRecvAgentWeapons(f.U(1), f.U(2), f.U(3)))
RECV(6E, ChCliRecvAgentEquipment(f.U(1), f.W(2)))
RECV(6F, ChCliRecvAgentSlot(f.U(1), f.U(2), f.U(3)))
RECV(70, ChCliRecvPartyValue(f.U(1)))
RECV(71, ChCliRecvMinionAvailable(f.U(1)))
RECV(72, ChCliRecvHeroActivate(f.U(1), f.U(2), f.U(3), f.U(4)))
RECV(75, ChCliRecvHeroDeactivate(f.U(1)))
RECV(76, ChCliRecvHeroDisable(f.U(1)))
RECV(77, ChCliRecvHeroEnable(f.U(1)))
RECV(79, ChCliRecvHeroValue(f.U(1), f.U(2)))
RECV(7A, ChCliRecvNoticeDF(f.U(1), f.S(2), f.U(3), f.U(4), f.U(5)))
RECV(7B, ChCliRecvNoticeE0(f.U(1)))
RECV(7C, ChCliRecvValue7C(f.U(1)))
RECV(7D, ChCliRecvValue7D(f.U(1)))
RECV(7E, ChCliRecvNpcNotice(f.U(1), f.S(2), f.U(3), f.U(4)))
RECV(80, ChCliRecvDialogueFragment(static_cast<const uint16_t*>(f.At(1))))
RECV(81, ChCliRecvDialogueLine(f.U(1)))
RECV(82, ChCliRecvSkillBitNotice(f.U(1), f.U(2)))
RECV(83, ChCliRecvAgentNotice(f.U(1), f.U(2), f.U(3)))
RECV(84, ChCliRecvEntryValues(f.N(1), f.A(1)))
RECV(85, ChCliRecvOfferList(f.U(1)))
RECV(86, ChCliRecvPriceList(f.U(1)))
RECV(88, ChCliRecvMannequinRelease(f.U(1)))
RECV(8A, ChCliRecvExploreData(f.N(1), f.A(1)))
RECV(8B, ChCliRecvExploreBegin(f.U(1), f.U(2), f.U(3)))
RECV(8C, ChCliRecvExplored(f.U(1), f.U(2)))
RECV(8D, ChCliRecvMarker(f.U(1), f.X(2), f.Y(2), f.Plane(2), f.U(4), f.U(5), f.U(6), f.S(7)))
RECV(8F, ChCliRecvMarkerRemove(f.U(1)))
RECV(90, ChCliRecvMarkerState(f.U(1), f.U(2)))
RECV(91, ChCliRecvMarkerValue(f.U(1), f.U(2)))
RECV(94, ChCliRecvTaggedValue(f.U(1), f.U(2)))
RECV(96, ChCliRecvMapBit(f.U(1), f.U(2)))
RECV(97, ChCliRecvLocationTag(f.W(1)))

#undef RECV

}  // namespace

// Each row pairs a message's format array, its length in words and its receive function.
#define ROW(id) {k##id, uint32_t(std::size(k##id)), R##id}
// Rows run in ascending id order. 0x4F, 0x55, 0x7F and 0x8E have no receive function and no row,
// which leaves 99 rows.
constinit const MsgRecvRow CharMsgRecv::kRecvLow[kRecvLowCount] = {
    ROW(31), ROW(32), ROW(33), ROW(34), ROW(35), ROW(36), ROW(37), ROW(38), ROW(39), ROW(3A), ROW(3B), ROW(3C),
    ROW(3D), ROW(3E), ROW(3F), ROW(40), ROW(41), ROW(42), ROW(43), ROW(44), ROW(45), ROW(46), ROW(47), ROW(48),
    ROW(49), ROW(4A), ROW(4B), ROW(4C), ROW(4D), ROW(4E), ROW(50), ROW(51), ROW(52), ROW(53), ROW(54), ROW(56),
    ROW(57), ROW(58), ROW(59), ROW(5A), ROW(5B), ROW(5C), ROW(5D), ROW(5E), ROW(5F), ROW(60), ROW(61), ROW(62),
    ROW(63), ROW(64), ROW(65), ROW(66), ROW(67), ROW(68), ROW(69), ROW(6A), ROW(6B), ROW(6C), ROW(6D), ROW(6E),
    ROW(6F), ROW(70), ROW(71), ROW(72), ROW(73), ROW(74), ROW(75), ROW(76), ROW(77), ROW(78), ROW(79), ROW(7A),
    ROW(7B), ROW(7C), ROW(7D), ROW(7E), ROW(80), ROW(81), ROW(82), ROW(83), ROW(84), ROW(85), ROW(86), ROW(87),
    ROW(88), ROW(89), ROW(8A), ROW(8B), ROW(8C), ROW(8D), ROW(8F), ROW(90), ROW(91), ROW(92), ROW(93), ROW(94),
    ROW(95), ROW(96), ROW(97),
};
#undef ROW
