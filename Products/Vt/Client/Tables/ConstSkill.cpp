#include "ConstSkill.h"
#include "EdError.h"
#include "RtlMath.h"
#include <array>
#include <iterator>

static constexpr uint32_t kNoText = 100298;  // the empty text

// Placeholder: every value of the skill rows but the id is game content we
// do not have. Until the content's rows replace them, the rows follow a
// fixed pattern so that every rule that reads the table has skills to act
// on: professions cycle through 0..10, most skills are of kind 1, and a few
// carry the bar flags or the titles 5 and 6. Row 0 (the empty bar slot)
// has no profession, kind, flag or title.
static constexpr ConstSkill::CSkill PlaceholderSkill(uint32_t id) {
    ConstSkill::CSkill s{};
    s.id = id;
    s.profession = uint8_t(id % 11);
    s.attribute = 51;
    s.title = kConstSkillTitleNone;
    s.sortNumber = id;
    s.kind = id == 0 || id % 16 == 15 ? 0 : 1;
    s.shownNumber = 99;
    s.recharge = 0;
    s.nameId = kNoText;
    s.descriptionIds[0] = s.descriptionIds[1] = kNoText;
    if (id == 0)
        return s;
    switch (id % 10) {
    case 3: s.flags = kConstSkillFlagRepeatable; break;
    case 5: s.flags = kConstSkillFlagOnePerBar; break;
    case 7: s.flags = kConstSkillFlagThreePerBar; break;
    default: break;
    }
    if (id % 50 == 21)
        s.title = 5;
    else if (id % 50 == 22)
        s.title = 6;
    return s;
}

static constexpr auto kSkills = [] {
    std::array<ConstSkill::CSkill, kConstSkillCount> t{};
    for (uint32_t i = 0; i < kConstSkillCount; ++i)
        t[i] = PlaceholderSkill(i);
    return t;
}();

static constinit ConstTable<ConstSkill::CSkill> s_skills{kSkills};

ConstTable<ConstSkill::CSkill>& ConstSkillTable() {
    return s_skills;
}

static constexpr uint32_t kEnergyCosts[] = {0,  1,  2,  3,  4,  5,   6,   7,   8,         9,
                                            10, 15, 25, 40, 60, 90, 135, 200, 4294967295u};
static_assert(std::size(kEnergyCosts) == 19);

const ConstSkill::CSkill* ConstSkillGet(uint32_t skill) {
    ASSERT(skill < s_skills.Count());
    return &s_skills[skill];
}

const uint32_t* ConstSkillEnergyCost(uint32_t index) {
    ASSERT(index < std::size(kEnergyCosts));
    return &kEnergyCosts[index];
}

int32_t ConstSkillScale(int32_t rank, int32_t low, int32_t high) {
    // The product wraps in 32 bits as the shared rule does; the rounding
    // input is held inside the range that the rounding accepts, which any
    // real rank and value stays well within.
    int32_t product = int32_t(uint32_t(int64_t(high) - low) * uint32_t(rank));
    float scaled = float(product) * 0.06666667f;
    if (scaled > 2097151.0f)
        scaled = 2097151.0f;
    if (scaled < -2097151.0f)
        scaled = -2097151.0f;
    int64_t value = int64_t(MathRoundI(scaled)) + low;
    if (value < 0)
        return 0;
    return value > INT32_MAX ? INT32_MAX : int32_t(value);
}

uint32_t ConstSkillIsSpecialType(uint32_t type) {
    return type == 3 || type == 15 || type == 16 || type == 20;
}

uint32_t ConstSkillBarConflicts(uint32_t skill, uint32_t slot, const uint32_t bar[8]) {
    ASSERT(bar);
    ASSERT(slot < 8);
    const ConstSkill::CSkill* s = ConstSkillGet(skill);
    uint32_t mask = 0;
    uint32_t limited = 0;  // entries with the three-per-bar flag met so far
    for (int i = 7; i >= 0; --i) {
        const ConstSkill::CSkill* other = ConstSkillGet(bar[i]);
        uint32_t bit = 1u << i;
        bool elsewhere = uint32_t(i) != slot;
        // The first rule that holds decides; the later ones are not tried.
        if (bar[i] == skill && !(s->flags & kConstSkillFlagRepeatable)) {
            mask |= bit;
            continue;
        }
        if (elsewhere && (s->flags & other->flags & kConstSkillFlagOnePerBar)) {
            mask |= bit;
            continue;
        }
        if (elsewhere && (s->flags & other->flags & kConstSkillFlagThreePerBar)) {
            if (++limited >= 3) {
                mask |= bit;
                continue;
            }
        }
        if ((s->title == 5 && other->title == 6) || (s->title == 6 && other->title == 5))
            mask |= bit;
    }
    return mask;
}
