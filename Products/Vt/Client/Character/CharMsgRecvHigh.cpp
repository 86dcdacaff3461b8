/*
 * Binds each character message from 0x98 to 0xFE to a receive function and gathers them into
 * kRecvHigh. Each function views its record through CFields with that message's format (kC8, k98
 * and so on), reads fields by number, passes them to one ChCli routine and returns 1. The RECV
 * macro generates almost all of these functions from one call expression each. RC8 is written out
 * by hand because its list is first copied into a local array. ROW then pairs each format, its
 * length and its function into the table.
 */
#include "ChCli.h"
#include "ChCliSkillBar.h"
#include "CharMsgLocal.h"
#include "EdError.h"
#include <iterator>

using namespace CharMsgRecv;

// The receive functions of the character messages 0x98 to 0xFE, as those
// of 0x31 to 0x97. Where two messages share a routine and one lacks a
// field, 0 stands in its place.

namespace {

// 0xC8's list is copied out of the record before the call.
uint32_t RC8(const void* r, void*) {
    const CFields f(kC8, r);
    // N(3) is the element count of field 3's list and A(3) its words. The 16 slots of values hold
    // at most the format's limit, which the assert checks.
    const uint32_t count = f.N(3);
    ASSERT(count <= 16);  // the format's own limit
    uint32_t values[16];
    // Only count words are copied, so only the first count entries of values are set when the
    // routine gets them.
    memcpy(values, f.A(3), count * sizeof(uint32_t));
    ChCliRecvDialogArray(f.U(1), f.U(2), count, values);
    return 1;
}

// Defines R<id>, which wraps the record in CFields with format k<id>, evaluates call with f in
// scope and returns 1. The (void)f line keeps handlers that read no field, such as 0xAC, 0xB9,
// 0xBB, 0xD5 and 0xD6, free of unused-variable warnings.
#define RECV(id, call)                    \
    uint32_t R##id(const void* r, void*) { \
        const CFields f(k##id, r);        \
        (void)f;                          \
        call;                             \
        return 1;                         \
    }

// Several messages share one routine: 0x84 and 0xD8 reach ChCliRecvEntryValues, 0xD9 and 0xFA
// reach ChCliRecvCostValues, and 0xE3 and 0xE4 reach ChCliRecvSkillE3. A list field always goes
// over as a pair, its count N first and then its words A. 0xE1 turns its first field into 1 when
// that field is 2, and into 0 for any other value.
RECV(98, ChCliRecvLocations(f.U(1), f.S(2)))
RECV(99, ChCliRecvLocation(f.U(1), f.U(2), f.U(3), f.U(4)))
RECV(9A, ChCliRecvExtraMapBit(f.U(1), f.U(2)))
RECV(9B, ChCliRecvAgentLevel(f.U(1), f.U(2)))
RECV(9C, ChCliRecvAgentName(f.U(1), f.S(2)))
RECV(9D, ChCliRecvMorale(f.U(1), f.U(2)))
RECV(9E, ChCliRecvAgentBar(f.U(1), f.F(2), f.F(3)))
RECV(9F, ChCliRecvSpeech(f.U(1), f.S(2), f.U(3), f.S(4)))
RECV(A0, ChCliAgentValue(f.U(1), f.U(2), 0, f.U(3)))
RECV(A1, ChCliAgentValue(f.U(1), f.U(2), f.U(3), f.U(4)))
RECV(A2, ChCliRecvWorldEffect(f.X(1), f.Y(1), f.Plane(1), f.U(3), f.U(4), f.U(5), f.U(6)))
RECV(A3, ChCliAgentFloat(f.U(1), f.U(2), 0, f.F(3)))
RECV(A4, ChCliAgentFloat(f.U(1), f.U(2), f.U(3), f.F(4)))
RECV(A5, ChCliRecvProjectile(f.U(1), f.X(2), f.Y(2), f.Plane(2), f.U(4), f.U(5), f.U(6), f.U(7)))
RECV(A6, ChCliRecvAgentText(f.U(1), f.S(2)))
RECV(A7, ChCliRecvAgentProfessions(f.U(1), f.U(2), f.U(3)))
RECV(A8, ChCliRecvProjectileHit(f.U(1), f.U(2), f.U(3)))
RECV(A9, ChCliRecvPositionedSound(f.X(1), f.Y(1), f.Plane(1), f.U(3)))
RECV(AA, ChCliRecvAgentSound(f.U(1), f.U(2)))
RECV(AB, ChCliRecvMinionAdd(f.U(1), f.U(2), f.U(3)))
RECV(AC, ChCliRecvMapReset())
RECV(AD, ChCliRecvObserveAgent(f.U(1), f.U(2)))
RECV(AE, ChCliRecvObserveStop(f.U(1), f.U(2)))
RECV(AF, ChCliRecvAgentDisguise(f.U(1), f.U(2)))
RECV(B0, ChCliRecvGuildText(f.S(1)))
RECV(B1, ChCliRecvPlayerGroup(f.U(1), f.U(2)))
RECV(B2, ChCliRecvPlayerLeader(f.U(1), f.U(2)))
RECV(B3, ChCliRecvPetAdd(f.U(1), f.U(2), f.S(3), f.U(4), f.U(5), f.U(6)))
RECV(B4, ChCliRecvPetRemove(f.U(1)))
RECV(B5, ChCliRecvPetRename(f.U(1), f.S(2)))
RECV(B6, ChCliRecvServerPrefs(f.N(1), f.A(1)))
RECV(B7, ChCliRecvProfessionValue(f.U(1), f.U(2)))
RECV(B8, ChCliRecvProfessions(f.U(1), f.U(2), f.U(3), f.U(4)))
RECV(B9, ChCliRecvNotice146())
RECV(BA, ChCliRecvWeaponSet(f.S(1), f.U(2)))
RECV(BB, ChCliRecvWeaponSetsClear())
RECV(BC, ChCliRecvObjectiveAdd(f.U(1), f.U(2), f.S(3)))
RECV(BD, ChCliRecvObjectiveDone(f.U(1)))
RECV(BE, ChCliRecvObjectiveText(f.U(1), f.S(2)))
RECV(BF, ChCliRecvAgentRefresh(f.U(1)))
RECV(C0, ChCliRecvScoreValues(f.N(1), f.A(1)))
RECV(C1, ChCliRecvNotice158(f.U(1), f.U(2), f.U(3), f.S(4), f.S(5)))
RECV(C2, ChCliRecvScores(f.U(1), f.U(2)))
RECV(C3, ChCliRecvScoreHistory(f.U(1), f.U(2)))
RECV(C4, ChCliRecvDialogValue(f.U(1), f.U(2)))
RECV(C5, ChCliRecvDialogSpeaker(f.U(1)))
RECV(C6, ChCliRecvDialogText(f.U(1), f.S(2)))
RECV(C7, ChCliRecvServiceValue(f.U(1), f.U(2)))
RECV(C9, ChCliRecvDialogPair(f.U(1), f.U(2), f.U(3)))
RECV(CA, ChCliRecvDialogByte(f.U(1), f.U(2)))
RECV(CB, ChCliRecvDialogEntries(f.U(1), f.U(2)))
RECV(CC, ChCliRecvDialogPairs(f.U(1)))
RECV(CD, ChCliRecvServiceClose(f.U(1)))
RECV(CE, ChCliRecvDialogOption(f.U(1), f.U(2), f.U(3), f.U(4)))
RECV(CF, ChCliRecvServiceCost(f.U(1), f.U(2)))
RECV(D0, ChCliRecvSkillD0(f.U(1), f.U(2)))
RECV(D1, ChCliRecvSkillD1(f.U(1)))
RECV(D2, ChCliRecvSkillD2(f.U(1), f.U(2), f.U(3), f.U(4)))
RECV(D3, ChCliRecvSkillD3(f.U(1), f.U(2), f.U(3)))
RECV(D4, ChCliRecvSkillListD4(f.N(1), f.A(1)))
RECV(D5, ChCliRecvListsNotice())
RECV(D6, ChCliRecvNotice53())
RECV(D7, ChCliRecvSkillListD7(f.U(1), f.U(2), f.U(3)))
RECV(D8, ChCliRecvEntryValues(f.N(1), f.A(1)))
RECV(D9, ChCliRecvCostValues(f.N(1), f.A(1)))
RECV(DA, ChCliRecvSkillDA(f.U(1), f.U(2), f.U(3), f.U(4)))
// The bar reads as many copies as skills; the handler fills the room past
// the copies the message carries with 0.
RECV(DB, ChCliRecvSkillDB(f.U(1), f.N(2), f.A(2), f.N(3), f.A(3), f.U(4)))
RECV(DC, ChCliRecvSkillListDC(f.N(1), f.A(1)))
RECV(DD, ChCliRecvSkillListDD(f.U(1), f.U(2)))
RECV(DE, ChCliRecvSkillListDE(f.U(1), f.U(2)))
RECV(DF, ChCliRecvSkillListDF(f.U(1)))
RECV(E0, ChCliRecvNotice5E(f.U(1), f.U(2)))
RECV(E1, ChCliRecvListValues(f.U(1) == 2 ? 1 : 0, f.N(2), f.A(2)))
RECV(E2, ChCliRecvUnlockList(f.U(1)))
RECV(E3, ChCliRecvSkillE3(f.U(1), f.U(2), f.U(3)))
RECV(E4, ChCliRecvSkillE3(f.U(1), f.U(2), f.U(3)))
RECV(E5, ChCliRecvSkillE5(f.U(1), f.U(2), f.U(3)))
RECV(E6, ChCliRecvSkillE6(f.U(1), f.U(2), f.U(3), f.U(4)))
RECV(E7, ChCliRecvSkillE7(f.U(1), f.U(2), f.U(3)))
RECV(E8, ChCliRecvSkillE8(f.U(1), f.U(2), f.U(3)))
RECV(E9, ChCliRecvSkillE9(f.U(1), f.U(2), f.U(3), f.U(4), f.U(5)))
RECV(EA, ChCliRecvCharStats(f.W(1)))
RECV(EB, ChCliRecvFaction0(f.U(1)))
RECV(EC, ChCliRecvFaction1(f.U(1)))
RECV(ED, ChCliRecvFaction2(f.U(1)))
RECV(EE, ChCliRecvFaction3(f.U(1)))
RECV(EF, ChCliRecvCharStatAdd(f.U(1), f.I(2)))
RECV(F0, ChCliRecvFeatureFlags(f.U(1), f.U(2)))
RECV(F1, ChCliRecvAgentState(f.U(1), f.U(2)))
RECV(F2, ChCliRecvAgentState2(f.U(1), f.U(2)))
RECV(F3, ChCliRecvValueF3(f.U(1)))
RECV(F4, ChCliRecvNote(f.U(1), f.U(2), f.U(3), f.S(4)))
RECV(F5, ChCliRecvPlayerRank(f.U(1), f.U(2)))
RECV(F6, ChCliRecvTitleValue(f.U(1), f.U(2)))
RECV(F7, ChCliRecvTitle(f.U(1), f.W(2), f.S(10), f.S(11)))
RECV(F8, ChCliRecvTradeValue(f.U(1), f.U(2)))
RECV(F9, ChCliRecvAgentGone(f.U(1)))
RECV(FA, ChCliRecvCostValues(f.N(1), f.A(1)))
RECV(FB, ChCliRecvEffectBits(f.N(1), f.A(1)))
RECV(FC, ChCliRecvEffectBit(f.U(1), f.U(2), f.U(3)))
RECV(FD, ChCliRecvValuePair(f.U(1), f.U(2)))
RECV(FE, ChCliRecvNotice6D(f.S(1), f.U(2)))

#undef RECV

}  // namespace

// Each row pairs a message's format array, its length in words taken from std::size, and its
// receive function.
#define ROW(id) {k##id, uint32_t(std::size(k##id)), R##id}
// Every id from 0x98 to 0xFE has a row, in ascending order, 103 in all. RC8 takes its place
// between C7 and C9 even though RECV does not generate it. kRecvHighCount has to be at least 103
// for this initializer to compile.
constinit const MsgRecvRow CharMsgRecv::kRecvHigh[kRecvHighCount] = {
    ROW(98), ROW(99), ROW(9A), ROW(9B), ROW(9C), ROW(9D), ROW(9E), ROW(9F), ROW(A0), ROW(A1), ROW(A2), ROW(A3),
    ROW(A4), ROW(A5), ROW(A6), ROW(A7), ROW(A8), ROW(A9), ROW(AA), ROW(AB), ROW(AC), ROW(AD), ROW(AE), ROW(AF),
    ROW(B0), ROW(B1), ROW(B2), ROW(B3), ROW(B4), ROW(B5), ROW(B6), ROW(B7), ROW(B8), ROW(B9), ROW(BA), ROW(BB),
    ROW(BC), ROW(BD), ROW(BE), ROW(BF), ROW(C0), ROW(C1), ROW(C2), ROW(C3), ROW(C4), ROW(C5), ROW(C6), ROW(C7),
    ROW(C8), ROW(C9), ROW(CA), ROW(CB), ROW(CC), ROW(CD), ROW(CE), ROW(CF), ROW(D0), ROW(D1), ROW(D2), ROW(D3),
    ROW(D4), ROW(D5), ROW(D6), ROW(D7), ROW(D8), ROW(D9), ROW(DA), ROW(DB), ROW(DC), ROW(DD), ROW(DE), ROW(DF),
    ROW(E0), ROW(E1), ROW(E2), ROW(E3), ROW(E4), ROW(E5), ROW(E6), ROW(E7), ROW(E8), ROW(E9), ROW(EA), ROW(EB),
    ROW(EC), ROW(ED), ROW(EE), ROW(EF), ROW(F0), ROW(F1), ROW(F2), ROW(F3), ROW(F4), ROW(F5), ROW(F6), ROW(F7),
    ROW(F8), ROW(F9), ROW(FA), ROW(FB), ROW(FC), ROW(FD), ROW(FE),
};
#undef ROW
