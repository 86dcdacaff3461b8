/*
 * Turns skill table rows into the text and checks that the skill windows and the skill bar use. It
 * covers type-line text ids, value ranges across ranks, durations in quarter seconds, attribute
 * ranks, whether a skill may be used on the current map, and which target a bar slot is used on.
 * Each read of preferences, map, character or input goes through the GmSkHelpersServices table in
 * s_services. Tests can change that table through GmSkHelpersGetServices and copy
 * GmSkHelpersRealServices back to restore it.
 */
#include "GmSkHelpersLocal.h"
#include "AvApi.h"
#include "AvSelect.h"
#include "ChCli.h"
#include "ChCliAttrib.h"
#include "ChCliCommand.h"
#include "ChCliHero.h"
#include "ChCliQuery.h"
#include "ChCliSkillBar.h"
#include "ConstChar.h"
#include "ConstItem.h"
#include "ConstMission.h"
#include "ConstSealedDeck.h"
#include "ConstSkill.h"
#include "EdError.h"
#include "Log.h"
#include "MsCli.h"
#include "PrApi.h"
#include "TextApi.h"
#include <cmath>

namespace {

constexpr uint32_t kAttributeNone = 51;
constexpr uint32_t kFlagElite = 0x4, kFlagX = 0x8, kFlagY = 0x2;
constexpr uint32_t kFlagLinked = 0x400000, kFlagSecondPair = 0x800000;
constexpr uint32_t kFlagsForbiddenThere = 0x80000 | 0x2000000;
constexpr uint32_t kMapFlagNoForbidden = 0x40000;

// ---- services ----

int32_t AttributeRank(AgentId agent, uint32_t attribute) {
    const ChCliAttribRow* row = ChCliGetAgentAttribute(agent, attribute);
    // Returns -1 when the agent has no row for the attribute; GmSkGetAttributeRank turns any
    // result of 0 or less into 0.
    return row ? row->effectiveRank : -1;
}
uint32_t IsHero(AgentId agent) { return ChCliFindHeroByAgent(agent) ? 1 : 0; }
// A held title's points and maximum. Its track must be a rank (flag bit 0
// clear): a title whose track says otherwise came so from the server and
// counts as not held, with a line in the log.
bool TitlePoints(uint32_t title, uint32_t* points, uint32_t* maximum) {
    if (!ChCliGetTitleDescription(title))
        return false;
    const ChCli::CTitle* t = ChCliGetTitle(title);
    const ChCli::CNote* track = ChCliGetNote(t->words[kChCliTitleTrack]);
    if (!track || (track->words[kChCliNoteFlags] & 1)) {
        LogPrintfA(2, "GmSkGetAttributeRank(): title %u's track %u is not a rank", title, t->words[kChCliTitleTrack]);
        return false;
    }
    *points = t->words[kChCliTitlePoints];
    *maximum = t->words[kChCliTitleMaxPoints];
    return true;
}
// Until the map client keeps the map kind, the instance flag and the
// character's chapter mask choice, and the input its call-out key and the
// agent under the pointer.
uint32_t None() { return 0; }
AgentId NoAgent() { return 0; }
void BarSlot(AgentId agent, uint32_t slot, uint32_t* skill, uint32_t* copy) {
    ChCliGetSkillBarSlot(agent, slot, skill, copy);
}
bool HasView(AgentId agent) { return AvHasView(agent); }

// Filled by position, so the entries must follow the field order of GmSkHelpersServices. The
// entries that return None or NoAgent always report 0.
const GmSkHelpersServices kReal = {
    PrGetFlag,      PrGetNumber,         MsCliGetMapId,   None,         None,
    None,           MsCliGetChapterMask, MsCliGetChapterMask2,          ChCliGetPrimaryProfession,
    ChCliGetControlledAgentId,           IsHero,          AttributeRank, TitlePoints,
    BarSlot,        None,                AvGetSelected,   NoAgent,      HasView,
    ChCliIsValidSkillTarget,             AvSelectAgent,   ChCliUseSkill,
};
// A modifiable copy of kReal, so tests can replace single entries.
GmSkHelpersServices s_services = kReal;
const GmSkHelpersServices& S() { return s_services; }

const ConstSkill::CSkill* Record(uint32_t skill) { return ConstSkillGet(skill); }
// Gives the elite bit as 0 or 1, which the plain variants add to their base id.
uint32_t E(uint32_t flags) { return flags & kFlagElite ? 1 : 0; }

// Text ids for a pair of variants: a / b non-elite / elite.
uint32_t Pick(uint32_t flags, uint32_t a, uint32_t b) { return flags & kFlagElite ? b : a; }

// Maps a skill type and its flags to a text id. plain adds the elite bit to a base id, so type 3
// gives 956, or 957 for an elite skill. only allows no variant flags at all. three picks the x
// pair, the y pair or the base pair, then the elite member of that pair.
uint32_t GmSkTypeTextId(uint32_t skill, uint32_t type, uint32_t flags) {
    const bool x = flags & kFlagX, y = flags & kFlagY;
    ASSERT(!(x && y));
    auto plain = [&](uint32_t base) {
        ASSERT(!x && !y);
        return base + E(flags);
    };
    auto only = [&](uint32_t id) {
        ASSERT(!(flags & (kFlagX | kFlagY | kFlagElite)));
        return id;
    };
    auto three = [&](uint32_t a, uint32_t b, uint32_t xa, uint32_t xb, uint32_t ya, uint32_t yb) {
        return x ? Pick(flags, xa, xb) : y ? Pick(flags, ya, yb) : Pick(flags, a, b);
    };
    switch (type) {
    case 1: return only(34036);
    case 2: return only(931);
    case 3: return plain(956);
    case 4: return three(948, 949, 64890, 71977, 64891, 64889);
    case 5: return three(946, 947, 64887, 71976, 64888, 64886);
    case 6:
        ASSERT(!x && !y);
        // For type 6 the second-pair flag selects another pair of ids, and the elite bit picks
        // within the pair.
        return flags & kFlagSecondPair ? Pick(flags, 92313, 92312) : Pick(flags, 950, 951);
    case 7: return three(936, 937, 82819, 82818, 64885, 64884);
    case 8: return plain(940);
    case 9: return plain(32224);
    case 10: return three(960, 961, 71979, 71978, 64895, 64894);
    case 11: return plain(32222);
    case 12: return plain(952);
    case 13: return only(52243);
    case 15: return plain(944);
    case 16: return plain(942);
    case 19: return plain(923);
    case 20: return plain(938);
    case 21: return plain(958);
    case 23: return only(32219);
    case 24: return plain(32220);
    case 25: return plain(954);
    case 26:
        ASSERT(!x && !y);
        return Pick(flags, 38863, 39729);
    case 27: return plain(36382);
    case 28: return plain(18450);
    case 29: return only(51773);
    default:
        LogPrintfA(2, "There is no string to describe skill %u's type.", skill);
        // Unknown types are logged and get text id 3, so the caller still has text to show.
        return 3;
    }
}

uint32_t GmSkAttackTypeTextId(uint32_t skill, const ConstSkill::CSkill* s, uint32_t flags) {
    const uint32_t a = GmSkAttackCompat(s), combo = GmSkComboState(s);
    const bool x = flags & kFlagX, y = flags & kFlagY;
    ASSERT(!(x && y));
    auto plain = [&](uint32_t base) {
        ASSERT(!x && !y);
        return base + E(flags);
    };
    // Without a combo state, the attack-compat value alone chooses the id; each case limits which
    // of the x and y flags may appear.
    if (combo == 0) {
        switch (a) {
        case 255: return plain(911);
        case 1: return plain(913);
        case 2:
            ASSERT(!y);
            return x ? Pick(flags, 64883, 71973) : Pick(flags, 915, 916);
        case 16: return plain(917);
        case 32: return plain(36630);
        case 64:
            ASSERT(!x);
            return y ? Pick(flags, 71975, 71974) : Pick(flags, 36632, 36633);
        case 70: return plain(40705);
        case 128: return plain(921);
        case 185: return plain(919);
        default:
            LogPrintfA(2,
                       "There is no string to describe an attack skill with attackCompat flags of 0x%04x. (skill %u)",
                       a, skill);
            return 3;
        }
    }
    // For combo states 1 to 3 with compat 8: combo 1 gives 927, 2 gives 929 and 3 gives 925, each
    // plus 1 when elite.
    if (combo <= 3 && a == 8)
        return plain(combo == 3 ? 925 : combo == 1 ? 927 : 929);
    if (combo <= 3 && a == 185)
        return plain(919);
    LogPrintfA(2,
               "There is no string to describe an attack skill that provides combo state %u and has attackCompat "
               "flags of 0x%04x. (skill %u)",
               combo, a, skill);
    return 3;
}

uint32_t GmSkGlobalTypeTextId(uint32_t skill, const ConstSkill::CSkill* s, uint32_t flags) {
    // The title check comes before the profession checks, so a title-40 skill of profession 2 gets
    // 73526.
    if (s->title == 40)
        return 73526 + E(flags);
    if (s->profession == 2)
        return 932 + E(flags);
    if (s->profession == 8)
        return 934 + E(flags);
    LogPrintfA(2,
               "There is no string to describe a global skill that is associated with profession %u and title %u. "
               "(skill %u)",
               uint32_t(s->profession), uint32_t(s->title), skill);
    return 3;
}

uint32_t Value(uint32_t base, uint32_t top, uint32_t rank) {
    return uint32_t(ConstSkillScale(int32_t(rank), int32_t(base), int32_t(top)));
}

bool ChapterAllowed(uint32_t chapter) {
    if (chapter == 0)
        return true;
    const uint32_t bit = chapter < 32 ? 1u << chapter : 0;
    // When the instance flag or the alternate choice is set, the second chapter mask is used in
    // place of the first. Chapters of 32 or more never pass.
    const uint32_t mask = S().instanceFlag() || S().altChapterMask() ? S().chapterMask2() : S().chapterMask();
    return mask & bit;
}

}  // namespace

GmSkHelpersServices* GmSkHelpersGetServices() { return &s_services; }
const GmSkHelpersServices& GmSkHelpersRealServices() { return kReal; }

uint32_t GmSkChapter(const ConstSkill::CSkill* s) { return s->small[1]; }
uint32_t GmSkComboState(const ConstSkill::CSkill* s) { return s->small[2]; }
uint32_t GmSkAttackCompat(const ConstSkill::CSkill* s) { return s->values0[0]; }
uint32_t GmSkTargetKind(const ConstSkill::CSkill* s) { return s->values0[1]; }
uint32_t GmSkLinkedSkill(const ConstSkill::CSkill* s) { return s->word23; }

uint32_t GmSkGetAttributeRank(uint32_t skill, AgentId agent) {
    ASSERT(skill && agent);
    const ConstSkill::CSkill* s = Record(skill);
    // An attribute skill's rank is the agent's effective rank, with 0 for no attribute and for any
    // rank of 0 or less.
    if (s->title == kConstSkillTitleNone) {
        if (s->attribute == kAttributeNone)
            return 0;
        const int32_t rank = S().attributeRank(agent, s->attribute);
        return rank > 0 ? uint32_t(rank) : 0;
    }
    // Heroes hold no title points here, so a title skill shows rank 0 for them.
    if (S().isHero(agent))
        return 0;
    // A window may still show a hero the server has dismissed: no title
    // points are known for it.
    if (agent != S().localAgent()) {
        LogPrintfA(2, "GmSkGetAttributeRank(): agent %u is neither the player nor a hero held", agent);
        return 0;
    }
    uint32_t points = 0, maximum = 0;
    if (!S().titlePoints(s->title, &points, &maximum) || !maximum)
        return 0;
    // Scales the title points to 0..30 and caps the result at 15; 200 of 600 points gives 10 and
    // 600 of 600 gives 15. The 64-bit product keeps points * 30 from overflowing.
    const uint64_t rank = uint64_t(points) * 30 / maximum;
    return rank > 15 ? 15 : uint32_t(rank);
}

uint32_t GmSkIsUsableHere(uint32_t skill) {
    // Skill 0, an empty slot, always counts as usable.
    if (!skill)
        return 1;
    const ConstSkill::CSkill* s = Record(skill);
    const uint32_t map = S().mapId();
    // The map checks apply only to maps in the mission table. They reject forbidden-flag skills on
    // maps that bar them, and elite skills on type-1 maps whose first range value is not 20.
    if (map < ConstMissionTable().Count()) {
        const ConstMission::CMap* m = ConstMissionGet(map);
        if ((s->flags & kFlagsForbiddenThere) && (m->flags & kMapFlagNoForbidden))
            return 0;
        if ((s->flags & kFlagElite) && m->type == 1 && m->range[0] != 20)
            return 0;
    }
    // Maps 721 through 725 skip the sealed-deck and chapter checks.
    if (map >= 721 && map <= 725)
        return 1;
    const uint32_t seed = S().prefNumber(kGmSkPrefSealedSeed);
    if (ConstSealedDeckIsSealedMap(map) && seed) {
        // A linked skill is checked as the skill it links to, when that link names a valid row.
        uint32_t checked = skill;
        const uint32_t linked = GmSkLinkedSkill(s);
        if ((s->flags & kFlagLinked) && linked != kConstSkillCount && linked < ConstSkillTable().Count())
            checked = linked;
        const ConstSkill::CSkill* c = Record(checked);
        const bool elite = c->flags & kFlagElite;
        // In a sealed game, an elite skill must belong to the local character's primary
        // profession. Otherwise the skill must be in the deck, under its own profession or under
        // profession 0.
        if (elite && c->profession != S().primaryProfession(S().localAgent()))
            return 0;
        return ConstSealedDeckHasSkill(checked, seed, c->profession, elite) ||
                       ConstSealedDeckHasSkill(checked, seed, 0, elite)
                   ? 1
                   : 0;
    }
    // Outside sealed maps, and in sealed maps without a seed, usability depends only on the
    // skill's chapter.
    return ChapterAllowed(GmSkChapter(s)) ? 1 : 0;
}

uint32_t GmSkUseBarSlot(AgentId agent, uint32_t slot) {
    ASSERT(slot < 8);
    // The bar reads a hero's slots as the player's once the server has
    // dismissed the hero it shows: only the player's own skills are used here.
    if (!agent || agent != S().localAgent()) {
        LogPrintfA(2, "GmSkUseBarSlot(): agent %u is not the player's; slot %u is not used", agent, slot);
        return 0;
    }
    uint32_t skill = 0, copy = 0;
    S().barSlot(agent, slot, &skill, &copy);
    if (!skill || skill >= ConstSkillTable().Count())
        return 0;
    const uint32_t callout = S().calloutKeyHeld();
    // A target kind of 0 means the skill is used with no target.
    const uint32_t kind = GmSkTargetKind(Record(skill));
    if (!kind)
        return S().useSkill(agent, slot, 0, callout);
    // Tries targets in order: the selected agent, then the player, then the hovered agent. A
    // hovered agent that is used also becomes the selection. If none is valid, the skill is still
    // used on a viewable selection or on no target.
    const AgentId selected = S().selected();
    if (selected && S().hasView(selected) && S().validTarget(kind, selected))
        return S().useSkill(agent, slot, selected, callout);
    if (S().validTarget(kind, agent))
        return S().useSkill(agent, slot, agent, callout);
    const AgentId hovered = S().hovered();
    if (hovered && S().hasView(hovered) && S().validTarget(kind, hovered)) {
        const uint32_t result = S().useSkill(agent, slot, hovered, callout);
        S().select(hovered);
        return result;
    }
    return S().useSkill(agent, slot, selected && S().hasView(selected) ? selected : 0, callout);
}

float GmSkGetTimeSeconds(uint32_t skill) { return Record(skill)->time; }

const uint16_t* GmSkGetAttributeName(uint32_t skill) {
    const ConstSkill::CSkill* s = Record(skill);
    if (s->title != kConstSkillTitleNone)
        return TextEncodeStringArgs(97702, 10, TextEncodeString(ConstTitleGet(s->title)->nameId), 0);
    if (s->attribute == kAttributeNone || s->type == 8)
        return TextEncodeString(1);
    return TextEncodeStringArgs(878, 10, TextEncodeString(ConstAttribNameId(s->attribute)), 0);
}

uint32_t GmSkGetTypeTextId(uint32_t skill, bool shortForm) {
    const ConstSkill::CSkill* s = Record(skill);
    // Types 17 and 18 never get a type line, and type 29 gets none while the map kind check
    // reports five.
    if (s->type == 17 || s->type == 18 || (s->type == 29 && S().mapKindFive()))
        return kGmSkNoTypeLine;
    uint32_t flags = s->flags;
    // The short form drops every variant flag. The concise preference drops only x and y, so elite
    // variants remain.
    if (shortForm)
        flags &= ~(kFlagX | kFlagY | kFlagElite);
    if (S().prefFlag(kGmSkPrefConciseText))
        flags &= ~(kFlagX | kFlagY);
    if (s->type == 14)
        return GmSkAttackTypeTextId(skill, s, flags);
    if (s->type == 22)
        return GmSkGlobalTypeTextId(skill, s, flags);
    return GmSkTypeTextId(skill, s->type, flags);
}

const uint16_t* GmSkGetTypeName(uint32_t skill) { return TextEncodeString(GmSkGetTypeTextId(skill, true)); }

const uint16_t* GmSkFormatValue(uint32_t base, uint32_t top, uint32_t r1, uint32_t r2) {
    const uint32_t lo = Value(base, top, r1), hi = Value(base, top, r2);
    const bool scales = base != top;
    // A value that scales with rank is wrapped in color tags; a fixed value is plain.
    const uint16_t* text = scales ? TextEncodeStringArgs(8, 7, L"<c=#8fff8f>", 0) : nullptr;
    // Shows one number when both ranks give the same value, and a lo-to-hi range otherwise.
    if (lo == hi)
        text = text ? TextEncodeAppendArgs(text, 4, 1, hi, 0) : TextEncodeStringArgs(4, 1, hi, 0);
    else
        text = text ? TextEncodeAppendArgs(text, 859, 1, lo, 2, hi, 0) : TextEncodeStringArgs(859, 1, lo, 2, hi, 0);
    if (scales)
        text = TextEncodeAppendArgs(text, 8, 7, L"</c>", 0);
    return text;
}

const uint16_t* GmSkDescribeRanks(uint32_t skill, uint32_t firstRank, uint32_t lastRank, bool longForm) {
    const ConstSkill::CSkill* s = Record(skill);
    // Three value pairs fill slots 10 to 12 of the description, and each is formatted across the
    // same pair of ranks.
    const uint16_t* v1 = GmSkFormatValue(s->scaled[0], s->scaled[1], firstRank, lastRank);
    const uint16_t* v2 = GmSkFormatValue(s->scaled[2], s->scaled[3], firstRank, lastRank);
    const uint16_t* v3 = GmSkFormatValue(s->thirdPair[0], s->thirdPair[1], firstRank, lastRank);
    const uint16_t* attribute = GmSkGetAttributeName(skill);
    const uint16_t* description =
        TextEncodeStringArgs(s->descriptionIds[longForm ? 0 : 1], 10, v1, 11, v2, 12, v3, 0);
    const uint32_t type = GmSkGetTypeTextId(skill, false);
    // Without a type line, a two-part layout is used with only the description and the attribute.
    if (type == kGmSkNoTypeLine)
        return TextEncodeStringArgs(877, 10, description, 11, attribute, 0);
    return TextEncodeStringArgs(876, 10, TextEncodeString(type), 11, description, 12, attribute, 0);
}

const uint16_t* GmSkDescribe(uint32_t skill) {
    // Title skills are described across ranks 0 to 15, other skills across 0 to 12.
    const uint32_t last = Record(skill)->title != kConstSkillTitleNone ? 15 : 12;
    return GmSkDescribeRanks(skill, 0, last, !S().prefFlag(kGmSkPrefConciseText));
}

const uint16_t* GmSkDescribeAtRank(uint32_t skill, uint32_t rank) {
    return GmSkDescribeRanks(skill, rank, rank, !S().prefFlag(kGmSkPrefConciseText));
}

const uint16_t* GmSkFormatSeconds(float seconds) {
    ASSERT(seconds >= 0);
    // Rounds to quarter seconds: 2.6 s gives q = 10, which shows 2 followed by the half glyph.
    uint32_t q = uint32_t(std::lround(seconds * 4));
    // A positive time that rounds to 0 is raised to one quarter, so 0.1 s shows as a quarter
    // instead of nothing.
    if (seconds > 0 && q == 0)
        q = 1;
    // Below one whole second, text 1 takes the place of the number, and any quarter glyph is
    // appended to it.
    const uint16_t* text = q < 4 ? TextEncodeString(1) : TextEncodeStringArgs(4, 1, q / 4, 0);
    static const wchar_t* const kGlyphs[4] = {nullptr, L"\u00BC", L"\u00BD", L"\u00BE"};
    if (const wchar_t* glyph = kGlyphs[q % 4])
        text = TextEncodeAppendArgs(text, 8, 7, glyph, 0);
    return text;
}
