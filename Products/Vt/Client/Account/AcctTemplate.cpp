/*
 * Converts skill and equipment templates to bit streams and six-bit text and back. Each encoder
 * writes a four-bit kind header, a zero four-bit version field, the field widths it chose and then
 * the fields, and each decoder reads that same layout. The text entry points chain TextToStream or
 * StreamToWide with an encoder or decoder. The kind-specific decoders refuse the other kind's
 * header, while AcctTemplateDecode dispatches on it.
 */
#include "AcctTemplate.h"
#include "ConstItem.h"
#include "ConstSkill.h"
#include "EdError.h"
#include "Log.h"
#include "OsStr.h"
#include <cstring>
#include <cwchar>

static constexpr uint32_t kHeaderSkill = 14;
static constexpr uint32_t kHeaderEquip = 15;
static constexpr uint32_t kHeaderLegacyEquip = 1;
static constexpr uint32_t kProfessionLimit = 11;  // professions 0..10
static constexpr uint32_t kAttribNoProfession = 11;
static constexpr uint32_t kRankLimit = 12;
// The equipment stream carries item and modifier codes in the width of the
// tables' sizes plus one (bitlen(341), bitlen(391)).
static constexpr uint32_t kEquipCodeWidth = 9;
static constexpr uint32_t kEquipModWidth = 9;

static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Counts significant bits, 0 for 0; for example 5 (binary 101) gives 3.
static uint32_t BitLength(uint32_t x) {
    uint32_t n = 0;
    for (; x; x >>= 1)
        ++n;
    return n;
}

void AcctTemplateEncodeSkill(BitWriter* writer, const AcctSkillTemplate* skill) {
    ASSERT(writer && skill);
    ASSERT(skill->primary < kProfessionLimit && skill->secondary < kProfessionLimit);
    ASSERT(skill->attribCount < 12);
    uint32_t professions = skill->primary > skill->secondary ? skill->primary : skill->secondary;
    // The width code p gives primary and secondary 2p+4 bits; the largest profession below 11 is
    // 10, which needs 4 bits, so p is 0 here and each profession takes 4 bits.
    uint32_t length = BitLength(professions ? professions : 1);
    uint32_t p = length < 5 ? 0 : (length - 3) / 2;
    ASSERT(p < 4);
    // Starting at 1 keeps an empty attribute list at width code 0.
    uint32_t largest = 1;
    for (uint32_t i = 0; i < skill->attribCount; ++i) {
        ASSERT(skill->attribIds[i] < kConstAttribCount);
        ASSERT(skill->attribRanks[i] <= kRankLimit);
        if (skill->attribIds[i] > largest)
            largest = skill->attribIds[i];
    }
    length = BitLength(largest);
    // Ids are written in a+4 bits; a largest id of 50 needs 6 bits, so a is 2.
    uint32_t a = length < 5 ? 0 : length - 4;
    ASSERT(a < 16);
    largest = 1;
    for (uint32_t id : skill->skills) {
        ASSERT(id < kConstSkillCount);
        if (id > largest)
            largest = id;
    }
    length = BitLength(largest);
    // Skill ids take s+8 bits; a largest id of 3421 needs 12 bits, so s is 4.
    uint32_t s = length < 9 ? 0 : length - 8;
    ASSERT(s < 16);

    BitWriterWrite(writer, 4, kHeaderSkill);
    // The decoders reject the stream if this field after a kind header is not zero.
    BitWriterWrite(writer, 4, 0);
    BitWriterWrite(writer, 2, p);
    BitWriterWrite(writer, 2 * p + 4, skill->primary);
    BitWriterWrite(writer, 2 * p + 4, skill->secondary);
    // The four-bit count holds up to 15, but the assertion keeps it below 12, to match the
    // twelve-entry arrays.
    BitWriterWrite(writer, 4, skill->attribCount);
    BitWriterWrite(writer, 4, a);
    for (uint32_t i = 0; i < skill->attribCount; ++i) {
        BitWriterWrite(writer, a + 4, skill->attribIds[i]);
        // Ranks up to 12 fit in four bits.
        BitWriterWrite(writer, 4, skill->attribRanks[i]);
    }
    BitWriterWrite(writer, 4, s);
    // All eight bar slots are written, empty ones as 0, so the decoder always reads eight ids.
    for (uint32_t id : skill->skills)
        BitWriterWrite(writer, s + 8, id);
}

void AcctTemplateEncodeEquip(BitWriter* writer, const AcctEquipTemplate* equip) {
    ASSERT(writer && equip);
    ASSERT(equip->itemCount <= 7);
    BitWriterWrite(writer, 4, kHeaderEquip);
    BitWriterWrite(writer, 4, 0);
    // The widths travel in the stream, and DecodeEquipBody reads them from there instead of using
    // these constants.
    BitWriterWrite(writer, 4, kEquipCodeWidth);
    BitWriterWrite(writer, 4, kEquipModWidth);
    BitWriterWrite(writer, 3, equip->itemCount);
    for (uint32_t i = 0; i < equip->itemCount; ++i) {
        const AcctEquipItem& item = equip->items[i];
        ASSERT(item.modCount <= 3);
        BitWriterWrite(writer, 3, item.slot);
        BitWriterWrite(writer, kEquipCodeWidth, item.code);
        // Two bits carry the 0..3 modifiers that the assertion allows.
        BitWriterWrite(writer, 2, item.modCount);
        BitWriterWrite(writer, 4, item.dye);
        for (uint32_t m = 0; m < item.modCount; ++m)
            BitWriterWrite(writer, kEquipModWidth, item.mods[m]);
    }
}

// An id that the code gives for a table row: one past the rows in force
// makes the code invalid, and the first such id of a code is logged.
struct CRows {
    const char* caller;
    bool logged;
    // Answers true for id < count; with count 3422, id 3422 is refused.
    bool Has(uint32_t id, uint32_t count, const char* what) {
        if (id < count)
            return true;
        if (!logged)
            LogPrintfA(2, "%s: %s %u has no row", caller, what, id);
        // Latched after the first miss, so later misses in the same decode stay silent.
        logged = true;
        return false;
    }
};

// Every field is read whatever the validity so far, so that the reader
// stays in step; tables are consulted only for ids inside them.
static bool DecodeSkillBody(AcctSkillTemplate* t, BitReader* reader, const char* caller) {
    CRows rows{caller, false};
    bool valid = true;
    uint32_t p = BitReaderRead(reader, 2);
    // Professions may arrive up to 10 bits wide, so a code from a wider encoder is still read.
    t->primary = BitReaderRead(reader, 2 * p + 4);
    t->secondary = BitReaderRead(reader, 2 * p + 4);
    // A primary of 0 is refused, but a secondary of 0 means none.
    valid = t->primary != 0 && t->primary < kProfessionLimit && t->secondary < kProfessionLimit;
    t->attribCount = BitReaderRead(reader, 4);
    valid &= t->attribCount < 12;
    uint32_t a = BitReaderRead(reader, 4);
    // Only 12 pairs fit the arrays; a count of 13 to 15 is already invalid, and only 12 pairs are
    // read.
    uint32_t pairs = t->attribCount < 12 ? t->attribCount : 12;
    for (uint32_t i = 0; i < pairs; ++i) {
        uint32_t id = BitReaderRead(reader, a + 4);
        uint32_t rank = BitReaderRead(reader, 4);
        t->attribIds[i] = id;
        t->attribRanks[i] = rank;
        valid &= rows.Has(id, ConstAttribTable().Count(), "attribute") && rank <= kRankLimit;
        // Profession lookups run only while everything so far is valid, so no out-of-table id
        // reaches ConstAttribProfession.
        if (!valid)
            continue;
        uint32_t profession = ConstAttribProfession(id);
        valid &= profession != kAttribNoProfession && (profession == t->primary || profession == t->secondary);
        // A primary attribute is accepted only for the primary profession, not the secondary.
        if (ConstAttribIsPrimary(id))
            valid &= profession == t->primary;
    }
    uint32_t s = BitReaderRead(reader, 4);
    for (uint32_t& slot : t->skills) {
        slot = BitReaderRead(reader, s + 8);
        // An empty slot needs no table check.
        if (!slot)
            continue;
        if (!rows.Has(slot, ConstSkillTable().Count(), "skill")) {
            valid = false;
            continue;
        }
        const ConstSkill::CSkill* skill = ConstSkillGet(slot);
        valid &= skill->kind == 1;
        // A skill of profession 0 fits any template; any other must match one of the two
        // professions.
        valid &= skill->profession == 0 || skill->profession == t->primary || skill->profession == t->secondary;
    }
    // A read error recorded by the reader fails the decode even when every field passed its
    // checks.
    return !reader->error && valid;
}

static bool DecodeEquipBody(AcctEquipTemplate* t, BitReader* reader, const char* caller) {
    CRows rows{caller, false};
    bool valid = true;
    // Widths come from the stream, so any width from 0 to 15 is accepted.
    uint32_t w = BitReaderRead(reader, 4);
    uint32_t m = BitReaderRead(reader, 4);
    // The three-bit count stays within the seven items.
    t->itemCount = BitReaderRead(reader, 3);
    for (uint32_t i = 0; i < t->itemCount; ++i) {
        AcctEquipItem& item = t->items[i];
        item.slot = BitReaderRead(reader, 3);
        item.code = BitReaderRead(reader, w);
        item.modCount = BitReaderRead(reader, 2);
        item.dye = BitReaderRead(reader, 4);
        // Dye 1 is refused even though it is inside the dye table.
        valid &= rows.Has(item.code, ConstItemPvpItemTable().Count(), "item") && item.slot < 9 &&
                 item.modCount <= 3 && item.dye < ConstItemDyeTintTable().Count() && item.dye != 1;
        for (uint32_t k = 0; k < item.modCount; ++k) {
            item.mods[k] = BitReaderRead(reader, m);
            valid &= rows.Has(item.mods[k], ConstItemPvpUpgradeTable().Count(), "modifier");
        }
    }
    return !reader->error && valid;
}

bool AcctTemplateDecodeSkill(AcctSkillTemplate* skill, BitReader* reader) {
    ASSERT(skill && reader);
    uint32_t header = BitReaderRead(reader, 4);
    // A skill decode refuses an equipment header outright.
    if (header == kHeaderEquip)
        return false;
    // A kind header must be followed by a zero version; any other header value is read straight
    // into a skill body, its four bits counting as the whole header.
    if (header == kHeaderSkill && BitReaderRead(reader, 4) != 0)
        return false;
    return DecodeSkillBody(skill, reader, "AcctTemplateDecodeSkill()");
}

bool AcctTemplateDecodeEquip(AcctEquipTemplate* equip, BitReader* reader) {
    ASSERT(equip && reader);
    uint32_t header = BitReaderRead(reader, 4);
    // Likewise, any header except the skill header leads to an equipment body.
    if (header == kHeaderSkill)
        return false;
    if (header == kHeaderEquip && BitReaderRead(reader, 4) != 0)
        return false;
    return DecodeEquipBody(equip, reader, "AcctTemplateDecodeEquip()");
}

uint32_t AcctTemplateDecode(BitReader* reader, AcctSkillTemplate* skill, AcctEquipTemplate* equip) {
    ASSERT(reader && skill && equip);
    uint32_t header = BitReaderRead(reader, 4);
    // The version check applies only to the two kind headers; a legacy header 1 is followed
    // directly by its body.
    if ((header == kHeaderSkill || header == kHeaderEquip) && BitReaderRead(reader, 4) != 0)
        return kAcctTemplateInvalid;
    if (header == kHeaderEquip || header == kHeaderLegacyEquip)
        return DecodeEquipBody(equip, reader, "AcctTemplateDecode()") ? kAcctTemplateEquip : kAcctTemplateInvalid;
    // Every header other than 1 and 15, including 14, decodes as a skill template.
    return DecodeSkillBody(skill, reader, "AcctTemplateDecode()") ? kAcctTemplateSkill : kAcctTemplateInvalid;
}

static int AlphabetIndex(char c) {
    // strchr would find the string's terminator for '\0' and give index 64, so a zero character is
    // mapped to -1 first.
    const char* at = c ? strchr(kAlphabet, c) : nullptr;
    return at ? int(at - kAlphabet) : -1;
}

void AcctTemplateTextToBits(Array<uint8_t>* bytes, const char* text, uint32_t length) {
    ASSERT(bytes);
    ASSERT(text || !length);
    BitWriter writer;
    BitWriterConstruct(&writer);
    BitWriterInit(&writer, bytes);
    for (uint32_t i = 0; i < length; ++i) {
        int value = AlphabetIndex(text[i]);
        // The first character outside the alphabet, such as a space or the terminator, ends the
        // stream.
        if (value < 0)
            break;
        BitWriterWrite(&writer, 6, uint32_t(value));
    }
    // Flushing emits the last partial byte; without it, up to seven trailing bits would be lost.
    BitWriterFlush(&writer);
}

void AcctTemplateBitsToText(Array<char>* text, const uint8_t* bytes, uint32_t count) {
    ASSERT(text);
    BitReader reader;
    BitReaderConstruct(&reader);
    BitReaderInit(&reader, bytes, count);
    while (!BitReaderIsAtEnd(&reader))
        text->Add(kAlphabet[BitReaderRead(&reader, 6)]);
}

static void StreamToWide(const Array<uint8_t>& bytes, Array<wchar_t>* text) {
    Array<char> chars;
    AcctTemplateBitsToText(&chars, bytes.Data(), bytes.Count());
    // The terminator is converted with the characters, so the wide text ends in a zero.
    chars.Add('\0');
    // One wide character is reserved for each ANSI byte.
    text->Make(chars.Count());
    int32_t length = OsAnsiToWide(text->Data(), chars.Data(), int32_t(chars.Count()));
    text->SetCount(uint32_t(length) + 1);
}

void AcctTemplateSkillToText(const AcctSkillTemplate* skill, Array<wchar_t>* text) {
    ASSERT(skill && text);
    Array<uint8_t> bytes;
    BitWriter writer;
    BitWriterConstruct(&writer);
    BitWriterInit(&writer, &bytes);
    AcctTemplateEncodeSkill(&writer, skill);
    // The encoder leaves its last bits in the writer, so the flush is needed before conversion.
    BitWriterFlush(&writer);
    StreamToWide(bytes, text);
}

void AcctTemplateEquipToText(const AcctEquipTemplate* equip, Array<wchar_t>* text) {
    ASSERT(equip && text);
    Array<uint8_t> bytes;
    BitWriter writer;
    BitWriterConstruct(&writer);
    BitWriterInit(&writer, &bytes);
    AcctTemplateEncodeEquip(&writer, equip);
    BitWriterFlush(&writer);
    StreamToWide(bytes, text);
}

// The stream of a code as the player gave it, through the ANSI code page.
static bool TextToStream(const char* caller, const wchar_t* text, Array<uint8_t>* bytes) {
    // The cap keeps 2 * length + 1 at most 0x7fffffff, which fits both uint32_t and the int32_t
    // that OsWideToAnsi takes.
    size_t length = wcslen(text);
    // Two bytes a character at most in any ANSI code page.
    if (length > 0x3fffffff) {
        LogPrintfA(2, "%s: a code of %u characters", caller, uint32_t(length));
        return false;
    }
    Array<char> ansi;
    ansi.Make(uint32_t(2 * length + 1));
    int32_t converted = OsWideToAnsi(ansi.Data(), text, int32_t(ansi.Count()));
    // Any terminator or trailing character outside the alphabet in the converted text ends the
    // stream early.
    AcctTemplateTextToBits(bytes, ansi.Data(), uint32_t(converted));
    return true;
}

bool AcctTemplateSkillFromText(const wchar_t* text, AcctSkillTemplate* skill, uint32_t* status) {
    ASSERT(text && skill && status);
    Array<uint8_t> bytes;
    bool valid = false;
    if (TextToStream("AcctTemplateSkillFromText()", text, &bytes)) {
        BitReader reader;
        BitReaderConstruct(&reader);
        BitReaderInitFromArray(&reader, &bytes);
        valid = AcctTemplateDecodeSkill(skill, &reader);
    }
    // Decoders write fields as they read them, so a failed decode is wiped to all zeros.
    if (!valid)
        *skill = AcctSkillTemplate{};
    *status = valid ? kAcctTemplateStatusOk : kAcctTemplateStatusInvalid;
    return valid;
}

bool AcctTemplateEquipFromText(const wchar_t* text, AcctEquipTemplate* equip, uint32_t* status) {
    ASSERT(text && equip && status);
    Array<uint8_t> bytes;
    bool valid = false;
    if (TextToStream("AcctTemplateEquipFromText()", text, &bytes)) {
        BitReader reader;
        BitReaderConstruct(&reader);
        BitReaderInitFromArray(&reader, &bytes);
        valid = AcctTemplateDecodeEquip(equip, &reader);
    }
    if (!valid)
        *equip = AcctEquipTemplate{};
    *status = valid ? kAcctTemplateStatusOk : kAcctTemplateStatusInvalid;
    return valid;
}

bool AcctTemplateUsesSecondary(const AcctSkillTemplate* skill) {
    ASSERT(skill);
    // Without a secondary there is nothing to scan.
    if (!skill->secondary)
        return false;
    // A failed decode can leave a count up to 15, but only 12 entries exist.
    uint32_t count = skill->attribCount < 12 ? skill->attribCount : 12;
    for (uint32_t i = count; i-- > 0;) {
        uint32_t id = skill->attribIds[i];
        // Table bounds are checked before the lookup, so an out-of-range id simply counts as no
        // match.
        if (id < ConstAttribTable().Count() && ConstAttribProfession(id) == skill->secondary)
            return true;
    }
    for (int i = 7; i >= 0; --i) {
        uint32_t id = skill->skills[i];
        if (id < ConstSkillTable().Count() && ConstSkillGet(id)->profession == skill->secondary)
            return true;
    }
    return false;
}

bool AcctTemplateDropUnusedSecondary(AcctSkillTemplate* skill) {
    bool uses = AcctTemplateUsesSecondary(skill);
    // The secondary is cleared only when no attribute or skill uses it.
    if (!uses)
        skill->secondary = 0;
    return uses;
}
