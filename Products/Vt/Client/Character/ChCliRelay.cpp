#include "ChCliLocal.h"
#include "ChCliMorale.h"
#include "ChCliObserver.h"
#include "ConstChar.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "Mem.h"
#include "Str.h"
#include "TextApi.h"
#include <cstring>
#include <initializer_list>

using namespace ChCli;

// The receive handlers of the messages that belong to stores with modules of
// their own: each passes the message's fields, in message order, to the
// store's operation and leaves the work to it.

namespace {


uint32_t FloatBits(float value) {
    uint32_t bits;
    memcpy(&bits, &value, sizeof bits);
    return bits;
}

void Op(const char* operation, std::initializer_list<uint32_t> words, const wchar_t* text = nullptr) {
    if (auto op = ChCliGetStoreHooks().storeOp)
        op(operation, uint32_t(words.size()), words.begin(), text);
}

void OpWords(const char* operation, uint32_t count, const uint32_t* words) {
    if (auto op = ChCliGetStoreHooks().storeOp)
        op(operation, count, words, nullptr);
}

void SelectAgent(AgentId agent) {
    if (auto select = ChCliGetStoreHooks().selectAgent)
        select(agent);
}

bool FitsU16(uint32_t value, const char* function) {
    return value <= 0xFFFF || ChCliRefuse(function, "value %u is not a u16", value);
}

// The AI modes the game knows: 0 guard, 1 fight, 2 avoid. The commanders
// send a companion's mode back as it was told.
bool KnownAiMode(uint32_t mode, const char* function) {
    return mode <= 2 || ChCliRefuse(function, "AI mode %u is none of 0 to 2", mode);
}

}  // namespace

// ---- Attribute store ---------------------------------------------------------

bool ChCliRecvAttribChangeDone(AgentId agent, uint32_t changeId) { return ChCliAttribChangeDone(agent, changeId); }

bool ChCliRecvAttribCreate(AgentId agent, uint32_t unspent, uint32_t total) {
    return ChCliAttribCreate(agent, unspent, total);
}

bool ChCliRecvAttribPoints(AgentId agent, uint32_t points) { return ChCliAttribSetPoints(agent, points); }

bool ChCliRecvAttribPointsTotal(AgentId agent, uint32_t total) { return ChCliAttribSetPointsTotal(agent, total); }

// The store takes the word count and reads count / 3 attributes, as many
// base ranks and as many effective ranks from it.
bool ChCliRecvAttribAll(AgentId agent, uint32_t count, const uint32_t* words) {
    if (count > kChCliAttribWordsMax)
        return ChCliRefuse("ChCliRecvAttribAll", "%u words, more than %u", count, kChCliAttribWordsMax);
    return ChCliAttribSetAll(agent, count, words);
}

bool ChCliRecvAttribOne(AgentId agent, uint32_t attribute, uint32_t base, uint32_t effective) {
    return ChCliAttribSetOne(agent, attribute, base, effective);
}

// ---- Effect store --------------------------------------------------------------

bool ChCliRecvBuffSourceAdd(AgentId agent, AgentId other, uint32_t v16, uint32_t a, uint32_t b) {
    BuffSourceAdd(agent, other, v16, a, b);
    return true;
}

bool ChCliRecvBuffSourceRemove(AgentId agent, uint32_t value) {
    BuffSourceRemove(agent, value);
    return true;
}

bool ChCliRecvBuffTargetAdd(AgentId agent, AgentId other, uint32_t v16, uint32_t a, uint32_t b) {
    BuffTargetAdd(agent, other, v16, a, b);
    return true;
}

bool ChCliRecvBuffTargetAdd2(AgentId agent, uint32_t v16, uint32_t a, uint32_t b, uint32_t c) {
    BuffTargetAddTimed(agent, v16, a, b, c);
    return true;
}

bool ChCliRecvBuffTargetExtend(AgentId agent, uint32_t a, uint32_t b, uint32_t c) {
    BuffTargetExtendTimed(agent, a, b, c);
    return true;
}

bool ChCliRecvBuffTargetRemove(AgentId agent, uint32_t value) {
    BuffTargetRemove(agent, value);
    return true;
}

// ---- Hero and pet stores ----------------------------------------------------------

bool ChCliRecvCompanionMode(AgentId agent, uint32_t mode) {
    if (!KnownAiMode(mode, "ChCliRecvCompanionMode"))
        return false;
    CompanionSetAiMode(agent, mode);
    return true;
}

bool ChCliRecvCompanionTarget(AgentId agent, AgentId target) {
    CompanionSetTarget(agent, target);
    return true;
}

bool ChCliRecvHeroMoveToPoint(AgentId agent, float x, float y, uint32_t plane) {
    CommandMoveToPoint(agent, x, y, plane);
    return true;
}

bool ChCliRecvHeroActivate(uint32_t hero, AgentId agent, uint32_t inventory, uint32_t aiMode) {
    if (!FitsU16(hero, "ChCliRecvHeroActivate"))
        return false;
    HeroActivate(hero, agent, inventory, aiMode);
    return true;
}

bool ChCliRecvHeroDeactivate(AgentId agent) {
    HeroDeactivate(agent);
    return true;
}

bool ChCliRecvHeroDisable(uint32_t hero) {
    if (!FitsU16(hero, "ChCliRecvHeroDisable"))
        return false;
    HeroDisable(hero);
    return true;
}

bool ChCliRecvHeroEnable(uint32_t hero) {
    if (!FitsU16(hero, "ChCliRecvHeroEnable"))
        return false;
    HeroEnable(hero);
    return true;
}

bool ChCliRecvHeroValue(uint32_t hero, uint32_t value) {
    if (!FitsU16(hero, "ChCliRecvHeroValue"))
        return false;
    HeroSetValue(hero, value);
    return true;
}

// The commander window shows a pet's name as a plain text argument, which a
// character below kTextLiteralFirst would end or split. Only the characters
// the pet table keeps are looked at.
static bool PetNameFits(const wchar_t* name, const char* function) {
    for (uint32_t i = 0; i + 1 < kChCliPetNameChars && name[i]; ++i) {
        if (uint16_t(name[i]) < kTextLiteralFirst)
            return ChCliRefuse(function, "the name holds a character below U+%04X", kTextLiteralFirst);
    }
    return true;
}

bool ChCliRecvPetAdd(AgentId agent, AgentId owner, const wchar_t* name, uint32_t a, uint32_t b, uint32_t c) {
    ASSERT(name);
    if (!PetNameFits(name, "ChCliRecvPetAdd"))
        return false;
    // The pet is there whatever its mode: a mode the game does not know is
    // kept as none heard, and the rest of the message stands.
    if (!KnownAiMode(c, "ChCliRecvPetAdd"))
        c = kChCliAiModeUnheard;
    PetAdd(agent, owner, name, a, b, c);
    return true;
}

bool ChCliRecvPetRemove(AgentId agent) {
    PetRemove(agent);
    return true;
}

bool ChCliRecvPetRename(AgentId agent, const wchar_t* name) {
    ASSERT(name);
    if (!PetNameFits(name, "ChCliRecvPetRename"))
        return false;
    PetRename(agent, name);
    return true;
}

// ---- Skill store -----------------------------------------------------------------

// The controlled agent's own use is shown as the player acts, not when the
// server echoes it.
bool ChCliRecvSkillE5(AgentId agent, uint32_t skill, uint32_t value) {
    if (agent != ChCliGetControlledAgentId())
        return PendingSkillAdd(agent, skill, value);
    return true;
}

// A conversion the store refused is not announced.
bool ChCliRecvSkillListD7(uint32_t a16, uint32_t b16, uint32_t value) {
    if (!SkillInventoryConvert(a16, b16, value))
        return false;
    FrBroadcast(kChCliEventSkillList, a16);
    return true;
}

// ---- Morale, observers, professions and scores ---------------------------------------

bool ChCliRecvMorale(AgentId agent, uint32_t value) {
    MoraleSet(agent, value);
    return true;
}

bool ChCliRecvObserveAgent(AgentId agent, uint32_t select) {
    ObserverWatchAgent(agent);
    if (select)
        SelectAgent(agent);
    return true;
}

// Watches an agent known only by its info record; the selection goes. The
// message's second field means nothing to the client.
bool ChCliRecvObserveStop(uint32_t value, uint32_t) {
    AgPos at;
    if (!ObserverRecordPlacement(value, &at))
        return ChCliRefuse("ChCliRecvObserveStop", "agent %u has no info record", value);
    SelectAgent(0);
    return ObserverWatchAgentRecord(value);
}

bool ChCliRecvProfessionValue(AgentId agent, uint32_t value) {
    ChCliProfSetValue(agent, value);
    return true;
}

// The attributes shown follow the professions, so they are refreshed also
// when the professions did not change. The value one past the table's
// rows stands for none; professions beyond it, and a secondary that is the
// primary itself (a character's two differ unless it has none), are
// refused: the windows that list the professions index the table by them
// and take the two as different.
bool ChCliRecvProfessions(AgentId agent, uint32_t primary, uint32_t secondary, uint32_t flag) {
    const uint32_t rows = ConstCharProfessionTable().Count();
    if (primary > rows || secondary > rows)
        return ChCliRefuse("ChCliRecvProfessions", "agent %u has professions %u and %u, past the table", agent,
                           primary, secondary);
    if (primary && primary < rows && primary == secondary)
        return ChCliRefuse("ChCliRecvProfessions", "agent %u has profession %u twice", agent, primary);
    ChCliProfSet(agent, primary, secondary, flag ? 1 : 0);
    ChCliAttribRefresh(agent);
    return true;
}

bool ChCliRecvScoreValues(uint32_t count, const uint32_t* words) {
    if (count > kChCliScoreValuesMax)
        return ChCliRefuse("ChCliRecvScoreValues", "%u words, more than %u", count, kChCliScoreValuesMax);
    ASSERT(words || !count);
    Array<uint32_t>& list = ChCliContextGet()->scoreList;
    if (count > kChCliScoreWordsMax - list.count)
        return ChCliRefuse("ChCliRecvScoreValues", "%u words on %u collected, more than %u", count, list.count,
                           kChCliScoreWordsMax);
    list.AddRange(words, count);
    return true;
}

// 0xC2 rebuilds the history from the collected words (n samples for each
// team of the mask), 0xC3 adds sample i to each team of the mask; both use
// the collected words up. A message that does not fit the history is
// refused (logged) and announces nothing.
bool ChCliRecvScores(uint32_t n, uint32_t mask) {
    ChCliContext* c = ChCliContextGet();
    const bool done = ScoreSamplesReset(n, mask, c->scoreList.count, c->scoreList.data);
    c->scoreList.Free();
    if (done)
        FrBroadcast(kChCliEventScores);
    return true;
}

bool ChCliRecvScoreHistory(uint32_t i, uint32_t mask) {
    ChCliContext* c = ChCliContextGet();
    const bool done = ScoreSamplesAppend(i, mask, c->scoreList.count, c->scoreList.data);
    c->scoreList.Clear();
    if (done) {
        const uint32_t count = c->scoreSampleCount;
        FrBroadcast(kChCliEventScoreHistory, &count);
    }
    return true;
}

// ---- Agent departure -------------------------------------------------------------

bool ChCliRecvAgentGone(AgentId agent) {
    ChCliAttribRemoveAgent(agent);
    BuffRemoveAgent(agent);
    HeroRemoveAgent(agent);
    PetRemoveAgent(agent);
    ChCliProfRemoveAgent(agent);
    SkillBarRemoveAgent(agent);
    Array<CTagged>& tagged = ChCliContextGet()->tagged;
    for (uint32_t i = 0; i < tagged.count; ++i)
        if (tagged.data[i].key == agent) {
            tagged.RemoveAtUnordered(i);
            break;
        }
    return true;
}

// ---- Hero data, skills and mannequins ---------------------------------------------

namespace {

bool ListFits(uint32_t count, uint32_t max, const char* function) {
    return count <= max || ChCliRefuse(function, "%u words, more than %u", count, max);
}

}  // namespace

bool ChCliRecvHeroData(uint32_t hero, uint32_t level, const uint32_t bytes[3], uint32_t a, uint32_t b, uint32_t c8,
                       uint32_t d8) {
    ASSERT(bytes);
    if (!FitsU16(hero, "ChCliRecvHeroData"))
        return false;
    const uint32_t values[5] = {bytes[0], bytes[1], bytes[2], a, b};
    HeroDataAdd(hero, level, values, c8, d8, nullptr, nullptr, nullptr);
    return true;
}

bool ChCliRecvHeroDataFull(uint32_t hero, uint32_t level, const uint32_t bytes[3], uint32_t a, uint32_t b,
                           uint32_t c8, uint32_t d8, const uint32_t lists[10], const wchar_t* name) {
    ASSERT(bytes && lists && name);
    if (!FitsU16(hero, "ChCliRecvHeroDataFull"))
        return false;
    // The hero's name goes into the party and mercenary windows as a plain
    // text argument, which a character below kTextLiteralFirst would end or
    // split. Only a name the store keeps (a source given) is looked at.
    wchar_t kept[kChCliHeroNameChars];
    StrCopyW(kept, name, kChCliHeroNameChars);
    if (d8 && !TextIsLiteral(kept))
        return ChCliRefuse("ChCliRecvHeroDataFull", "hero %u: the name holds a character below U+%04X", hero,
                           kTextLiteralFirst);
    const uint32_t values[5] = {bytes[0], bytes[1], bytes[2], a, b};
    HeroDataAdd(hero, level, values, c8, d8, lists, lists + 5, kept);
    return true;
}

bool ChCliRecvSkill64(AgentId agent, uint32_t a8, uint32_t b8) { return SkillBarSetSlotBit(agent, a8, b8); }

bool ChCliRecvSkill65(AgentId agent, uint32_t a8) { return SkillBarSetSlotBits(agent, a8); }

bool ChCliRecvSkill68(AgentId agent, uint32_t a16, uint32_t b) { return SkillBarActivationStart(agent, a16, b); }

bool ChCliRecvSkill69(AgentId agent) { return SkillBarActivationStop(agent); }

bool ChCliRecvSkillD0(AgentId agent, uint32_t a) { return SkillBarAddCharge(agent, a); }

bool ChCliRecvSkillD1(AgentId agent) { return SkillBarClearCharges(agent); }

bool ChCliRecvSkillD2(AgentId agent, uint32_t a16, uint32_t b, uint32_t c) {
    return SkillBarSetCharge(agent, a16, b, c);
}

bool ChCliRecvSkillD3(AgentId agent, uint32_t a16, uint32_t b) { return SkillBarUseCharge(agent, a16, b); }

bool ChCliRecvSkillDA(AgentId agent, uint32_t a8, uint32_t b16, uint32_t c) {
    return SkillBarSetSlot(agent, a8, b16, c);
}

// The bar takes as many copies as skills: copies the message lacks are 0.
bool ChCliRecvSkillDB(AgentId agent, uint32_t countA, const uint32_t* a, uint32_t countB, const uint32_t* b,
                      uint32_t c8) {
    if (!ListFits(countA, kChCliSkillWordsMax, "ChCliRecvSkillDB") ||
        !ListFits(countB, kChCliSkillWordsMax, "ChCliRecvSkillDB"))
        return false;
    ASSERT((a || !countA) && (b || !countB));
    uint32_t copies[kChCliSkillWordsMax] = {};
    for (uint32_t i = 0; i < countB; ++i)
        copies[i] = b[i];
    return SkillBarSetAll(agent, countA, a, copies, c8);
}

bool ChCliRecvSkillE3(AgentId agent, uint32_t a16, uint32_t b) { return PendingSkillRemove(agent, a16, b); }

bool ChCliRecvSkillE6(AgentId agent, uint32_t a16, uint32_t b, uint32_t c) {
    return SkillBarRecharge(agent, a16, b, c);
}

bool ChCliRecvSkillE7(AgentId agent, uint32_t a16, uint32_t b) { return SkillBarRecharged(agent, a16, b); }

bool ChCliRecvSkillE8(AgentId agent, uint32_t a16, uint32_t b) { return SkillBarDisable(agent, a16, b); }

// d is the seconds left as a float's bits.
bool ChCliRecvSkillE9(AgentId agent, uint32_t a16, uint32_t b, uint32_t c, uint32_t d) {
    float left;
    memcpy(&left, &d, sizeof left);
    return SkillBarRechargeRemaining(agent, a16, b, c, left);
}

bool ChCliRecvSkillListD4(uint32_t count, const uint32_t* words) {
    if (!ListFits(count, kChCliSkillListWordsMax, "ChCliRecvSkillListD4"))
        return false;
    ASSERT(words || !count);
    return SkillSetStoreSecond(count * 4, words);
}

bool ChCliRecvSkillListDC(uint32_t count, const uint32_t* words) {
    if (!ListFits(count, kChCliSkillListWordsMax, "ChCliRecvSkillListDC"))
        return false;
    ASSERT(words || !count);
    return SkillInventorySetAll(count, words);
}

bool ChCliRecvSkillListDD(uint32_t a16, uint32_t b) { return SkillInventoryAddCopies(a16, b); }

bool ChCliRecvSkillListDE(uint32_t a16, uint32_t b) { return SkillInventorySetCount(a16, b); }

bool ChCliRecvSkillListDF(uint32_t a16) { return SkillInventoryRemove(a16); }

bool ChCliRecvMannequin(uint32_t index, uint32_t a, uint32_t b, const uint32_t words[5], const uint32_t halves[5],
                        const uint32_t bytes[5]) {
    ASSERT(words && halves && bytes);
    uint32_t all[18] = {index, a, b};
    memcpy(all + 3, words, 5 * sizeof(uint32_t));
    memcpy(all + 8, halves, 5 * sizeof(uint32_t));
    memcpy(all + 13, bytes, 5 * sizeof(uint32_t));
    OpWords("AvBuildMannequin", 18, all);
    return true;
}

bool ChCliRecvMannequinRelease(uint32_t index) {
    Op("AvReleaseMannequin", {index});
    return true;
}

bool ChCliRecvMannequinPlace(uint32_t index, float x, float y, float z, uint64_t value) {
    Op("AvPlaceMannequin", {index, FloatBits(x), FloatBits(y), FloatBits(z), uint32_t(value), uint32_t(value >> 32)});
    return true;
}
