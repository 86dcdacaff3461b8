/*
 * Tests the account template codec. Skill and equipment templates are packed by a bit writer into
 * bytes, turned into text and back, and decoded by a bit reader against the skill, attribute and
 * item tables. Small helpers wrap each stage, so a test can feed hand-built streams, encoder
 * output or text into any decoder. Worked vectors pin exact bytes and text, and table-driven cases
 * swap in small tables to check which ids, ranks, professions, dyes and modifiers pass. Fuzzing
 * and death tests cover arbitrary input and bad encoder input. The stream helpers must write
 * fields in the same order and widths the decoder reads.
 */
#include "AcctTemplate.h"
#include "ConstItem.h"
#include "ConstLogSupport.h"
#include "ConstSkill.h"
#include "ConstTableSwap.h"
#include <gtest/gtest.h>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

// Vectors: the worked example of the code's definition, and two more made
// by MakeTemplateCases.py from the field layout.

static std::vector<uint8_t> Bytes(const Array<uint8_t>& a) {
    return std::vector<uint8_t>(a.begin(), a.end());
}

// A stream written field by field: {width, value} pairs.
static std::vector<uint8_t> Stream(std::initializer_list<std::pair<uint32_t, uint32_t>> fields) {
    // Fields go in exactly as given, with no header, so the caller writes the header and version
    // nibbles itself, as the version and legacy tests do.
    Array<uint8_t> bytes;
    BitWriter writer;
    BitWriterConstruct(&writer);
    BitWriterInit(&writer, &bytes);
    for (const auto& f : fields)
        BitWriterWrite(&writer, f.first, f.second);
    // Flush moves the pending bits out as one more byte; the worked example grows from 12 bytes to
    // 13 this way, so without it the tail of a record would be missing.
    BitWriterFlush(&writer);
    return Bytes(bytes);
}

// Encodes one template with no text step, so tests can compare raw bytes with the vectors.
static std::vector<uint8_t> EncodeSkill(const AcctSkillTemplate& t) {
    Array<uint8_t> bytes;
    BitWriter writer;
    BitWriterConstruct(&writer);
    BitWriterInit(&writer, &bytes);
    AcctTemplateEncodeSkill(&writer, &t);
    BitWriterFlush(&writer);
    return Bytes(bytes);
}

static std::vector<uint8_t> EncodeEquip(const AcctEquipTemplate& t) {
    Array<uint8_t> bytes;
    BitWriter writer;
    BitWriterConstruct(&writer);
    BitWriterInit(&writer, &bytes);
    AcctTemplateEncodeEquip(&writer, &t);
    BitWriterFlush(&writer);
    return Bytes(bytes);
}

// Text and FromText wrap the narrow-character conversions; the wide SkillToText, EquipToText and
// FromText entry points are called directly in the tests.
static std::string Text(const std::vector<uint8_t>& bytes) {
    Array<char> text;
    AcctTemplateBitsToText(&text, bytes.data(), uint32_t(bytes.size()));
    return std::string(text.begin(), text.end());
}

static std::vector<uint8_t> FromText(const std::string& text) {
    Array<uint8_t> bytes;
    AcctTemplateTextToBits(&bytes, text.data(), uint32_t(text.size()));
    return Bytes(bytes);
}

// Hands back the reader's error field, so a test can tell a record that was rejected but fully
// read from a stream that ran short.
static bool DecodeSkill(const std::vector<uint8_t>& bytes, AcctSkillTemplate* t, uint32_t* error = nullptr) {
    BitReader reader;
    BitReaderConstruct(&reader);
    BitReaderInit(&reader, bytes.data(), uint32_t(bytes.size()));
    bool valid = AcctTemplateDecodeSkill(t, &reader);
    if (error)
        *error = reader.error;
    return valid;
}

static bool DecodeEquip(const std::vector<uint8_t>& bytes, AcctEquipTemplate* t) {
    BitReader reader;
    BitReaderConstruct(&reader);
    BitReaderInit(&reader, bytes.data(), uint32_t(bytes.size()));
    return AcctTemplateDecodeEquip(t, &reader);
}

// In these tests the dispatcher's result is 0 for a skill code, 1 for an equipment code and 2 for
// anything rejected.
static uint32_t Decode(const std::vector<uint8_t>& bytes, AcctSkillTemplate* s, AcctEquipTemplate* e) {
    BitReader reader;
    BitReaderConstruct(&reader);
    BitReaderInit(&reader, bytes.data(), uint32_t(bytes.size()));
    return AcctTemplateDecode(&reader, s, e);
}

static bool SameSkill(const AcctSkillTemplate& a, const AcctSkillTemplate& b) {
    // memcmp compares the whole struct, unused attribute entries and padding included, so both
    // sides must start from the same fill, as the tests arrange with {} or by clearing unused
    // entries.
    return memcmp(&a, &b, sizeof(a)) == 0;
}

// Primary 1, one attribute 17 at rank 12, no secondary and all eight skill slots empty.
static AcctSkillTemplate WorkedExample() {
    AcctSkillTemplate t{};
    t.primary = 1;
    t.attribCount = 1;
    t.attribIds[0] = 17;
    t.attribRanks[0] = 12;
    return t;
}

TEST(AcctTemplate, WorkedExample) {
    const std::vector<uint8_t> expected = {0x0E, 0x04, 0x44, 0x44, 0x06, 0, 0, 0, 0, 0, 0, 0, 0};
    AcctSkillTemplate t = WorkedExample();
    Array<uint8_t> bytes;
    BitWriter writer;
    BitWriterConstruct(&writer);
    BitWriterInit(&writer, &bytes);
    AcctTemplateEncodeSkill(&writer, &t);
    EXPECT_EQ(12u, bytes.Count());  // 103 bits: 7 still pending
    EXPECT_EQ(7u, writer.bits);
    // 12 × 8 + 7 = 103 bits; flushing writes the 7 pending bits as a thirteenth byte, which is why
    // expected has 13 entries.
    BitWriterFlush(&writer);
    EXPECT_EQ(expected, Bytes(bytes));
    // 104 bits need 18 characters of six bits, since 17 would hold only 102.
    EXPECT_EQ("OQAREZAAAAAAAAAAAA", Text(expected));
    // 18 characters carry 108 bits: the stream gains a zero byte.
    std::vector<uint8_t> padded = expected;
    // 108 bits make 13 whole bytes with 4 bits over, and the leftover bits come back as a
    // fourteenth byte of zero.
    padded.push_back(0);
    EXPECT_EQ(padded, FromText("OQAREZAAAAAAAAAAAA"));

    Array<wchar_t> wide;
    AcctTemplateSkillToText(&t, &wide);
    // 19 is the 18 characters plus the terminator that lets wide.Data() be read as a C string
    // below.
    ASSERT_EQ(19u, wide.Count());
    EXPECT_EQ(std::wstring(L"OQAREZAAAAAAAAAAAA"), std::wstring(wide.Data()));

    AcctSkillTemplate back;
    // Filling with 0x55 shows the decoder writes every field, the secondary and all skill slots
    // included, not only those the code names.
    memset(&back, 0x55, sizeof(back));
    uint32_t status = 99;
    EXPECT_TRUE(AcctTemplateSkillFromText(L"OQAREZAAAAAAAAAAAA", &back, &status));
    // Status 3 marks a successful read; every failure case in this file expects 0.
    EXPECT_EQ(3u, status);
    EXPECT_EQ(1u, back.primary);
    EXPECT_EQ(0u, back.secondary);
    EXPECT_EQ(1u, back.attribCount);
    EXPECT_EQ(17u, back.attribIds[0]);
    EXPECT_EQ(12u, back.attribRanks[0]);
    for (uint32_t s : back.skills)
        EXPECT_EQ(0u, s);
}

TEST(AcctTemplate, WideFieldsVector) {
    AcctSkillTemplate t{};
    t.primary = 3;
    t.secondary = 7;
    t.attribCount = 3;
    const uint32_t ids[] = {13, 15, 29}, ranks[] = {3, 10, 2};
    memcpy(t.attribIds, ids, sizeof(ids));
    memcpy(t.attribRanks, ranks, sizeof(ranks));
    const uint32_t skills[8] = {0, 1200, 3421, 5, 0, 0, 77, 2048};
    memcpy(t.skills, skills, sizeof(skills));
    const std::vector<uint8_t> expected = {0x0e, 0xcc, 0x4d, 0xb4, 0x79, 0xda, 0x85, 0x00, 0x00, 0x96,
                                           0xba, 0xba, 0x00, 0x00, 0x00, 0x00, 0x9a, 0x00, 0x00, 0x01};
    // Three attributes and nonzero skill ids up to 3421 exercise fields that the worked example
    // leaves empty.
    EXPECT_EQ(expected, EncodeSkill(t));
    EXPECT_EQ("OwcT0mn2FCAAWqruAAAAAoJAAEA", Text(expected));
    // The record is read back whatever the skill table says of the skills.
    AcctSkillTemplate back{};
    DecodeSkill(FromText("OwcT0mn2FCAAWqruAAAAAoJAAEA"), &back);
    // The whole-struct compare holds because t and back both started zeroed, and the code fills
    // the same three attribute entries and eight slots.
    EXPECT_TRUE(SameSkill(t, back));
}

static AcctEquipTemplate EquipVector() {
    AcctEquipTemplate t{};
    t.itemCount = 3;
    // Entry fields in order: slot, code, modifier count, three modifier words, dye, as the
    // per-field checks below and the layout in EquipmentEntryRules show.
    t.items[0] = {2, 100, 2, {5, 389, 0}, 3};
    t.items[1] = {0, 339, 0, {0, 0, 0}, 0};
    t.items[2] = {7, 1, 1, {7, 0, 0}, 13};
    return t;
}

TEST(AcctTemplate, EquipmentVector) {
    AcctEquipTemplate t = EquipVector();
    const std::vector<uint8_t> expected = {0x0f, 0x99, 0x13, 0x19, 0xa7, 0x40, 0x61,
                                           0x4c, 0x05, 0x1e, 0xa0, 0x3e, 0x00};
    EXPECT_EQ(expected, EncodeEquip(t));  // byte 1: widths 9 and 9
    EXPECT_EQ("Pk5EZcKQhxUBeAqPAA", Text(expected));

    Array<wchar_t> wide;
    AcctTemplateEquipToText(&t, &wide);
    EXPECT_EQ(std::wstring(L"Pk5EZcKQhxUBeAqPAA"), std::wstring(wide.Data()));
    EXPECT_EQ(19u, wide.Count());
    AcctEquipTemplate back;
    memset(&back, 0x55, sizeof(back));
    uint32_t status = 99;
    // back was filled with 0x55, so only the fields in use are compared, item by item.
    EXPECT_TRUE(AcctTemplateEquipFromText(wide.Data(), &back, &status));
    EXPECT_EQ(3u, status);
    // The fields in use; unused modifier words are not part of the code.
    ASSERT_EQ(t.itemCount, back.itemCount);
    for (uint32_t i = 0; i < t.itemCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(t.items[i].slot, back.items[i].slot);
        EXPECT_EQ(t.items[i].code, back.items[i].code);
        EXPECT_EQ(t.items[i].dye, back.items[i].dye);
        ASSERT_EQ(t.items[i].modCount, back.items[i].modCount);
        for (uint32_t m = 0; m < t.items[i].modCount; ++m)
            EXPECT_EQ(t.items[i].mods[m], back.items[i].mods[m]);
    }
    AcctSkillTemplate skill{};
    // The equipment header sends the dispatcher to the equipment decoder, which returns 1 and
    // fills back rather than skill.
    EXPECT_EQ(1u, Decode(expected, &skill, &back));
}

TEST(AcctTemplate, EndOfTheCode) {
    // Text after the 18 characters the code needs is ignored, whether padding signs, trailing
    // space, a line break or further words.
    for (const char* text : {"OQAREZAAAAAAAAAAAA", "OQAREZAAAAAAAAAAAA=", "OQAREZAAAAAAAAAAAA==",
                             "OQAREZAAAAAAAAAAAA ", "OQAREZAAAAAAAAAAAA\n", "OQAREZAAAAAAAAAAAA\r\nmore",
                             "OQAREZAAAAAAAAAAAA extra words"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(FromText("OQAREZAAAAAAAAAAAA"), FromText(text));
        // Widening each char one by one is exact for these ASCII strings, so the wide entry point
        // sees the same text.
        std::wstring wide(text, text + strlen(text));
        AcctSkillTemplate t{};
        uint32_t status = 0;
        EXPECT_TRUE(AcctTemplateSkillFromText(wide.c_str(), &t, &status));
        EXPECT_EQ(3u, status);
        EXPECT_TRUE(SameSkill(WorkedExample(), t));
    }
    // A leading space or sign, empty text, and 16 characters (96 bits, short of 103) all fail.
    for (const wchar_t* text : {L" OQAREZAAAAAAAAAAAA", L"", L"=OQAREZAAAAAAAAAAAA", L"OQAREZAAAAAAAAAA"}) {
        SCOPED_TRACE(testing::Message() << std::wstring(text).size());
        AcctSkillTemplate t = WorkedExample();
        uint32_t status = 3;
        EXPECT_FALSE(AcctTemplateSkillFromText(text, &t, &status));
        // A failed read sets status to 0 and zeroes the whole template, wiping the worked example
        // put there first.
        EXPECT_EQ(0u, status);
        EXPECT_TRUE(SameSkill(AcctSkillTemplate{}, t));
    }
}

// A skill template stream with 4-bit professions and 5-bit attribute ids.
static std::vector<uint8_t> SkillStream(uint32_t primary, uint32_t secondary,
                                        std::vector<std::pair<uint32_t, uint32_t>> attribs, uint32_t count,
                                        const std::vector<uint32_t>& skills, uint32_t s = 4) {
    Array<uint8_t> bytes;
    BitWriter w;
    BitWriterConstruct(&w);
    BitWriterInit(&w, &bytes);
    // Write order: header 14, version 0, a 2-bit zero, primary, secondary, attribute count, a
    // 4-bit 2, then a 6-bit id and a 4-bit rank per pair, a 4-bit skill width code s, and eight
    // skill ids.
    BitWriterWrite(&w, 4, 14);
    BitWriterWrite(&w, 4, 0);
    BitWriterWrite(&w, 2, 0);
    BitWriterWrite(&w, 4, primary);
    BitWriterWrite(&w, 4, secondary);
    BitWriterWrite(&w, 4, count);
    BitWriterWrite(&w, 4, 2);
    for (const auto& a : attribs) {
        // Every pair given is written whatever count says, so a stream can claim more or fewer
        // attributes than it carries.
        BitWriterWrite(&w, 6, a.first);
        BitWriterWrite(&w, 4, a.second);
    }
    BitWriterWrite(&w, 4, s);
    for (uint32_t i = 0; i < 8; ++i)
        BitWriterWrite(&w, s + 8, i < skills.size() ? skills[i] : 0);
    BitWriterFlush(&w);
    return Bytes(bytes);
}

TEST(AcctTemplate, AttributeCountsOfTwelveAndMore) {
    std::vector<std::pair<uint32_t, uint32_t>> pairs;
    for (uint32_t i = 0; i < 12; ++i)
        pairs.push_back({17 + i % 5, i});
    for (uint32_t count = 12; count <= 15; ++count) {
        SCOPED_TRACE(count);
        AcctSkillTemplate t{};
        uint32_t error = 1;
        // Counts 12 to 15 are rejected, yet the decoder stores the count and reads exactly the 12
        // pairs written.
        EXPECT_FALSE(DecodeSkill(SkillStream(1, 0, pairs, count, {}), &t, &error));
        EXPECT_EQ(0u, error);  // exactly 12 pairs read: the stream ends where it should
        EXPECT_EQ(count, t.attribCount);
        for (uint32_t i = 0; i < 12; ++i) {
            EXPECT_EQ(17 + i % 5, t.attribIds[i]);
            EXPECT_EQ(i, t.attribRanks[i]);
        }
    }
    AcctSkillTemplate t{};
    pairs.pop_back();
    // Eleven pairs under a count of 11 decode as valid.
    EXPECT_TRUE(DecodeSkill(SkillStream(1, 0, pairs, 11, {}), &t));
}

TEST(AcctTemplate, AttributeRules) {
    // Validity depends on the order of the professions: attribute 13 fails under 1/0 but passes
    // under 1/3, while 16 passes under 3/1 and fails under 1/3, so some ids count from either
    // profession and others only from the primary. Rank 12 passes and 13 fails, and primary 0, 11
    // or 15 fails.
    static const struct { uint32_t primary, secondary, id, rank; bool valid; } kCases[] = {
        {1, 0, 17, 12, true},  {1, 0, 17, 13, false}, {1, 0, 51, 0, false},  {1, 0, 63, 0, false},
        {1, 0, 26, 1, false},  {1, 0, 45, 1, false},  {1, 0, 13, 1, false},  {1, 3, 13, 1, true},
        {1, 3, 16, 1, false},  {3, 1, 16, 1, true},   {3, 1, 18, 4, true},   {3, 1, 17, 4, false},
        {7, 8, 36, 5, false},  {8, 7, 36, 5, true},   {10, 9, 44, 12, true}, {9, 10, 41, 0, true},
        {0, 1, 18, 1, false},  {11, 1, 18, 1, false}, {1, 11, 18, 1, false}, {15, 0, 0, 0, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.primary << "/" << c.secondary << " attribute " << c.id << " rank "
                                        << c.rank);
        AcctSkillTemplate t{};
        // One pair and no skills, so only the professions and that pair decide the verdict.
        EXPECT_EQ(c.valid, DecodeSkill(SkillStream(c.primary, c.secondary, {{c.id, c.rank}}, 1, {}), &t));
    }
}

// A skill table of the tests' own: row i + 1 of the given {profession,
// kind}; row 0 is the empty slot.
static std::vector<ConstSkill::CSkill> Skills(std::initializer_list<std::pair<uint8_t, uint8_t>> rows) {
    // Each row's index is its id, so any id past the last row has no row at all.
    std::vector<ConstSkill::CSkill> skills(rows.size() + 1);
    uint32_t id = 0;
    for (const auto& r : rows) {
        ConstSkill::CSkill& s = skills[++id];
        s.id = id;
        s.profession = r.first;
        s.kind = r.second;
    }
    return skills;
}

TEST(AcctTemplate, SkillRules) {
    // 1: of profession 4; 2: common; 3: of profession 4 but not of kind 1.
    ConstTableSwap skills(ConstSkillTable(), Skills({{4, 1}, {0, 1}, {4, 0}}));
    // Skill 1 passes as the primary's or the secondary's, skill 2 passes under any professions,
    // and skill 3 fails even under its own primary for its kind. Ids 4 and 3421 fail because they
    // lie past the swapped rows.
    static const struct { uint32_t primary, secondary, skill; bool valid; } kCases[] = {
        {4, 0, 1, true},      {2, 4, 1, true},      {2, 3, 1, false},  {2, 3, 2, true},
        {9, 0, 2, true},      {4, 0, 3, false},     {4, 0, 3422, false}, {4, 0, 0xfffff, false},
        {4, 0, 0, true},
        // Past the tests' rows, inside the shipped table.
        {4, 0, 4, false},     {4, 0, 3421, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.primary << "/" << c.secondary << " skill " << c.skill);
        // The skill sits alone in slot 5, with empty slots around it.
        std::vector<uint32_t> bar = {0, 0, 0, 0, 0, c.skill, 0, 0};
        AcctSkillTemplate t{};
        EXPECT_EQ(c.valid, DecodeSkill(SkillStream(c.primary, c.secondary, {}, 0, bar, 12), &t));
        // Even a rejected id is kept in the record.
        EXPECT_EQ(c.skill, t.skills[5]);
    }
    // Empty slots pass whatever the professions.
    AcctSkillTemplate t{};
    // Twenty-three-bit zero slots under professions 10 and 9 still decode as valid.
    EXPECT_TRUE(DecodeSkill(SkillStream(10, 9, {}, 0, {}, 15), &t));
}

// An id without a row makes the code invalid and is logged, named by the
// function that was called.
TEST(AcctTemplate, IdsWithoutARowAreLogged) {
    // One skill row, and an attribute table of 18 rows with only row 17 filled: skill 2, skill 900
    // and attribute 18 all fall past the end.
    ConstTableSwap skills(ConstSkillTable(), Skills({{1, 1}}));
    std::vector<ConstItem::CAttrib> attribs(18);
    attribs[17] = {1, 17, 100298, 100298, 1};
    ConstTableSwap fewAttribs(ConstAttribTable(), attribs);
    const struct {
        const char* what;
        std::vector<uint8_t> stream;
        bool valid;
    } kCases[] = {
        {"skill 1", SkillStream(1, 0, {{17, 3}}, 1, {1}), true},
        {"skill 2", SkillStream(1, 0, {{17, 3}}, 1, {2, 900}), false},
        {"attribute 18", SkillStream(1, 0, {{18, 3}}, 1, {1}), false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        {
            ConstLogCapture log;
            AcctSkillTemplate t{};
            EXPECT_EQ(c.valid, DecodeSkill(c.stream, &t));
            // The log names the function that was called, so the same stream logs under
            // AcctTemplateDecodeSkill() here and under AcctTemplateDecode() below.
            EXPECT_EQ(!c.valid, log.Has(L"AcctTemplateDecodeSkill()"));
        }
        ConstLogCapture log;
        AcctSkillTemplate s{};
        AcctEquipTemplate e{};
        EXPECT_EQ(c.valid ? 0u : 2u, Decode(c.stream, &s, &e));
        EXPECT_EQ(!c.valid, log.Has(L"AcctTemplateDecode()"));
    }

    // Six item rows and four upgrade rows make code 5 and modifier 3 the last ids with a row, so 6
    // and 4 are rejected.
    ConstTableSwap items(ConstItemPvpItemTable(), std::vector<ConstItem::CPvpItem>(6));
    ConstTableSwap upgrades(ConstItemPvpUpgradeTable(), std::vector<ConstItem::CPvpUpgrade>(4));
    const struct {
        uint32_t code, mod;
        bool valid;
    } kEquip[] = {{5, 3, true}, {6, 3, false}, {5, 4, false}};
    for (const auto& c : kEquip) {
        SCOPED_TRACE(testing::Message() << "item " << c.code << " modifier " << c.mod);
        AcctEquipTemplate t{};
        t.itemCount = 1;
        t.items[0] = {2, c.code, 1, {c.mod, 0, 0}, 0};
        ConstLogCapture log;
        AcctEquipTemplate back{};
        // The entry goes through the encoder first, so only the decoder's table check decides the
        // verdict.
        EXPECT_EQ(c.valid, DecodeEquip(EncodeEquip(t), &back));
        EXPECT_EQ(!c.valid, log.Has(L"AcctTemplateDecodeEquip()"));
    }
}

TEST(AcctTemplate, TruncatedAndUnknownVersions) {
    std::vector<uint8_t> example = FromText("OQAREZAAAAAAAAAAAA");
    AcctSkillTemplate s{};
    AcctEquipTemplate e{};
    example.resize(12);  // 96 bits left of 103
    EXPECT_FALSE(DecodeSkill(example, &s));
    EXPECT_EQ(2u, Decode(example, &s, &e));
    // Header 14 with version 1, then zeros: the skill decoder and the dispatcher both refuse it.
    std::vector<uint8_t> version1 = Stream({{4, 14}, {4, 1}, {32, 0}, {32, 0}, {32, 0}, {32, 0}});
    EXPECT_FALSE(DecodeSkill(version1, &s));
    EXPECT_EQ(2u, Decode(version1, &s, &e));
    // Header 15 with version 3, widths 9 and 9 and a zero item count: both decoders refuse it.
    std::vector<uint8_t> equip1 = Stream({{4, 15}, {4, 3}, {4, 9}, {4, 9}, {3, 0}});
    EXPECT_FALSE(DecodeEquip(equip1, &e));
    EXPECT_EQ(2u, Decode(equip1, &s, &e));
    // Empty input fails both ways.
    EXPECT_FALSE(DecodeEquip({}, &e));
    EXPECT_EQ(2u, Decode({}, &s, &e));
}

TEST(AcctTemplate, HeaderDispatch) {
    // A legacy skill body (professions 1 and none, no attributes, 8-bit
    // empty slots) after the nibbles 0 and 1.
    auto legacySkill = [](uint32_t nibble) {
        // No version nibble follows the header: after the 2-bit zero come primary 1, secondary 0,
        // attribute count 0, two zero width codes, and 64 zero bits as eight 8-bit slots.
        return Stream({{4, nibble}, {2, 0}, {4, 1}, {4, 0}, {4, 0}, {4, 0}, {4, 0}, {32, 0}, {32, 0}});
    };
    AcctSkillTemplate s{}, sentinel;
    AcctEquipTemplate e{}, equipSentinel;
    memset(&sentinel, 0x5a, sizeof(sentinel));
    memset(&equipSentinel, 0x5a, sizeof(equipSentinel));

    e = equipSentinel;
    EXPECT_EQ(0u, Decode(legacySkill(0), &s, &e));
    EXPECT_EQ(1u, s.primary);
    EXPECT_EQ(0, memcmp(&e, &equipSentinel, sizeof(e)));  // only the kind found is written
    EXPECT_TRUE(DecodeSkill(legacySkill(0), &s));
    // The skill decoder accepts this body after nibbles 0, 7 and, below, 1 alike.
    EXPECT_TRUE(DecodeSkill(legacySkill(7), &s));

    // Nibble 1: an equipment code for the dispatcher, a skill code alone.
    s = sentinel;
    EXPECT_TRUE(DecodeSkill(legacySkill(1), &s));
    EXPECT_EQ(1u, s.primary);
    s = sentinel;
    // The dispatcher takes nibble 1 as equipment, fails on this skill body, and leaves s
    // untouched.
    EXPECT_NE(0u, Decode(legacySkill(1), &s, &e));
    EXPECT_TRUE(SameSkill(sentinel, s));

    // Header 1, widths 9 and 9, one item: 3-bit slot 4, 9-bit code 20, 2-bit modifier count 1, a
    // 4-bit zero, then the 9-bit modifier 3.
    std::vector<uint8_t> legacyEquip = Stream({{4, 1}, {4, 9}, {4, 9}, {3, 1}, {3, 4}, {9, 20}, {2, 1}, {4, 0}, {9, 3}});
    s = sentinel;
    EXPECT_EQ(1u, Decode(legacyEquip, &s, &e));
    EXPECT_TRUE(SameSkill(sentinel, s));
    ASSERT_EQ(1u, e.itemCount);
    EXPECT_EQ(4u, e.items[0].slot);
    EXPECT_EQ(20u, e.items[0].code);
    EXPECT_EQ(3u, e.items[0].mods[0]);
    EXPECT_TRUE(DecodeEquip(legacyEquip, &e));

    // Headers 14 and 15 belong to one decoder each.
    std::vector<uint8_t> skillCode = FromText("OQAREZAAAAAAAAAAAA");
    std::vector<uint8_t> equipCode = FromText("Pk5EZcKQhxUBeAqPAA");
    // The current headers are 14 for skills and 15 for equipment, and each decoder refuses the
    // other's.
    EXPECT_FALSE(DecodeEquip(skillCode, &e));
    EXPECT_FALSE(DecodeSkill(equipCode, &s));
    EXPECT_TRUE(DecodeSkill(skillCode, &s));
    EXPECT_TRUE(DecodeEquip(equipCode, &e));
}

TEST(AcctTemplate, EquipmentEntryRules) {
    // Code 339, modifier 389 and dye 13 pass, while 340, 390, 511 and dyes 14 and 15 fail.
    static const struct { uint32_t slot, code, dye; std::vector<uint32_t> mods; bool valid; } kCases[] = {
        {0, 0, 0, {}, true},           {3, 339, 13, {389, 389, 389}, true}, {3, 10, 1, {}, false},
        {3, 10, 14, {}, false},        {3, 10, 15, {}, false},              {3, 340, 0, {}, false},
        {3, 10, 2, {1, 2, 390}, false}, {3, 10, 2, {511}, false},           {7, 10, 2, {0, 0}, true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.code << " dye " << c.dye << " mods " << c.mods.size());
        AcctEquipTemplate t{};
        t.itemCount = 2;
        // A fixed, valid first entry means any failure comes from the second.
        t.items[0] = {1, 5, 0, {0, 0, 0}, 0};
        t.items[1] = {c.slot, c.code, uint32_t(c.mods.size()), {0, 0, 0}, c.dye};
        for (size_t i = 0; i < c.mods.size(); ++i)
            t.items[1].mods[i] = c.mods[i];
        AcctEquipTemplate back{};
        EXPECT_EQ(c.valid, DecodeEquip(EncodeEquip(t), &back));
        EXPECT_EQ(0, memcmp(&t, &back, sizeof(t)));  // the whole entry was read
        uint32_t status = 3;
        Array<wchar_t> text;
        AcctTemplateEquipToText(&t, &text);
        // The same entry taken through the wide text path must give the same verdict.
        EXPECT_EQ(c.valid, AcctTemplateEquipFromText(text.Data(), &back, &status));
        EXPECT_EQ(c.valid ? 3u : 0u, status);
        if (!c.valid) {
            // On failure the text path leaves the template all zero, not partly filled.
            AcctEquipTemplate zero{};
            EXPECT_EQ(0, memcmp(&zero, &back, sizeof(back)));
        }
    }
}

TEST(AcctTemplate, SkillTemplatesRoundTrip) {
    // Two skills of each profession 0..10: skills[p] = {2p + 1, 2p + 2}.
    std::vector<ConstSkill::CSkill> rows = Skills({});
    uint32_t skills[11][2];
    for (uint8_t p = 0; p <= 10; ++p)
        for (uint32_t i = 0; i < 2; ++i) {
            // rows starts with only row 0, so ids run on from 1: skills[p][i] = 2p + 1 + i.
            skills[p][i] = uint32_t(rows.size());
            rows.push_back({});
            rows.back().id = skills[p][i];
            rows.back().profession = p;
            rows.back().kind = 1;
        }
    ConstTableSwap table(ConstSkillTable(), rows);
    static const struct { uint32_t primary, secondary; std::vector<std::pair<uint32_t, uint32_t>> attribs; } kCases[] = {
        {1, 0, {{17, 12}}},
        {3, 7, {{13, 3}, {16, 10}, {29, 2}, {31, 0}}},
        {10, 9, {{44, 12}, {41, 1}, {42, 2}, {43, 3}, {37, 4}, {38, 5}, {39, 6}}},
        {6, 2, {}},
        // Eleven attributes; a code may name one twice.
        {5, 4, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {7, 7}, {0, 8}, {1, 9}, {2, 10}, {3, 11}}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.primary << "/" << c.secondary);
        AcctSkillTemplate t{};
        t.primary = c.primary;
        t.secondary = c.secondary;
        t.attribCount = uint32_t(c.attribs.size());
        for (size_t i = 0; i < c.attribs.size(); ++i) {
            t.attribIds[i] = c.attribs[i].first;
            t.attribRanks[i] = c.attribs[i].second;
        }
        // The bar mixes primary skills, common skills of profession 0 and one skill of the
        // secondary, with empty slots between them.
        const uint32_t bar[8] = {skills[c.primary][0], 0, skills[0][0], skills[c.secondary][1],
                                 skills[c.primary][1], 0, skills[0][1], 0};
        memcpy(t.skills, bar, sizeof(bar));
        Array<wchar_t> text;
        AcctTemplateSkillToText(&t, &text);
        // Skill codes begin with 'O', as the worked example's text does.
        ASSERT_EQ(L'O', text[0]);
        AcctSkillTemplate back;
        // The 0x33 fill shows which fields the decoder writes; the unused attribute entries are
        // cleared by hand before the compare.
        memset(&back, 0x33, sizeof(back));
        uint32_t status = 0;
        EXPECT_TRUE(AcctTemplateSkillFromText(text.Data(), &back, &status));
        // The record beyond the attributes in use is not part of the code.
        for (uint32_t i = t.attribCount; i < 12; ++i)
            back.attribIds[i] = back.attribRanks[i] = 0;
        EXPECT_TRUE(SameSkill(t, back));
    }
}

TEST(AcctTemplate, UnusedSecondary) {
    // Row 1 belongs to profession 1 with kind 1, row 2 to profession 7 with kind 0.
    ConstTableSwap skills(ConstSkillTable(), Skills({{1, 1}, {7, 0}}));
    const uint32_t ofSeven = 2;
    AcctSkillTemplate t = WorkedExample();
    t.secondary = 7;
    EXPECT_FALSE(AcctTemplateUsesSecondary(&t));
    // With nothing of profession 7 in use, the call returns false and clears the secondary to 0.
    EXPECT_FALSE(AcctTemplateDropUnusedSecondary(&t));
    EXPECT_EQ(0u, t.secondary);
    AcctSkillTemplate before = t;
    EXPECT_FALSE(AcctTemplateDropUnusedSecondary(&t));  // secondary 0: nothing changes
    EXPECT_TRUE(SameSkill(before, t));

    t.secondary = 7;
    t.attribCount = 2;
    t.attribIds[1] = 30;  // of profession 7
    // Attribute 30 counts as profession 7's, so the secondary is kept and the call returns true.
    EXPECT_TRUE(AcctTemplateDropUnusedSecondary(&t));
    EXPECT_EQ(7u, t.secondary);
    t.attribCount = 1;
    EXPECT_FALSE(AcctTemplateUsesSecondary(&t));  // only the attributes in use count
    t.skills[7] = ofSeven;
    // A kind-0 skill of profession 7 in slot 7 also keeps the secondary.
    EXPECT_TRUE(AcctTemplateDropUnusedSecondary(&t));
    EXPECT_EQ(7u, t.secondary);
}

// Whatever the bytes or the text, decoding ends with an answer, on the
// shipped tables and on tables of a few rows alike.
static void DecodeArbitraryInput() {
    // A fixed-seed linear congruential generator gives the same inputs on every run; the shift
    // drops its low bits, which cycle fastest.
    uint32_t state = 12345;
    auto next = [&state] {
        state = state * 1103515245u + 12345u;
        return state >> 8;
    };
    for (int round = 0; round < 3000; ++round) {
        // Lengths run from 0 to 47 bytes.
        std::vector<uint8_t> bytes(next() % 48);
        for (uint8_t& b : bytes)
            b = uint8_t(next());
        if (!bytes.empty() && round % 3)
            bytes[0] = uint8_t((bytes[0] & 0xf0) | (round % 2 ? 14 : 15));  // mostly current headers
        if (!bytes.empty() && round % 3 == 1)
            bytes[0] &= 0x0f;  // version 0
        AcctSkillTemplate s;
        AcctEquipTemplate e;
        uint32_t kind = Decode(bytes, &s, &e);
        // Whatever the bytes, the dispatcher must answer skill, equipment or rejected.
        ASSERT_LE(kind, 2u);
        DecodeSkill(bytes, &s);
        DecodeEquip(bytes, &e);
        std::wstring text;
        for (uint32_t n = next() % 40; n; --n)
            text += wchar_t(n % 5 ? 32 + next() % 95 : next() % 0x3000 + 1);
        // Status starts at 7, so each call is seen to overwrite it with 3 or 0.
        uint32_t status = 7;
        bool valid = AcctTemplateSkillFromText(text.c_str(), &s, &status);
        EXPECT_EQ(valid ? 3u : 0u, status);
        valid = AcctTemplateEquipFromText(text.c_str(), &e, &status);
        EXPECT_EQ(valid ? 3u : 0u, status);
    }
}

TEST(AcctTemplate, ArbitraryInputNeverAsserts) {
    DecodeArbitraryInput();
}

TEST(AcctTemplate, ArbitraryInputOnFewRowsNeverAsserts) {
    // A few rows in every table push most ids past the end, reaching the no-row branches the
    // shipped tables seldom hit.
    ConstTableSwap skills(ConstSkillTable(), Skills({{1, 1}, {2, 1}, {0, 1}}));
    std::vector<ConstItem::CAttrib> attribs(5);
    for (uint32_t a = 0; a < 5; ++a)
        attribs[a] = {a + 1, a, 100298, 100298, 0};
    ConstTableSwap fewAttribs(ConstAttribTable(), attribs);
    ConstTableSwap items(ConstItemPvpItemTable(), std::vector<ConstItem::CPvpItem>(3));
    ConstTableSwap upgrades(ConstItemPvpUpgradeTable(), std::vector<ConstItem::CPvpUpgrade>(3));
    DecodeArbitraryInput();
}

TEST(AcctTemplateDeathTest, EncoderChecksItsInput) {
    BitWriter writer;
    BitWriterConstruct(&writer);
    Array<uint8_t> bytes;
    BitWriterInit(&writer, &bytes);
    auto with = [](const std::function<void(AcctSkillTemplate&)>& change) {
        AcctSkillTemplate t = WorkedExample();
        change(t);
        return t;
    };
    // One field out of range in each, at limits the decode tests reject; the encoder must exit
    // with code 1 and a message naming AcctTemplate.cpp.
    AcctSkillTemplate bad[] = {
        with([](auto& t) { t.primary = 11; }),       with([](auto& t) { t.secondary = 12; }),
        with([](auto& t) { t.attribCount = 12; }),   with([](auto& t) { t.attribIds[0] = 51; }),
        with([](auto& t) { t.attribRanks[0] = 13; }), with([](auto& t) { t.skills[3] = 3422; }),
    };
    for (const auto& t : bad)
        EXPECT_EXIT(AcctTemplateEncodeSkill(&writer, &t), testing::ExitedWithCode(1), "AcctTemplate.cpp");
    AcctEquipTemplate e{};
    // Eight items is more than the encoder takes.
    e.itemCount = 8;
    EXPECT_EXIT(AcctTemplateEncodeEquip(&writer, &e), testing::ExitedWithCode(1), "AcctTemplate.cpp");
}
