/*
 * Turns a group of modifier words into the name builder's lines, conditions, prefix and suffix.
 * ItemNameDecodeModifiers walks the group and splits each word into its fields. It skips hidden
 * and form-3 words, and hands name words (ids 7 and 595) to NameWord, which sets name flags that
 * only the next acting word sees. Every other word must pass WordFits before Act writes its text.
 * Some words only store values in the builder (pendingValue, pendingAttrib, damageType) for a
 * later word, and some look ahead to the end of the whole list, so a word can give way to a later
 * word of the same id or to a partner.
 */
#include "ItemNameLocal.h"
#include "ConstItem.h"
#include "ConstSkill.h"
#include "EdError.h"
#include "Log.h"
#include <cstdlib>
#include <iterator>

// Modifier words come from the game server with every item:
//   bits 0-7 A, 8-17 B (Bs: signed), 0-17 C (Cs: signed), 18 hidden,
//   19 last word of its group, 20-29 id, 30-31 form (3: skipped; 2: the
//   condition form of id 6).
// Every value that indexes a table is checked against the table's rows in
// force before the word acts: a word that would read past one is logged and
// skipped whole.

namespace {

// One word after Split. raw is kept for bits that have no field here, such as bit 0, bit 17 and
// the 16-bit fields read by name words and id 638.
struct CWord {
    uint32_t raw;
    uint32_t a, b, c, id, form;
    int32_t bs, cs;
};

// b and c overlap, since c also covers the bits of a. bs and cs read b and c as two's complement:
// b of 1023 gives -1, b of 512 gives -512, and c of 0x3FFFF gives -1.
CWord Split(uint32_t w) {
    CWord x;
    x.raw = w;
    x.a = w & 0xFF;
    x.b = (w >> 8) & 0x3FF;
    x.c = w & 0x3FFFF;
    x.id = (w >> 20) & 0x3FF;
    x.form = w >> 30;
    x.bs = x.b >= 512 ? int32_t(x.b) - 1024 : int32_t(x.b);
    x.cs = x.c & 0x20000 ? int32_t(x.c) - 262144 : int32_t(x.c);
    return x;
}

// Name flags a name word leaves for the word that follows it.
enum : uint32_t {
    // Set by an upgrade name word (bit 17).
    kNameUpgrade = 1,
    // Set by a name word with bit 0 clear.
    kNamePrefix = 2,
    // Set by a name word with bit 0 set; read by suffix words such as 542, 546, 577 and 578.
    kNameSuffix = 4,
};

// The decoding of one group.
struct CGroup {
    // The builder that every line, condition and affix goes to.
    ItemNameBuilder* b;
    // Start of the group, so that cur[-2] is never read before it.
    const uint32_t* first;
    const uint32_t* cur;
    // End of the whole list rather than the group, so look-ahead also sees words of later groups.
    const uint32_t* listEnd;
    // Cleared once the word after a name word has acted.
    uint32_t nameFlags;
};

}  // namespace

// A damage type of 14 or more is none; one below has words in both tables.
static bool HasDamageType(uint32_t type) {
    return type < ConstItemDamageLineWordTable().Count() && type < ConstItemDamageNameWordTable().Count();
}

static bool HasAttrib(uint32_t attribute) {
    return attribute < ConstAttribTable().Count();
}

static bool HasSkill(uint32_t skill) {
    return skill < ConstSkillTable().Count();
}

static bool HasSlotText(uint32_t slot) {
    return slot < ConstItemSlotTextTable().Count();
}

// Both tables of class names and suffixes.
static bool HasClassName(uint32_t index) {
    return index < ConstItemCNameTable().Count() && index < ConstItemCSuffixTable().Count();
}

// The largest |second - first| x rank that the skill scaling rounds exactly.
constexpr int64_t kSkillScaleLimit = 15 * int64_t(2097151);

// Indexed with different offsets: id 611 reads index B, id 606 reads B + 3 and id 615 reads A + 2.
// WordFits checks each offset before Act reads it.
static constexpr uint32_t kNotes[] = {100298, 2444, 2445, 2446, 2448, 2449, 2450,
                                      2447,   74690, 74699, 100298, 84431, 84432};
// Read only by id 609, and only for item type 5.
static constexpr uint32_t kTypeNotes[] = {69416, 69417, 69418, 69419, 69420};

// A kind past the 30 entries gives kItemNameNoText, which ids 11, 20 and 625 treat as no text at
// all.
static uint32_t KindText(uint32_t kind) {
    static constexpr uint32_t kKinds[] = {100298, 34036, 931,   956,    948,   946,   950,   936,
                                          940,    32224, 960,   32222,  952,   100298, 911,  944,
                                          942,    100298, 100298, 923, 938,   958,   100298, 32219,
                                          32220,  954,   38863, 36382,  18450, 51773};
    static_assert(std::size(kKinds) == 30);
    return kind < std::size(kKinds) ? kKinds[kind] : kItemNameNoText;
}

// Returns false so that checks can be written as "ok || Refuse(...)" and still yield false after
// the log.
static bool Refuse(const CWord& w, const char* what) {
    LogPrintfA(2, "ItemNameDecodeModifiers(): word %08x (id %u) skipped: %s out of range", w.raw, w.id, what);
    return false;
}

// Searches from the word after the current one to the end of the list, so a matching word in a
// following group also counts as later.
static bool Later(const CGroup& g, uint32_t id) {
    return ItemNameFindModifier(id, g.cur + 1, g.listEnd) != nullptr;
}

static const uint16_t* Text(ItemNameBuilder* b, uint32_t i, uint32_t stringId) {
    return ItemNameText(b, i, stringId);
}

static const uint16_t* AttribText(ItemNameBuilder* b, uint32_t i, uint32_t attribute) {
    return Text(b, i, ConstAttribNameId(attribute));
}

// L(f; t; v) and L0: part 1 style 2, or part 0 style 1.
static void L(ItemNameBuilder* b, uint32_t f, const uint16_t* t, uint32_t v) {
    ItemNameSetLine(b, 1, 2);
    ItemNameAddLine(b, f, 10u, t, 1u, v);
}

static void L0(ItemNameBuilder* b, uint32_t f, const uint16_t* t, uint32_t v) {
    ItemNameSetLine(b, 0, 1);
    ItemNameAddLine(b, f, 10u, t, 1u, v);
}

// Negative values use format 2430 with their magnitude; for example, -5 becomes 2430 with 5.
// Widening to 64 bits before negating keeps INT32_MIN from overflowing.
static void SignedL(ItemNameBuilder* b, const uint16_t* t, int32_t v) {
    if (v >= 0)
        L(b, 2436, t, uint32_t(v));
    else
        L(b, 2430, t, uint32_t(-int64_t(v)));
}

static void SignedL0(ItemNameBuilder* b, const uint16_t* t, int32_t v) {
    if (v >= 0)
        L0(b, 2436, t, uint32_t(v));
    else
        L0(b, 2430, t, uint32_t(-int64_t(v)));
}

static void SignedPercentL(ItemNameBuilder* b, const uint16_t* t, int32_t v) {
    if (v >= 0)
        L(b, 2437, t, uint32_t(v));
    else
        L(b, 2431, t, uint32_t(-int64_t(v)));
}

// Besides the condition, marks the builder as having a requirement.
static void RequirementCondition(ItemNameBuilder* b, uint32_t stringId, const uint16_t* s, uint32_t n) {
    ItemNameAddCondition(b, stringId, 10u, s, 1u, n);
    b->state |= kItemStateRequirement;
}

// R: the item's requirement as a condition; the caller checked the
// attribute.
static void Requirement(ItemNameBuilder* b) {
    RequirementCondition(b, 2473, AttribText(b, 0, b->reqAttrib), b->reqValue);
}

// True only on the word right after a suffix name word, while affixes are allowed and no suffix is
// set yet, so the first word to fill the suffix wins.
static bool SuffixOpen(const CGroup& g) {
    return (g.nameFlags & kNameSuffix) && ItemNameAffixAllowed(g.b) && g.b->suffix.Empty();
}

// suffix-if(s): text 8 around s.
static void SuffixIf(const CGroup& g, const uint16_t* s) {
    if (SuffixOpen(g))
        TextEncodeToBuffer(&g.b->suffix, 8, 10u, s, 0u);
}

// The attribute's name, or with a rank of 1 to 3 the name with its rank
// word, into scratch array 2 (arrays 0 and 1 hold the parts).
static const uint16_t* RankName(ItemNameBuilder* b, uint32_t nameId, uint32_t rank) {
    // A rank outside 1 to 3 gives the bare name.
    if (rank < 1 || rank > 3)
        return TextEncodeIdToBuffer(&b->scratch[2], nameId);
    const uint16_t* name = Text(b, 0, nameId);
    static constexpr uint32_t kRankWords[] = {2394, 2395, 2396};
    // Rank 2, for example, picks the second rank word, 2395.
    const uint16_t* word = Text(b, 1, kRankWords[rank - 1]);
    return TextEncodeToBuffer(&b->scratch[2], 2443, 10u, name, 11u, word, 0u);
}

// The damage line of id 584 and of the requirement damage lines.
static void DamageLine(const CWord& w, ItemNameBuilder* b) {
    // Without a damage type the line shows A and B alone. Otherwise the damage type's line word is
    // added, and the style is 2 while the prefix came from a damage type.
    if (b->damageType == kItemNameNoDamage) {
        ItemNameSetLine(b, 0, 1);
        ItemNameAddLine(b, 2440, 10u, Text(b, 0, 2382), 1u, w.a, 2u, w.b);
        return;
    }
    ItemNameSetLine(b, 0, b->state & kItemStateDamagePrefix ? 2 : 1);
    const uint16_t* label = Text(b, 0, 2382);
    const uint16_t* damage = Text(b, 1, ConstItemDamageLineWordId(b->damageType));
    ItemNameAddLine(b, 2441, 10u, label, 11u, damage, 1u, w.a, 2u, w.b);
}

// group must be 45 to 50: group 47 gives {6, 4, 5, 7} with a count of 4. Callers keep to this
// range (RequirementDamageLines checks it, and id 636 passes 45).
static const uint32_t* AttribGroup(uint32_t group, uint32_t* count) {
    static constexpr uint32_t kGroups[6][5] = {
        {16, 0, 6, 12, 36}, {0, 1, 2, 3}, {6, 4, 5, 7}, {12, 8, 9, 10, 11}, {16, 13, 15, 14}, {32, 33, 34, 36},
    };
    static constexpr uint32_t kCounts[6] = {5, 4, 4, 5, 4, 4};
    *count = kCounts[group - 45];
    return kGroups[group - 45];
}

// Each attribute gets its own damage line and requirement condition, flushed as one line. The
// damage-prefix flag is cleared afterwards, so later damage lines use style 1.
static void RequirementDamageLines(const CWord& w, ItemNameBuilder* b) {
    uint32_t single = b->reqAttrib;
    const uint32_t* attributes = &single;
    uint32_t count = 1;
    if (b->reqAttrib >= 45 && b->reqAttrib <= 50)
        attributes = AttribGroup(b->reqAttrib, &count);
    for (uint32_t i = 0; i < count; ++i) {
        DamageLine(w, b);
        RequirementCondition(b, 2473, AttribText(b, 0, attributes[i]), b->reqValue);
        ItemNameFlush(b);
    }
    b->state &= ~kItemStateDamagePrefix;
}

// Three lines by tier, or one for the types with a single tier.
static void TieredLines(ItemNameBuilder* b, uint32_t f, uint32_t labelId, uint32_t v) {
    uint32_t type = b->itemType;
    if (type == 4 || type == 13 || type == 16 || type == 7 || type == 19) {
        // Type 7 triples the value and type 19 doubles it; a value of 5 on a type 7 item shows 15.
        uint32_t scale = type == 7 ? 3 : type == 19 ? 2 : 1;
        L(b, f, Text(b, 1, labelId), scale * v);
        ItemNameFlush(b);
        return;
    }
    static constexpr struct {
        uint32_t scale;
        uint32_t condition;
    } kTiers[] = {{3, 51815}, {2, 51816}, {1, 51817}};
    // The other types get three flushed lines, scaled by 3, 2 and 1, each with its own tier
    // condition.
    for (const auto& tier : kTiers) {
        L(b, f, Text(b, 1, labelId), tier.scale * v);
        ItemNameAddCondition(b, tier.condition);
        ItemNameFlush(b);
    }
}

// The rank of a skill line: rank step k (0 counts as 1) gives
// ((k - 1) x 15 + 1) / 2.
static uint32_t SkillRank(uint32_t k) {
    // Step 0 is read as 1. Step 1 gives rank 0, step 2 gives 16 / 2 = 8, and step 4 gives 46 / 2 =
    // 23.
    if (k == 0)
        k = 1;
    return ((k - 1) * 15 + 1) / 2;
}

// Whether the skill's value at the rank of step k stays in the range that
// the scaling rounds; the product must not wrap either.
static bool SkillScalable(const ConstSkill::CSkill* s, uint32_t k) {
    // The stored words are read as signed before the spread is taken in 64 bits. A spread of 100
    // at step 4, for example, is 2300, well within the limit.
    int64_t spread = std::llabs(int64_t(int32_t(s->scaled[1])) - int32_t(s->scaled[0]));
    return spread * SkillRank(k) <= kSkillScaleLimit;
}

// The skill and its step have passed SkillFits in WordFits. Flag 0x10000 adds condition 2481, or
// else 0x20000 adds 2482, and the description carries the value scaled to the step's rank.
static void SkillLine(const CGroup& g, uint32_t skill, uint32_t k) {
    ItemNameBuilder* b = g.b;
    const ConstSkill::CSkill* s = ConstSkillGet(skill);
    if (k == 0)
        k = 1;
    if (SuffixOpen(g))
        TextEncodeToBuffer(&b->suffix, 8, 10u, RankName(b, s->nameId, k), 0u);
    if (s->flags & 0x10000)
        ItemNameAddCondition(b, 2481);
    else if (s->flags & 0x20000)
        ItemNameAddCondition(b, 2482);
    int32_t value = ConstSkillScale(int32_t(SkillRank(k)), int32_t(s->scaled[0]), int32_t(s->scaled[1]));
    const uint16_t* description = TextEncodeToBuffer(&b->scratch[1], s->descriptionIds[0], 1u, uint32_t(value), 0u);
    ItemNameSetLine(b, 1, 2);
    ItemNameAddLine(b, 8, 10u, description);
    ItemNameFlush(b);
}

static bool SkillFits(const CWord& w, uint32_t skill, uint32_t k) {
    if (!HasSkill(skill))
        return Refuse(w, "skill");
    if (!SkillScalable(ConstSkillGet(skill), k))
        return Refuse(w, "skill rank");
    return true;
}

// The name words (ids 7 and 595); false for an index past the table.
static bool NameWord(CGroup& g, const CWord& w) {
    ItemNameBuilder* b = g.b;
    // The name-word index sits in bits 1 to 16 of the raw word.
    uint32_t index = (w.raw >> 1) & 0xFFFF;
    if (index >= ConstItemNameWordTable().Count())
        return Refuse(w, "name word");
    uint32_t name = ConstItemNameWordId(index);
    // Only the first upgrade name word per builder takes effect, but every one sets the upgrade
    // flag. Its name becomes targetName, and only items not of type 8 get a line for it.
    if (w.raw & 0x20000) {
        g.nameFlags |= kNameUpgrade;
        if (b->state & kItemStateUpgradeName)
            return true;
        b->targetName = name;
        if (b->itemType != 8 && name != kItemNameNoText) {
            ItemNameSetLine(b, 1, 2);
            ItemNameAddLine(b, 56261, 10u, Text(b, 0, name));
            ItemNameFlush(b);
        }
        b->state |= kItemStateUpgradeName;
        return true;
    }
    bool suffix = w.raw & 1;
    g.nameFlags |= suffix ? kNameSuffix : kNamePrefix;
    uint32_t seen = suffix ? kItemStateSuffixName : kItemStatePrefixName;
    // Only the first prefix, or first suffix, name word per builder fills an affix, but later ones
    // still set their name flag for the next word.
    if (b->state & seen)
        return true;
    Array<uint16_t>* affix = suffix ? &b->suffix : &b->prefix;
    if (name != kItemNameNoText && ItemNameAffixAllowed(b) && affix->Empty())
        TextEncodeIdToBuffer(affix, name);
    b->state |= seen;
    return true;
}

// Checks the values a word reads from tables before it acts.
static bool WordFits(const CGroup& g, const CWord& w) {
    // Ids that read no table fall to the default and pass. Every case mirrors the table reads of
    // the same id in Act.
    const ItemNameBuilder* b = g.b;
    // The attributes of the requirement groups 45-50 all lie below 45, so a
    // group whose number has a row has rows for its members too.
    bool reqAttribOk = HasAttrib(b->reqAttrib);
    switch (w.id) {
    case 1:
    case 14:
    case 542:
    case 543:
    case 577: return HasAttrib(w.b) || Refuse(w, "attribute");
    // A B at or above kItemNameNoDamage passes, because Act then uses text 3 instead of reading
    // the tables.
    case 5: return w.b >= kItemNameNoDamage || HasDamageType(w.b) || Refuse(w, "damage type");
    case 8:
    case 532: return HasClassName(w.b) || Refuse(w, "class name");
    case 529:
    case 587: return HasDamageType(w.b) || Refuse(w, "damage type");
    case 545:
    case 569: return HasAttrib(w.a) || Refuse(w, "attribute");
    case 546:
    case 548:
        // The class suffix reads the class index that id 8 stored, but only when Act will use it:
        // a suffix flag and id 8 two words back.
        if ((g.nameFlags & kNameSuffix) && g.cur - g.first >= 2 && ((g.cur[-2] >> 20) & 0x3FF) == 8 &&
            !HasClassName(b->pendingValue))
            return Refuse(w, "class suffix");
        return true;
    case 578:
        if (!HasSkill(w.c))
            return Refuse(w, "skill");
        return HasAttrib(b->pendingAttrib) || Refuse(w, "attribute");
    case 582:
    case 583: return HasSkill(w.c) || Refuse(w, "skill");
    case 589: return w.b < ConstItemPropertyNameTable().Count() || Refuse(w, "property");
    // When a 601 follows, 600 only stores the skill, and 601 checks it with its own step.
    case 600: return Later(g, 601) || SkillFits(w, w.c, 1);
    case 601: return SkillFits(w, b->pendingValue, w.c + 1);
    case 603: return w.b < ItemTypeTable().Count() || Refuse(w, "item type");
    // Only checked while type notes are on, since Act reads the table only then.
    case 606: return !(b->state & kItemStateTypeNotes) || w.b + 3 < std::size(kNotes) || Refuse(w, "note");
    case 609: return b->itemType != 5 || w.b < std::size(kTypeNotes) || Refuse(w, "note");
    case 611: return w.b < std::size(kNotes) || Refuse(w, "note");
    case 615: return w.a + 2 < std::size(kNotes) || Refuse(w, "note");
    case 629:
    case 646: return HasDamageType(w.a) || Refuse(w, "damage type");
    case 631:
        // A none slot is skipped in Act too, so it needs no row.
        if (w.a == kItemSlotNone || w.b == kItemSlotNone)
            return true;
        return (HasSlotText(w.a) && HasSlotText(w.b)) || Refuse(w, "slot");
    case 632: return w.c < ConstItemTextTable().Count() || Refuse(w, "item text");
    case 634:
    case 635:
    case 637:
    case 641: return reqAttribOk || Refuse(w, "requirement attribute");
    case 636: return reqAttribOk || Refuse(w, "requirement attribute");
    // The skill is in the low 16 bits and the step in bits 16 and 17 plus one, so the step runs
    // from 1 to 4.
    case 638: return SkillFits(w, w.raw & 0xFFFF, ((w.raw >> 16) & 3) + 1);
    case 640:
    case 642:
    case 643:
        // No requirement attribute is allowed, because Act then uses fallback text.
        return b->reqAttrib == kItemNameNoAttrib || reqAttribOk || Refuse(w, "requirement attribute");
    case 644: {
        // The attribute comes from the first id-542 word after this one, if any.
        const uint32_t* upgrade = ItemNameFindModifier(542, g.cur + 1, g.listEnd);
        return !upgrade || HasAttrib((*upgrade >> 8) & 0x3FF) || Refuse(w, "attribute");
    }
    case 645: return w.b == kItemSlotNone || HasSlotText(w.b) || Refuse(w, "slot");
    default: return true;
    }
}

// Conditions without arguments by id.
static uint32_t PlainCondition(uint32_t id) {
    // 0 means the id is not a plain condition; Act checks this before its switch.
    switch (id) {
    case 3: return 2477;
    case 4: return 2480;
    case 9: return 2484;
    case 10: return 2496;
    case 12: return 2489;
    case 13: return 2495;
    case 17: return 2490;
    case 18: return 52062;
    case 19: return 52064;
    default: return 0;
    }
}

// Assumes the word passed WordFits, so table reads here are in range.
static void Act(CGroup& g, const CWord& w) {
    ItemNameBuilder* b = g.b;
    if (uint32_t plain = PlainCondition(w.id)) {
        ItemNameAddCondition(b, plain);
        return;
    }
    switch (w.id) {
    case 1: RequirementCondition(b, 2473, AttribText(b, 0, w.b), w.a); break;
    case 5:
        // A B at or above kItemNameNoDamage shows text 3 instead of a damage word.
        ItemNameAddCondition(b, 2476, 10u, Text(b, 0, HasDamageType(w.b) ? ConstItemDamageLineWordId(w.b) : 3));
        break;
    case 6:
        // Form 2 makes id 6 a requirement condition; any other form gives a line with B.
        if (w.form == 2) {
            RequirementCondition(b, 2473, Text(b, 0, 2390), w.b);
        } else {
            ItemNameSetLine(b, 2, 0);
            ItemNameAddLine(b, 2474, 10u, Text(b, 0, 2389), 1u, w.b);
        }
        break;
    case 8:
        ItemNameAddCondition(b, 2479, 10u, Text(b, 0, ConstItemCNameId(w.b)));
        // The class index is stored for a class suffix on a later 546 or 548.
        b->pendingValue = w.b;
        break;
    case 11:
    case 20:
        if (KindText(w.b) != kItemNameNoText) {
            ItemNameAddCondition(b, w.id == 11 ? 52124 : 52125, 10u, Text(b, 0, KindText(w.b)));
            b->state |= kItemStateRequirement;
        }
        break;
    case 14: RequirementCondition(b, 2483, AttribText(b, 0, w.b), w.a); break;
    case 15: ItemNameAddCondition(b, 27726, 1u, w.b); break;
    case 16: ItemNameAddCondition(b, 31874, 1u, w.b); break;
    case 513:
    case 514:
        ItemNameAddCondition(b, w.id == 513 ? 2484 : 2485);
        L(b, 2430, Text(b, 0, 2372), w.a);
        break;
    case 515:
    // Shows 100 minus B; a B of 80 shows 20.
    case 516: L(b, 2431, Text(b, 0, w.id == 515 ? 2374 : 2375), 100 - w.b); break;
    case 517:
    case 518: L(b, 2431, Text(b, 0, w.id == 517 ? 2379 : 2380), w.a); break;
    case 519:
        ItemNameAddCondition(b, 2439, 10u, Text(b, 0, 2376), 1u, w.b);
        L(b, 2430, Text(b, 0, 56143), w.a);
        break;
    case 520:
    case 521:
    case 522: {
        static constexpr uint32_t kConditions[] = {2487, 2488, 2490};
        ItemNameAddCondition(b, kConditions[w.id - 520]);
        L(b, 2430, Text(b, 0, 56143), w.a);
        break;
    }
    case 523:
    case 524:
    case 525:
    case 526: {
        static constexpr uint32_t kLabels[] = {2383, 2385, 2386, 2387};
        L(b, 2430, Text(b, 0, kLabels[w.id - 523]), w.a);
        break;
    }
    case 527: SignedL(b, Text(b, 0, 2372), w.bs); break;
    case 528: L(b, 2436, Text(b, 0, 2372), w.a); break;
    case 529:
        ItemNameAddCondition(b, 2476, 10u, Text(b, 0, ConstItemDamageLineWordId(w.b)));
        L(b, 2436, Text(b, 0, 2372), w.a);
        break;
    case 530:
    case 531:
    case 533:
    case 534:
        ItemNameAddCondition(b, w.id <= 531 ? 2477 : 2480);
        L(b, 2436, Text(b, 0, 2372), w.a);
        break;
    case 532:
        ItemNameAddCondition(b, 2479, 10u, Text(b, 0, ConstItemCNameId(w.b)));
        L(b, 2436, Text(b, 0, 2372), w.a);
        break;
    case 535:
    case 536:
    case 537:
    case 540: {
        uint32_t condition = w.id == 535 ? 2484 : w.id == 536 ? 2485 : w.id == 537 ? 2487 : 2488;
        ItemNameAddCondition(b, condition);
        L(b, 2436, Text(b, 0, 2372), w.a);
        break;
    }
    case 538:
    case 539:
        ItemNameAddCondition(b, w.id == 538 ? 2492 : 2491, 10u, Text(b, 0, 2386), 1u, w.b);
        L(b, 2436, Text(b, 0, 2372), w.a);
        break;
    case 541: L(b, 2437, Text(b, 0, 2374), w.b); break;
    case 542:
    case 543:
        if (SuffixOpen(g))
            SuffixIf(g, RankName(b, ConstAttribNameId(w.b), w.a));
        ItemNameAddCondition(b, w.id == 542 ? 2482 : 2481);
        L(b, 2436, AttribText(b, 0, w.b), w.a);
        break;
    case 544:
        ItemNameAddCondition(b, 2439, 10u, Text(b, 0, 2376), 1u, w.b);
        ItemNameSetLine(b, 1, 2);
        ItemNameAddLine(b, 2432, 10u, Text(b, 0, 2375));
        break;
    case 545:
    case 569: {
        ItemNameAddCondition(b, 2439, 10u, Text(b, 0, 2376), 1u, w.b);
        ItemNameSetLine(b, 1, 2);
        const uint16_t* label = Text(b, 0, w.id == 545 ? 2375 : 2392);
        ItemNameAddLine(b, 2433, 10u, label, 11u, AttribText(b, 1, w.a));
        break;
    }
    case 546:
    case 548:
        // Fills the suffix from the class index stored by id 8, when the words run id 8, then a
        // suffix name word, then this word, and the suffix is still empty.
        if ((g.nameFlags & kNameSuffix) && g.cur - g.first >= 2 && ((g.cur[-2] >> 20) & 0x3FF) == 8 &&
            ItemNameAffixAllowed(b) && b->suffix.Empty())
            TextEncodeIdToBuffer(&b->suffix, ConstItemCSuffixId(b->pendingValue));
        if (w.id == 546)
            SignedL(b, Text(b, 0, 2382), w.bs);
        else
            SignedPercentL(b, Text(b, 0, 2382), w.bs);
        break;
    case 547: L(b, 2437, Text(b, 0, 2380), w.a); break;
    case 549:
    case 550:
    case 553:
    case 554: {
        uint32_t condition = w.id == 549 ? 2478 : w.id == 550 ? 2487 : w.id == 553 ? 2488 : 2490;
        ItemNameAddCondition(b, condition);
        L(b, 2437, Text(b, 0, 2380), w.a);
        break;
    }
    case 551:
    case 552:
        ItemNameAddCondition(b, w.id == 551 ? 2492 : 2491, 10u, Text(b, 0, 2386), 1u, w.b);
        L(b, 2437, Text(b, 0, 2380), w.a);
        break;
    case 555:
        ItemNameSetLine(b, 1, 2);
        ItemNameAddLine(b, 2466, 1u, w.a);
        break;
    case 556:
        // Only the last 556 in the list shows a line.
        if (!Later(g, 556))
            SignedL0(b, Text(b, 0, 2071), w.bs);
        break;
    case 557: L(b, 2436, Text(b, 0, 2383), w.a); break;
    case 558: SignedL(b, Text(b, 0, 2072), w.bs); break;
    case 559:
    case 562:
        ItemNameAddCondition(b, w.id == 559 ? 2487 : 2488);
        L(b, 2436, Text(b, 0, 2383), w.a);
        break;
    case 560:
    case 561:
        ItemNameAddCondition(b, w.id == 560 ? 2492 : 2491, 10u, Text(b, 0, 2386), 1u, w.b);
        L(b, 2436, Text(b, 0, 2383), w.a);
        break;
    case 563: SignedL(b, Text(b, 0, 2069), w.bs); break;
    case 565: SignedL(b, Text(b, 0, 2070), w.bs); break;
    case 613: SignedL(b, Text(b, 0, 2071), w.bs); break;
    case 619: SignedL(b, Text(b, 0, 56143), w.bs); break;
    case 564: L(b, 2436, Text(b, 0, 2386), w.b); break;
    case 566:
    case 567:
    case 568: {
        static constexpr uint32_t kConditions[] = {2487, 2488, 2490};
        ItemNameAddCondition(b, kConditions[w.id - 566]);
        L(b, 2436, Text(b, 0, 2386), w.b);
        break;
    }
    case 570:
        ItemNameAddCondition(b, 2439, 10u, Text(b, 0, 2376), 1u, w.b);
        if (w.a == 1)
            ItemNameSetLine(b, 0, 1);
        else
            ItemNameSetLine(b, 1, 2);
        ItemNameAddLine(b, 2432, 10u, Text(b, 0, 2392));
        break;
    case 571:
        ItemNameAddCondition(b, 2439, 10u, Text(b, 0, 2376), 1u, w.a);
        ItemNameSetLine(b, 1, 2);
        ItemNameAddLine(b, 2465);
        break;
    case 572:
        if (!Later(g, 572))
            L0(b, 2438, Text(b, 0, 2372), w.b);
        break;
    case 573:
        // Level 0 shows the range A to B. Otherwise the value moves from A towards B by level/20
        // of the gap: A 10, B 30, level 5 gives 10 + 100 / 20 = 15, and A 30, B 10, level 3 gives
        // 30 - 3 = 27.
        if (b->level == 0) {
            ItemNameSetLine(b, 0, 1);
            ItemNameAddLine(b, 2440, 10u, Text(b, 0, 2372), 1u, w.a, 2u, w.b);
        } else {
            // Rounded down; computed wide so that B below A or a high
            // level cannot wrap into a huge bonus.
            int64_t scaled = (int64_t(w.b) - int64_t(w.a)) * int64_t(b->level);
            // Negative products round towards minus infinity: -60 gives -3, and -61 gives -4.
            int64_t step = scaled >= 0 ? scaled / 20 : -((-scaled + 19) / 20);
            int64_t value = int64_t(w.a) + step;
            if (value < 0)
                value = 0;
            if (value > int64_t(UINT32_MAX))
                value = UINT32_MAX;
            L0(b, 2438, Text(b, 0, 2372), uint32_t(value));
        }
        ItemNameAddCondition(b, 51163);
        break;
    case 574: L(b, 2437, Text(b, 0, 2373), w.a); break;
    case 575:
        ItemNameAddCondition(b, 2439, 10u, Text(b, 0, 2376), 1u, w.b);
        L(b, 2437, Text(b, 0, 2373), w.a);
        break;
    case 577:
        if (SuffixOpen(g))
            TextEncodeIdToBuffer(&b->suffix, ConstAttribNameId(w.b));
        ItemNameAddCondition(b, 2497, 1u, w.a);
        L(b, 2436, AttribText(b, 0, w.b), 1);
        break;
    case 578: {
        uint32_t nameId = ConstSkillGet(w.c)->nameId;
        SuffixIf(g, Text(b, 0, nameId));
        ItemNameAddCondition(b, 2494, 10u, Text(b, 0, nameId));
        // The attribute and value come from the last id-579 word.
        L(b, 2436, AttribText(b, 0, b->pendingAttrib), b->pendingValue);
        break;
    }
    case 579:
        // Stores the value and attribute for a later 578.
        b->pendingValue = w.a;
        b->pendingAttrib = w.b;
        break;
    case 580:
        ItemNameSetLine(b, 0, 1);
        ItemNameAddLine(b, 2464, 1u, w.b);
        break;
    case 581:
        ItemNameSetLine(b, 1, 0);
        ItemNameAddLine(b, 2438, 10u, Text(b, 0, 2377), 1u, w.c);
        break;
    case 582:
    case 583:
        ItemNameAddCondition(b, 2481);
        ItemNameSetLine(b, 1, 2);
        ItemNameAddLine(b, w.id == 582 ? 2468 : 2471, 10u, Text(b, 0, ConstSkillGet(w.c)->nameId));
        break;
    case 584:
        // Only the last 584 in the list shows the damage line.
        if (!Later(g, 584)) {
            DamageLine(w, b);
            b->state &= ~kItemStateDamagePrefix;
        }
        break;
    case 585:
        // Shows only the part above 100: a B of 130 shows 30.
        if (w.b > 100) {
            ItemNameSetLine(b, 1, 1);
            ItemNameAddLine(b, 2437, 10u, Text(b, 0, 2380), 1u, w.b - 100);
        }
        break;
    case 587:
        // The damage type stays for later 584 and 634 lines. The prefix is filled only right after
        // a prefix name word.
        b->damageType = w.b;
        if ((g.nameFlags & kNamePrefix) && ItemNameAffixAllowed(b) && b->prefix.Empty()) {
            TextEncodeIdToBuffer(&b->prefix, ConstItemDamageNameWordId(w.b));
            b->state |= kItemStateDamagePrefix;
        }
        if (b->itemType == 8) {
            ItemNameSetLine(b, 1, 2);
            const uint16_t* label = Text(b, 0, 2380);
            ItemNameAddLine(b, 2443, 10u, label, 11u, Text(b, 1, ConstItemDamageLineWordId(w.b)));
        }
        break;
    case 589:
        // B of 0 does nothing. B of 1 also adds a line. Any other B fills an empty suffix without
        // a suffix name word and marks the alt name.
        if (w.b == 0)
            break;
        if (w.b == 1) {
            ItemNameSetLine(b, 0, 1);
            const uint16_t* label = Text(b, 0, 2378);
            ItemNameAddLine(b, 2442, 10u, label, 11u, Text(b, 1, ConstItemPropertyNameId(w.b)));
        }
        if (ItemNameAffixAllowed(b) && b->suffix.Empty())
            TextEncodeToBuffer(&b->suffix, 8, 10u, Text(b, 0, ConstItemPropertyNameId(w.b)), 0u);
        b->state |= kItemStateAltName;
        break;
    case 593: L(b, 2438, Text(b, 0, 2384), w.a); break;
    case 594: L(b, 2438, Text(b, 0, 2388), w.b); break;
    case 596: L(b, 2439, Text(b, 0, 2391), w.a); break;
    case 600:
        // With a 601 later in the list, this word only stores the skill, and the 601 writes the
        // line at its step.
        if (Later(g, 601))
            b->pendingValue = w.c;
        else
            SkillLine(g, w.c, 1);
        break;
    // The step is C + 1, using the skill stored by the 600.
    case 601: SkillLine(g, b->pendingValue, w.c + 1); break;
    case 602:
        ItemNameAddCondition(b, 2439, 10u, Text(b, 0, 2376), 1u, w.a);
        ItemNameSetLine(b, 1, 2);
        ItemNameAddLine(b, 2467);
        break;
    case 603: {
        uint32_t t = ItemTypeNameId(w.b);
        if (t == kItemNameNoText)
            break;
        ItemNameSetLine(b, 2, 0);
        const uint16_t* typeName = Text(b, 0, t);
        // Type 8 items with flag 0x4000000 wrap the type name in text 56363.
        if (b->itemType == 8 && (b->itemFlags & 0x4000000))
            typeName = TextEncodeToBuffer(&b->scratch[1], 56363, 10u, typeName, 0u);
        ItemNameAddLine(b, 37404, 10u, typeName);
        break;
    }
    case 606:
        if ((b->state & kItemStateTypeNotes) && kNotes[w.b + 3] != kItemNameNoText) {
            ItemNameSetLine(b, 2, 0);
            ItemNameAddLine(b, kNotes[w.b + 3]);
        }
        break;
    case 607:
    case 608:
        ItemNameSetLine(b, 1, 2);
        ItemNameAddLine(b, w.id == 607 ? 2470 : 2469);
        break;
    case 609:
        if (b->itemType == 5) {
            ItemNameSetLine(b, 2, 0);
            ItemNameAddLine(b, 69415, 10u, Text(b, 0, kTypeNotes[w.b]));
        }
        break;
    case 610:
        ItemNameSetLine(b, 1, 1);
        ItemNameAddLine(b, 2505);
        break;
    case 611:
        if (kNotes[w.b] != kItemNameNoText) {
            ItemNameSetLine(b, 2, 0);
            ItemNameAddLine(b, kNotes[w.b]);
        }
        break;
    case 615:
        ItemNameSetLine(b, 2, 1);
        ItemNameAddLine(b, kNotes[w.a + 2], 1u, w.b);
        break;
    case 620: TieredLines(b, 2436, 2383, w.a); break;
    case 621: TieredLines(b, 2436, 2386, w.b); break;
    case 622:
    case 623:
    case 626: {
        // Three flushed lines with the same value, each with condition argument 1, 3 and 5, or 1,
        // 2 and 3 for id 623.
        static constexpr uint32_t kOdd[] = {1, 3, 5};
        static constexpr uint32_t kRun[] = {1, 2, 3};
        uint32_t condition = w.id == 622 ? 27726 : w.id == 623 ? 31874 : 52063;
        const uint32_t* list = w.id == 623 ? kRun : kOdd;
        for (uint32_t i = 0; i < 3; ++i) {
            uint32_t k = list[i];
            L(b, 2436, Text(b, 0, 2372), w.b);
            ItemNameAddCondition(b, condition, 1u, k);
            ItemNameFlush(b);
        }
        break;
    }
    case 624:
        // One flushed line for each attribute from 8 to 11, each required at A.
        for (uint32_t attribute = 8; attribute <= 11; ++attribute) {
            L(b, 2436, Text(b, 0, 2372), w.b);
            ItemNameAddCondition(b, 2473, 10u, AttribText(b, 0, attribute), 1u, w.a);
            ItemNameFlush(b);
        }
        break;
    case 625:
        if (KindText(w.a) == kItemNameNoText)
            break;
        // One flushed line for each step from 1 to 4, skipped as a whole when the kind has no
        // text.
        for (uint32_t k = 1; k <= 4; ++k) {
            L(b, 2436, Text(b, 0, 2372), w.b);
            ItemNameAddCondition(b, 52126, 10u, Text(b, 0, KindText(w.a)), 1u, k);
            ItemNameFlush(b);
        }
        break;
    case 627:
        // One flushed line for each of four thresholds, from 80 down to 20.
        for (uint32_t k : {80u, 60u, 40u, 20u}) {
            L(b, 2436, Text(b, 0, 2372), w.b);
            ItemNameAddCondition(b, 2491, 10u, Text(b, 0, 2386), 1u, k);
            ItemNameFlush(b);
        }
        break;
    case 628:
        ItemNameAddCondition(b, 53730);
        L(b, 2436, Text(b, 0, 2372), w.b);
        break;
    case 629:
    case 646: TieredLines(b, 53729, ConstItemDamageLineWordId(w.a), w.b); break;
    case 631:
        if (w.a == kItemSlotNone || w.b == kItemSlotNone)
            break;
        ItemNameAddCondition(b, 2482);
        ItemNameSetLine(b, 1, 2);
        ItemNameAddLine(b, 2471, 10u, Text(b, 0, ConstItemSlotTextId(w.a)));
        ItemNameFlush(b);
        ItemNameAddCondition(b, 2482);
        ItemNameSetLine(b, 1, 2);
        ItemNameAddLine(b, 2471, 10u, Text(b, 0, ConstItemSlotTextId(w.b)));
        break;
    case 632:
        ItemNameSetLine(b, 2, 0);
        ItemNameAddLine(b, ConstItemTextId(w.c));
        break;
    case 634: RequirementDamageLines(w, b); break;
    case 635:
        L0(b, 2438, Text(b, 0, 2372), w.b);
        Requirement(b);
        break;
    case 636:
        // Group 45 expands into one flushed line per attribute of the group; any other requirement
        // attribute gives a single line.
        if (b->reqAttrib != 45) {
            SignedL0(b, Text(b, 0, 2071), w.bs);
            Requirement(b);
            break;
        }
        {
            uint32_t count;
            const uint32_t* attributes = AttribGroup(45, &count);
            for (uint32_t i = 0; i < count; ++i) {
                SignedL0(b, Text(b, 0, 2071), w.bs);
                RequirementCondition(b, 2473, AttribText(b, 0, attributes[i]), b->reqValue);
                ItemNameFlush(b);
            }
        }
        break;
    case 637:
        SignedL0(b, Text(b, 0, 2069), w.bs);
        Requirement(b);
        break;
    case 638: SkillLine(g, w.raw & 0xFFFF, ((w.raw >> 16) & 3) + 1); break;
    case 639: L(b, 2430, Text(b, 0, 56143), w.b); break;
    case 640:
    case 642: {
        ItemNameAddCondition(b, 2439, 10u, Text(b, 0, 2376), 1u, w.b);
        ItemNameSetLine(b, 1, 2);
        const uint16_t* label = Text(b, 0, w.id == 640 ? 2375 : 2392);
        // Without a requirement attribute, the line shows format 56260 with the label alone.
        if (b->reqAttrib == kItemNameNoAttrib)
            ItemNameAddLine(b, 56260, 10u, label);
        else
            ItemNameAddLine(b, 2433, 10u, label, 11u, AttribText(b, 1, b->reqAttrib));
        break;
    }
    case 641:
        SignedL(b, Text(b, 0, 2372), w.bs);
        Requirement(b);
        break;
    case 643: {
        ItemNameAddCondition(b, 2439, 10u, Text(b, 0, 2376), 1u, w.b);
        uint32_t nameId = b->reqAttrib == kItemNameNoAttrib ? 56454 : ConstAttribNameId(b->reqAttrib);
        L(b, 2436, Text(b, 0, nameId), 1);
        break;
    }
    case 644: {
        // Names the attribute of the first id-542 word after this one, or falls back to text
        // 56454.
        const uint32_t* upgrade = ItemNameFindModifier(542, g.cur + 1, g.listEnd);
        uint32_t nameId = upgrade ? ConstAttribNameId((*upgrade >> 8) & 0x3FF) : 56454;
        ItemNameAddCondition(b, 2481);
        L(b, 2436, Text(b, 0, nameId), w.a);
        break;
    }
    case 645:
        if (w.b == kItemSlotNone)
            break;
        ItemNameAddCondition(b, 2481);
        ItemNameSetLine(b, 1, 2);
        ItemNameAddLine(b, 2471, 10u, Text(b, 0, ConstItemSlotTextId(w.b)));
        break;
    case 649: SignedL(b, Text(b, 0, 2069), w.cs); break;
    default: break;  // no text of its own
    }
}

// Returns the first word whose id bits 20 to 29 match, hidden and form-3 words included. first may
// be null only for an empty range.
const uint32_t* ItemNameFindModifier(uint32_t id, const uint32_t* first, const uint32_t* end) {
    ASSERT(first || first == end);
    for (const uint32_t* w = first; w < end; ++w) {
        if (((*w >> 20) & 0x3FF) == id)
            return w;
    }
    return nullptr;
}

// first, groupEnd and listEnd must be in order. Words between groupEnd and listEnd are only looked
// at, never acted on.
void ItemNameDecodeModifiers(ItemNameBuilder* builder, const uint32_t* first, const uint32_t* groupEnd,
                             const uint32_t* listEnd) {
    ASSERT(builder);
    ASSERT(first <= groupEnd && groupEnd <= listEnd);
    CGroup g{builder, first, first, listEnd, 0};
    // Counts the words still to act before the name flags are cleared.
    uint32_t countdown = 0;
    bool skipNext = false;
    for (; g.cur < groupEnd; ++g.cur) {
        CWord w = Split(*g.cur);
        // With names ignored, a name word takes the word after it along.
        if (skipNext) {
            skipNext = false;
            continue;
        }
        // Hidden and form-3 words skip the countdown as well, so the name flags pass to the next
        // word that acts.
        if (w.form == 3 || (w.raw & 0x40000))
            continue;
        if (w.id == 7 || w.id == 595) {
            if (builder->state & kItemStateNoNameWords) {
                skipNext = true;
                continue;
            }
            // A name word refused for its index falls through and uses up the countdown of an
            // earlier name word.
            if (NameWord(g, w)) {
                // Its flags are for exactly the next word.
                countdown = 1;
                continue;
            }
        } else if (WordFits(g, w)) {
            Act(g, w);
        }
        // A name word sets the countdown to 1, the next acting word runs with its flags, and this
        // line then takes the countdown to 0 and clears the flags.
        if (countdown && !--countdown)
            g.nameFlags = 0;
    }
    // Writes out any line or condition still open after the last word.
    ItemNameFlush(builder);
}
