#pragma once
#include "ConstItem.h"
#include "ConstSkill.h"
#include "ConstTableSwap.h"
#include "../Tables/ConstTestSupport.h"
#include "ItemNameLocal.h"
#include "TextApi.h"
#include <initializer_list>
#include <vector>

// The expected strings are put together here from the rules, through the
// text API alone: a line is its text, a condition follows its line as text
// 2472 around it, and the lines of a part are joined by string id 2.

constexpr uint32_t kBaseId = 5000;  // the base name of every test item
constexpr uint32_t kGroupEnd = 0x80000;
constexpr uint32_t kHidden = 0x40000;

// A modifier word: id, A and B.
constexpr uint32_t Mod(uint32_t id, uint32_t a = 0, uint32_t b = 0) {
    return id << 20 | (b & 0x3FF) << 8 | (a & 0xFF);
}
// A word with an 18-bit C.
constexpr uint32_t ModC(uint32_t id, uint32_t c) {
    return id << 20 | (c & 0x3FFFF);
}
// A name word: index into the name word table; kind 0 prefix, 1 suffix,
// 0x20000 upgrade.
constexpr uint32_t NameMod(uint32_t index, uint32_t kind = 0) {
    return 7u << 20 | index << 1 | kind;
}

inline const uint16_t* T(uint32_t id) {
    return TextEncodeString(id);
}
template <class... Args>
const uint16_t* S(uint32_t id, Args... args) {
    return TextEncodeStringArgs(id, args..., 0u);
}
// A line with its condition after it.
inline const uint16_t* WithCondition(const uint16_t* line, const uint16_t* condition) {
    return TextEncodeConcat(line, S(2472, 10u, condition));
}
// The lines of one part, or parts of the description, in order.
inline const uint16_t* Lines(std::initializer_list<const uint16_t*> lines) {
    const uint16_t* result = nullptr;
    for (const uint16_t* line : lines)
        result = result ? TextEncodeConcat(TextEncodeAppend(result, 2), line) : line;
    return result;
}
// Conditions of one line, joined by text 2475.
inline const uint16_t* Conditions(std::initializer_list<const uint16_t*> conditions) {
    const uint16_t* result = nullptr;
    for (const uint16_t* c : conditions)
        result = result ? TextEncodeConcat(TextEncodeAppend(result, 2475), c) : c;
    return result;
}
// L(f; t; v): text f with string 1 = text t and number 1 = v.
inline const uint16_t* L(uint32_t f, uint32_t t, uint32_t v) {
    return S(f, 10u, T(t), 1u, v);
}

// The game content that the rules read comes from the tests' own rows.

// Name words 1-15 have the texts 40000 + index; word 0 has none.
constexpr uint32_t kTestNameWords = 16;
inline std::vector<uint32_t> TestNameWords() {
    std::vector<uint32_t> words(kTestNameWords);
    for (uint32_t i = 0; i < kTestNameWords; ++i)
        words[i] = i ? 40000 + i : 100298;
    return words;
}

// Skills 0-9: name 6000 + id, description 6100 + id, flags 0x10000 for 1,
// 0x20000 for 2, and the scale pair {10, 40}.
constexpr uint32_t kTestSkills = 10;
inline std::vector<ConstSkill::CSkill> TestSkills() {
    std::vector<ConstSkill::CSkill> rows(kTestSkills);
    for (uint32_t i = 0; i < kTestSkills; ++i) {
        ConstSkill::CSkill& s = rows[i];
        s.id = i;
        s.nameId = 6000 + i;
        s.descriptionIds[0] = 6100 + i;
        s.flags = i == 1 ? 0x10000 : i == 2 ? 0x20000 : 0;
        s.scaled[0] = 10;
        s.scaled[1] = 40;
    }
    return rows;
}

// Attribute a is named 7000 + a; all 51 are there, as the requirement
// groups 45-50 need them.
constexpr uint32_t TestAttribName(uint32_t a) {
    return 7000 + a;
}
inline std::vector<ConstItem::CAttrib> TestAttribs() {
    std::vector<ConstItem::CAttrib> rows(kConstAttribCount);
    for (uint32_t a = 0; a < kConstAttribCount; ++a)
        rows[a] = {11, a, TestAttribName(a), 7100 + a, 0};
    return rows;
}

class ItemNameTest : public ConstTextTest {
protected:
    ConstTableSwap<uint32_t> nameWords{ConstItemNameWordTable(), TestNameWords()};
    ConstTableSwap<ConstSkill::CSkill> skills{ConstSkillTable(), TestSkills()};
    ConstTableSwap<ConstItem::CAttrib> attribs{ConstAttribTable(), TestAttribs()};
    ItemNameBuilder* builder = nullptr;
    const uint16_t* name = nullptr;
    const uint16_t* single = nullptr;
    const uint16_t* description = nullptr;

    void SetUp() override {
        ConstTextTest::SetUp();
        builder = ItemNameBuilderCreate();
    }
    void TearDown() override {
        ItemNameBuilderDestroy(builder);
        ConstTextTest::TearDown();
    }

    struct Item {
        uint32_t type = 0;
        uint32_t options = 0;
        uint32_t flags = 0;
        uint32_t quantity = 1;
        uint32_t value = 0;
        uint32_t altValue = 0;
        uint32_t level = 0;
    };

    void Build(const std::vector<uint32_t>& words, const Item& item) {
        ItemNameBuild(builder, T(kBaseId), item.quantity, item.type, item.level, item.options, item.flags,
                      item.value, item.altValue, uint32_t(words.size()), words.data(), &name, &single,
                      &description);
    }
    void Build(const std::vector<uint32_t>& words) { Build(words, Item{}); }

    // The description matches, or is null when expected is.
    void ExpectDescription(const uint16_t* expected) {
        if (!expected) {
            EXPECT_EQ(nullptr, description);
            return;
        }
        ASSERT_NE(nullptr, description);
        EXPECT_EQ(WordsOf(expected), WordsOf(description));
    }
};
