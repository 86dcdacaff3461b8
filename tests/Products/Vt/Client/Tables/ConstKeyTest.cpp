/*
 * Checks the key-name tables against what ConstKeyGetName and ConstKeyGetButtonName return,
 * comparing encoded texts word by word through WordsOf. Each expected name is rebuilt here from
 * the raw tables: NameId picks the text id from the key table or the button table, and Expected
 * encodes it with the arguments the lookup should add. Keys that type a character are checked
 * against the current keyboard layout, so that test first pins the layout language. The other
 * tests pin the shape of the tables and the default map, and check that codes with no name end the
 * process through an assertion.
 */
#include "ConstKey.h"
#include "ConstTestSupport.h"
#include "OsInput.h"
#include "TextApi.h"
#include <windows.h>
#include <iterator>

namespace {

using ConstKey = ConstTextTest;
using ConstKeyDeathTest = ConstTextTest;

// Marks a name that takes no number argument, so Expected encodes the bare text id with
// TextEncodeString and passes no arguments.
constexpr uint32_t kNoNumber = 0xFFFFFFFF;

// Table names: the code, the row of the name (a key code below 128, a button
// row from 128), and the number and device arguments.
const struct {
    uint32_t code;
    uint32_t number;
    uint32_t device;
} kTableNames[] = {
    {32, 1, 0},     {37, 6, 0},    {43, 12, 0},   {95, 0, 0},    {100, 5, 0},   {104, 9, 0},
    {107, 1, 0},    {111, 5, 0},   {129, 1, 0},   {132, 4, 0},   {150, 1, 0},   {157, 8, 0},
    {164, 1, 0},    {171, 8, 0},   {180, 1, 0},   {181, 2, 0},   {198, 9, 0},   {201, 12, 0},
    {229, 1, 1},    {233, 5, 1},   {236, 8, 1},   {237, 1, 2},   {244, 8, 2},   {245, 1, 3},
    {252, 8, 3},    {262, 1, 4},   {269, 8, 4},   {270, 1, 5},   {277, 8, 5},   {278, 1, 6},
    {285, 8, 6},    {286, 1, 7},   {293, 8, 7},
    {44, kNoNumber, 0},  {91, kNoNumber, 0},  {94, kNoNumber, 0},  {105, kNoNumber, 0},
    {106, kNoNumber, 0}, {112, kNoNumber, 0}, {116, kNoNumber, 0}, {128, kNoNumber, 0},
    {133, kNoNumber, 0}, {149, kNoNumber, 0}, {158, kNoNumber, 0}, {202, kNoNumber, 0},
    {228, kNoNumber, 0}, {253, kNoNumber, 0}, {261, kNoNumber, 0}, {294, kNoNumber, 0},
    {297, kNoNumber, 0},
};

// With no number the plain text is expected. With a device, the number goes as argument 1 and the
// device as argument 2; otherwise only the number goes. For example, {229, 1, 1} expects code
// 229's name with arguments 1 and 1, while {32, 1, 0} passes only the number 1.
Words Expected(uint32_t textId, uint32_t number, uint32_t device) {
    if (number == kNoNumber)
        return WordsOf(TextEncodeString(textId));
    if (device)
        return WordsOf(TextEncodeStringArgs(textId, 1, number, 2, device, 0));
    return WordsOf(TextEncodeStringArgs(textId, 1, number, 0));
}

// Codes below kConstKeyButtonFirst index the key table and ignore the column. Later codes index a
// two-column row of the button table at code - kConstKeyButtonFirst.
uint32_t NameId(uint32_t code, uint32_t column) {
    if (code < kConstKeyButtonFirst)
        return ConstKeyNameTable()[code];
    return ConstKeyButtonNameTable()[code - kConstKeyButtonFirst][column];
}

// The low word of the thread's keyboard layout handle is its language id, which the character test
// needs to be US English.
uint32_t LayoutLanguage() {
    return LOWORD(reinterpret_cast<uintptr_t>(GetKeyboardLayout(0)));
}

}  // namespace

// None of these keys types a character, so the table names them.
TEST_F(ConstKey, TableNamesCarryTheirNumbers) {
    for (const auto& c : kTableNames) {
        SCOPED_TRACE(c.code);
        // Column 0 is the plain name. For a code below kConstKeyButtonFirst, both lookups read the
        // same key-table entry.
        EXPECT_EQ(Expected(NameId(c.code, 0), c.number, c.device), WordsOf(ConstKeyGetName(c.code)));
    }
}

TEST_F(ConstKey, ButtonNamesTakeTheSecondColumn) {
    for (const auto& c : kTableNames) {
        // Only button codes have a second column; key codes are skipped because NameId ignores the
        // column for them.
        if (c.code < kConstKeyButtonFirst)
            continue;
        SCOPED_TRACE(c.code);
        EXPECT_EQ(Expected(NameId(c.code, 1), c.number, c.device), WordsOf(ConstKeyGetButtonName(c.code)));
    }
}

TEST_F(ConstKey, KeysThatTypeACharacterAreNamedByIt) {
    // The test prefix pins US English (scripts/wine-env).
    ASSERT_EQ(0x0409u, LayoutLanguage());
    // The user's layout gives the character: upper-case letters, as the
    // keyboard's caps show them.
    static const struct {
        uint32_t code;
        const wchar_t* text;
    } kCases[] = {{0x41, L"A"}, {0x30, L"0"}, {0x0A, L"["}, {0x07, L"-"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.code);
        // Asserting the layout's character first keeps a layout difference apart from a naming
        // failure, since the expectation below is built from that character.
        ASSERT_EQ(uint32_t(c.text[0]), OsInputKeyName(c.code));
        // The expected name is not a table id: it is a fixed text with the layout's character
        // passed as an argument.
        EXPECT_EQ(WordsOf(TextEncodeStringArgs(8, 7, c.text, 0)), WordsOf(ConstKeyGetName(c.code)));
    }
    // The space bar types a space, which is no name: the table names it.
    ASSERT_EQ(uint32_t(' '), OsInputKeyName(0x15));
    EXPECT_EQ(WordsOf(TextEncodeString(ConstKeyNameTable()[0x15])), WordsOf(ConstKeyGetName(0x15)));
}

TEST(ConstKeyTables, Shape) {
    // Codes 44-47 and 58-64 name no key.
    for (uint32_t code = 0; code < kConstKeyMapCount; ++code) {
        SCOPED_TRACE(code);
        bool noKey = (code >= 44 && code <= 47) || (code >= 58 && code <= 64);
        // A table entry of 1 marks a code that names no key, and every other code must hold a
        // different entry.
        EXPECT_EQ(noKey, ConstKeyNameTable()[code] == 1);
    }
    // A numbered name is one text for the whole range.
    static const struct {
        uint32_t first;
        uint32_t last;
    } kShared[] = {{32, 43}, {95, 104}, {107, 111}, {129, 132}, {150, 157}, {164, 171}, {180, 181}, {198, 201},
                   {229, 236}, {237, 244}, {245, 252}, {262, 269}, {270, 277}, {278, 285}, {286, 293}};
    for (const auto& r : kShared) {
        for (uint32_t code = r.first; code <= r.last; ++code) {
            SCOPED_TRACE(code);
            // Every code in a range must give the first code's text id in both columns, so only
            // the number argument tells them apart. For key codes, both columns read the same
            // entry.
            for (uint32_t column = 0; column < 2; ++column)
                EXPECT_EQ(NameId(r.first, column), NameId(code, column));
        }
    }
}

TEST(ConstKeyTables, DefaultMap) {
    static const uint32_t kMap[] = {
        137, 148, 208, 160, 147, 5, 6, 7, 8, 175, 158, 11, 12, 149, 195, 192, 174, 161, 190, 19, 136, 128, 149,
        23, 24, 25, 26, 27, 172, 162, 163, 173, 129, 130, 131, 132, 178, 179, 180, 181, 184, 228, 141, 135, 116,
        116, 116, 116, 48, 164, 165, 166, 167, 168, 169, 170, 171, 57, 116, 116, 116, 116, 116, 116, 116, 162,
        194, 147, 163, 146, 160, 186, 138, 139, 218, 143, 142, 140, 185, 189, 191, 145, 183, 172, 159, 182, 188,
        173, 177, 253, 144, 91, 92, 93, 94, 95, 96, 97, 98, 99, 100, 101, 102, 103, 104, 136, 106, 116, 116, 116,
        110, 111, 116, 187, 116, 187, 116,
    };
    // Pins the map at 117 actions, so adding or dropping an entry here fails to compile instead of
    // shifting the comparison.
    static_assert(std::size(kMap) == 117);
    const uint32_t* map = ConstKeyGetDefaultMap();
    for (uint32_t action = 0; action < std::size(kMap); ++action) {
        SCOPED_TRACE(action);
        EXPECT_EQ(kMap[action], map[action]);
    }
}

TEST_F(ConstKeyDeathTest, CodesWithoutANameAssert) {
    // 117 and 127 lie inside the key range yet name nothing, 298 is one past the last button code
    // listed in kTableNames (297), and 0xFFFFFFFF is the largest code.
    for (uint32_t code : {117u, 127u, 298u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(code);
        EXPECT_EXIT(ConstKeyGetName(code), testing::ExitedWithCode(1), "ConstKey.cpp");
    }
    // 0 and 116 are key codes, so the button lookup refuses them. The asserting exit prints
    // ConstKey.cpp, which EXPECT_EXIT matches.
    for (uint32_t code : {0u, 116u, 127u, 298u}) {
        SCOPED_TRACE(code);
        EXPECT_EXIT(ConstKeyGetButtonName(code), testing::ExitedWithCode(1), "ConstKey.cpp");
    }
}
