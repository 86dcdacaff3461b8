/*
 * Answers the hero, pet, profession, statistic, faction, title and note queries from the shared
 * character context, and turns hero add and kick requests into server messages. Most functions
 * either read ChCliContextGet() tables directly or pass straight through to the hero, pet,
 * profession and character data helpers. Only the two hero requests send anything: each checks the
 * hero number's range, then goes through SendHero, which sends only on the outpost map and only
 * when ChCliCanSend allows it. Title and note lookups check the index against the table count and
 * answer null or 0 beyond it.
 */
#include "ChCliHero.h"
#include "ChCliLocal.h"
#include "CharMsg.h"
#include "CharData.h"
#include "EdError.h"
#include "TextApi.h"

using namespace ChCli;

namespace {

constexpr uint32_t kNoProfession = 11;
constexpr uint32_t kMsgAddHero = 0x23;
constexpr uint32_t kMsgKickHero = 0x24;
constexpr uint32_t kHeroLast = 37;  // the last hero a party can take
constexpr uint32_t kHeroAll = 38;   // kicked, stands for every hero of the party
constexpr uint32_t kOutpost = 0;
constexpr uint32_t kTenthsText = 33145;
constexpr uint32_t kNumberText = 4;
constexpr uint32_t kChoiceText = 10;
constexpr uint32_t kNoChoiceText = 11;
constexpr uint32_t kNoteValueText = 33146;

// Returns the map kind unchanged when it is not the outpost kind 0, and 0 when ChCliCanSend
// refuses. It returns 1 after sending. Any code other than kMsgAddHero sends message 24.
uint32_t SendHero(const char* caller, uint32_t code, uint32_t hero) {
    const uint32_t kind = ChCliMissionMap();
    if (kind != kOutpost)
        return kind;
    if (!ChCliCanSend(caller, code))
        return 0;
    if (code == kMsgAddHero)
        CharMsgSend23(hero);
    else
        CharMsgSend24(hero);
    return 1;
}

const CTitle* TitleBelow(uint32_t title) {
    ChCliContext* c = ChCliContextGet();
    return title < c->titles.count ? &c->titles[title] : nullptr;
}

}  // namespace

// Without a registered missionMap link the map counts as kind 2, which is not the outpost, so hero
// requests are then never sent.
uint32_t ChCliMissionMap() {
    const ChCliLinks& links = ChCliGetLinks();
    return links.missionMap ? links.missionMap() : 2;
}

// ---- Heroes and pets ------------------------------------------------------

const ChCliHeroPetRecord* ChCliNextHeroRecord(uint32_t* index) { return HeroNextPool(index); }

uint32_t ChCliGetHeroRecordCount() { return ChCliContextGet()->heroPets.count; }

const ChCliHeroPetRecord* ChCliFindHeroRecord(uint32_t id) { return HeroFindPool(id); }

uint32_t ChCliIsHeroDisabled(uint32_t id) { return HeroIsDisabled(id); }

uint32_t ChCliGetHeroLimit() { return ChCliContextGet()->heroLimit; }
void ChCliSetHeroLimit(uint32_t limit) { ChCliContextGet()->heroLimit = limit; }

const ChCliHeroRecord* ChCliNextHero(uint32_t* index) { return HeroNextActive(index); }

uint32_t ChCliGetHeroCount() { return ChCliContextGet()->heroes.count; }

const ChCliHeroRecord* ChCliFindHeroByAgent(AgentId agent) { return HeroFindActive(agent); }

// PetNext fills a local copy, and only its agent is returned. The result is 0 once PetNext finds
// no further pet, so 0 ends a loop over pets.
AgentId ChCliNextPet(uint32_t* index) {
    PetRecord pet;
    return PetNext(index, &pet) ? pet.agent : 0;
}

uint32_t ChCliFindPet(AgentId agent, ChCliPetRecord* copy) { return PetFind(agent, copy); }

// The windows pass hero numbers they read from the hero pool and the
// activated heroes, both filled by the server, so a number past the range
// the request carries is refused here, once for every window.
uint32_t ChCliAddHero(uint32_t hero) {
    if (hero < 1 || hero > kHeroLast) {
        ChCliRefuse("ChCliAddHero", "hero %u is not one of 1 to %u; not sent", hero, kHeroLast);
        return 0;
    }
    return SendHero("ChCliAddHero", kMsgAddHero, hero);
}

uint32_t ChCliKickHero(uint32_t hero) {
    if (hero < 1 || hero > kHeroAll) {
        ChCliRefuse("ChCliKickHero", "hero %u is not one of 1 to %u; not sent", hero, kHeroAll);
        return 0;
    }
    return SendHero("ChCliKickHero", kMsgKickHero, hero);
}

// ---- Professions and shared rules -----------------------------------------

uint32_t ChCliGetPrimaryProfession(AgentId agent) {
    // An agent without a profession record reports 11 for both its primary and secondary
    // profession.
    const CProfession* p = ChCliProfFind(agent);
    return p ? p->primary : kNoProfession;
}

uint32_t ChCliGetSecondaryProfession(AgentId agent) {
    const CProfession* p = ChCliProfFind(agent);
    return p ? p->secondary : kNoProfession;
}

uint32_t ChCliGetLearnCost(uint32_t index) { return CharDataSkillPrice(index); }

// Both bounds come from the level this experience reaches: start is where that level begins, next
// is where level + 1 begins.
void ChCliGetLevelProgress(uint32_t experience, uint32_t* start, uint32_t* next) {
    ASSERT(start && next);
    const uint32_t level = LevelFromExperience(experience);
    *start = ExperienceForLevel(level);
    *next = ExperienceForLevel(level + 1);
}

// ---- Statistics, factions and titles --------------------------------------

int32_t ChCliGetCharStat(uint32_t stat) {
    ASSERT(stat < kChCliStatCount);
    return ChCliContextGet()->stats[stat].shown;
}

// Compares statistics 1 and 3 by their shown values. It returns 4 when they are equal, 1 when stat
// 3 is higher and 0 when stat 1 is higher; shown values 5 and 7 give 1.
uint32_t ChCliCompareStats13() {
    const CStat* s = ChCliContextGet()->stats;
    if (s[1].shown == s[3].shown)
        return 4;
    return s[3].shown > s[1].shown ? 1 : 0;
}

uint32_t ChCliGetFactionValue0() { return ChCliContextGet()->faction[0]; }
uint32_t ChCliGetFactionValue1() { return ChCliContextGet()->faction[1]; }
uint32_t ChCliGetFactionValue2() { return ChCliContextGet()->faction[2]; }
uint32_t ChCliGetFactionValue3() { return ChCliContextGet()->faction[3]; }

uint32_t ChCliTestFeatureFlag(uint32_t bit) {
    ASSERT(bit < 8);
    return (ChCliContextGet()->featureFlags >> bit) & 1;
}

uint32_t ChCliGetFeatureFlags() { return ChCliContextGet()->featureFlags; }

// Returns the first title at or after *index whose words[1] is nonzero, and moves *index past it.
// At the end it returns ~0u and leaves *index at least at the count. With words[1] of 0, 5, 0 and
// *index 0, it returns 1 with *index 2, then ~0u with *index 3.
uint32_t ChCliNextTitle(uint32_t* index) {
    ASSERT(index);
    ChCliContext* c = ChCliContextGet();
    for (uint32_t i = *index; i < c->titles.count; ++i) {
        if (c->titles[i].words[1]) {
            *index = i + 1;
            return i;
        }
    }
    *index = c->titles.count > *index ? c->titles.count : *index;
    return ~0u;
}

uint32_t ChCliGetTitleValue(uint32_t title) {
    const CTitle* t = TitleBelow(title);
    return t ? t->words[1] : 0;
}

const wchar_t* ChCliGetTitleName(uint32_t title) {
    const CTitle* t = TitleBelow(title);
    return t ? t->name : nullptr;
}

const wchar_t* ChCliGetTitleDescription(uint32_t title) {
    const CTitle* t = TitleBelow(title);
    return t ? t->description : nullptr;
}

// With bit 0 of flags set the value is shown as tenths: 123 becomes the arguments 12 and 3.
// Otherwise the whole value is the number text's single argument.
const uint16_t* ChCliFormatTitleValue(uint32_t flags, uint32_t value) {
    if (flags & 1)
        return TextEncodeStringArgs(kTenthsText, 1, value / 10, 2, value % 10, 0);
    return TextEncodeStringArgs(kNumberText, 1, value, 0);
}

// Null for a note beyond the table or without text. With withValue, it builds an encoded string: a
// label chosen by choice, then the note value text, whose argument 10 is the note text and
// argument 11 the value formatted by words[0].
const wchar_t* ChCliGetNoteText(uint32_t note, uint32_t choice, uint32_t withValue) {
    ChCliContext* c = ChCliContextGet();
    if (note >= c->notes.count || !c->notes[note].text)
        return nullptr;
    const CNote& n = c->notes[note];
    if (!withValue)
        return n.text;
    const uint16_t* label = TextEncodeString(choice ? kChoiceText : kNoChoiceText);
    const uint16_t* text = reinterpret_cast<const uint16_t*>(n.text);
    const uint16_t* encoded = TextEncodeAppendArgs(label, kNoteValueText, 10, text, 11,
                                                   ChCliFormatTitleValue(n.words[0], n.words[1]), 0);
    return reinterpret_cast<const wchar_t*>(encoded);
}

uint32_t ChCliAppearanceSet(uint32_t field, uint32_t value) { return CharDataAppearanceSet(field, value); }
uint32_t ChCliAppearanceGet(uint32_t field, uint32_t word) { return CharDataAppearanceGet(field, word); }
