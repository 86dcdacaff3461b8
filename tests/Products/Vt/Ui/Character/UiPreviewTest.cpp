/*
 * Tests the character preview's stance choice, hand and slot dressing and shared light set by
 * installing kDoubles through UiCharModelSetServices and comparing the calls those lambdas record
 * as text lines. SetUp clears the item table, sequence table, call log, handle counter and
 * open-handle set before installing the table, and TearDown removes it and then checks that every
 * handle was closed. A test runs one UiCharModel function and then drains the log with Take(), so
 * the expected lists pin both the calls and their order. The death tests check that calls made
 * without lights, or with a null model, abort with a message that contains "UiCharModel".
 */
#include "UiPreview.h"
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

// The previews' calls into the item client, the composite, the model and
// the light modules go to doubles that write each call down: a stand-in
// item table, models whose sequences the test names, and fake handles.
namespace {

// Letter i's sequence id is kBase + i, as EveryStance and the stance test build it; kRowEnd is the
// id looked up when none of a row's letters has a sequence.
constexpr uint32_t kBase = 0x30000000u + 23 * 65302307u;
constexpr uint32_t kRowEnd = 0x30000000u + 65302307u;
// An item flag bit that marks the main weapon as two-handed; DressingTheHands shows that such a
// weapon empties slot 1.
constexpr uint32_t kTwoHanded = 0x200000;

// Items the services know. The lookup lambda returns a zeroed model for unknown ids, so ids such
// as 999 behave as absent items.
std::map<uint32_t, ItemClient::CItemModel> s_items;
std::map<uint32_t, uint32_t> s_sequences;  // id -> row
// Each recording lambda appends one line here; Take() returns the lines and empties the log.
std::vector<std::string> s_calls;
// The lighting mode the service reports; the light test shows that mode 1 halves every intensity
// and colour scale.
uint32_t s_lightingMode = 0;
// Handles are numbered from here. Resetting the counter to 0x100 is what makes the expected lines
// read 256, 257 and 258.
uintptr_t s_nextHandle = 0x100;
// Handles made by the zone and light lambdas and not yet closed; TearDown expects the set to be
// empty.
std::set<HHandle> s_open;

// Prints a handle's value in decimal, so handle 0x100 appears as "256".
std::string Id(const void* p) { return std::to_string(reinterpret_cast<uintptr_t>(p)); }
std::string Colour(const uint8_t c[3]) {
    return std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]);
}
std::string Number(float f) {
    char text[32];
    // %.6g keeps six significant digits and drops trailing zeros, so 1.0f prints "1", 0.5f prints
    // "0.5" and 0.1735f prints "0.1735".
    snprintf(text, sizeof text, "%.6g", f);
    return text;
}
HHandle NewHandle() {
    // A handle is only a counter value cast to a pointer and is never dereferenced; each one is
    // added to s_open until close removes it.
    HHandle h = reinterpret_cast<HHandle>(s_nextHandle++);
    s_open.insert(h);
    return h;
}

// The lambdas are given in order to a UiCharModelServices aggregate, so their order must match
// that struct's members.
const UiCharModelServices kDoubles = {
    [](uint32_t item) { return s_items.count(item) != 0; },
    [](uint32_t item) { return s_items.count(item) ? s_items[item] : ItemClient::CItemModel{}; },
    [](HHandle, uint32_t slot, uint32_t item, uint32_t dye) {
        // The dye is printed in decimal, so dye 0xD0 is recorded as "208".
        s_calls.push_back("slot " + std::to_string(slot) + " " + std::to_string(item) + " " + std::to_string(dye));
    },
    [](HModel, uint32_t id, uint32_t* count, uint32_t* first) {
        // A known sequence id reports a count of 1 with its row, and an unknown id reports a count
        // of 0 with row 0; this is how the tests make a letter missing.
        auto it = s_sequences.find(id);
        *count = it != s_sequences.end() ? 1 : 0;
        *first = it != s_sequences.end() ? it->second : 0;
    },
    [](HModel, uint32_t row, uint8_t flags) {
        // The stance tests expect flags 16 for a plain play and 18 for a blended one.
        s_calls.push_back("play " + std::to_string(row) + " " + std::to_string(flags));
    },
    [] { return s_lightingMode; },
    [](uint32_t flags) {
        // Each zone gets a fresh handle that stays in s_open until it is closed.
        HHandle zone = NewHandle();
        s_calls.push_back("zone " + std::to_string(flags) + " -> " + Id(zone));
        return zone;
    },
    [](HGrLightZone zone, uint32_t type, const uint8_t colour[3], float intensity) {
        HHandle light = NewHandle();
        s_calls.push_back("light " + Id(zone) + " " + std::to_string(type) + " " + Colour(colour) + " " +
                          Number(intensity) + " -> " + Id(light));
        return light;
    },
    [](HGrLight light, const uint8_t colour[3], float intensity) {
        s_calls.push_back("colour " + Id(light) + " " + Colour(colour) + " " + Number(intensity));
    },
    [](HGrLight light, Vec3 v, uint32_t through) {
        s_calls.push_back("vector " + Id(light) + " " + Number(v.x) + "," + Number(v.y) + "," + Number(v.z) + " " +
                          std::to_string(through));
    },
    [](uint32_t count, const HGrModel* models, HGrLightZone zone) {
        // Records the zone first and then each model's value in the order given, for example
        // "apply 256 7 8".
        std::string line = "apply " + Id(zone);
        for (uint32_t i = 0; i < count; ++i)
            line += " " + Id(models[i]);
        s_calls.push_back(line);
    },
    [](HHandle h) {
        s_calls.push_back("close " + Id(h));
        // Erasing the handle here is what lets TearDown detect a handle that was never closed.
        s_open.erase(h);
    },
};

// Fixed non-null handles that the previews only pass through; the stance death test shows that a
// null model aborts.
HModel const kModel = reinterpret_cast<HModel>(uintptr_t(0x50));
HHandle const kComposite = reinterpret_cast<HHandle>(uintptr_t(0x60));

class UiCharModel : public testing::Test {
protected:
    // All shared tables are reset before each test so that one test's items, sequences, log lines
    // or handle numbers cannot leak into the next.
    void SetUp() override {
        s_items.clear();
        s_sequences.clear();
        s_calls.clear();
        s_lightingMode = 0;
        s_nextHandle = 0x100;
        s_open.clear();
        UiCharModelSetServices(&kDoubles);
    }
    void TearDown() override {
        // The services are removed before the open-handle check; a light set left acquired by a
        // test shows up as a failure here.
        UiCharModelSetServices(nullptr);
        EXPECT_TRUE(s_open.empty()) << "handles left open";
    }
    // Registers an item model with only its type code and flags set and every other field zero.
    static void Item(uint32_t id, uint8_t type, uint32_t flags = 0) {
        ItemClient::CItemModel m{};
        m.typeCode = type;
        m.flags = flags;
        s_items[id] = m;
    }
    // The model has the sequence of every letter and the row end, each on
    // its own row: row = 100 + the letter's index, 99 for the row end.
    static void EveryStance() {
        for (uint32_t i = 0; i < 26; ++i)
            s_sequences[kBase + i] = 100 + i;
        s_sequences[kRowEnd] = 99;
    }
    // std::exchange hands back the log and leaves it empty; tests call Take() before an action to
    // drop earlier lines.
    static std::vector<std::string> Take() { return std::exchange(s_calls, {}); }
};

// The first letter of each row: the stance a model with every sequence plays.
const char kFirstLetters[kUiCharModelStanceRows] = {'u', 's', 'w', 'h', 'b', 't', 'p', 'r', 'c', 'd', 'y', 'a'};

// Item types map to stance rows. Types missing from the table, such as 0, 3, 46 and 255, fall to
// row 0.
TEST_F(UiCharModel, StanceRowOfEachType) {
    static const struct {
        uint32_t type, row;
    } kCases[] = {
        {1, 2},  {2, 2},  {12, 2}, {27, 2}, {24, 1},  {15, 3},  {5, 4},  {28, 5}, {6, 6},
        {22, 7}, {26, 8}, {32, 9}, {35, 10}, {36, 11}, {0, 0}, {3, 0}, {46, 0}, {255, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(c.row, UiCharModelStanceRowOfType(c.type));
    }
}

// Indices follow alphabet order up to 'h', but from 'p' on they are lower ('p' is 14, 'y' is 22),
// so tests call UiCharModelLetterIndex rather than computing letter - 'a'.
TEST_F(UiCharModel, LetterIndices) {
    static const struct {
        char letter;
        uint32_t index;
    } kCases[] = {
        {'a', 0},  {'b', 1},  {'c', 2},  {'d', 3},  {'h', 7},  {'p', 14},
        {'r', 16}, {'s', 17}, {'t', 18}, {'u', 19}, {'w', 20}, {'y', 22},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.letter);
        EXPECT_EQ(c.index, UiCharModelLetterIndex(c.letter));
    }
}

// Each row string gives a type's letters in priority order. The test checks each letter on its
// own, then the row end alone, then an empty sequence table.
TEST_F(UiCharModel, StancePlaysTheFirstSequenceTheModelHas) {
    static const struct {
        const char* row;  // the row's letters
        uint8_t type;
    } kRows[] = {
        {"usthbcr", 3},  {"stuhbcr", 24}, {"wstuhcr", 1},  {"hbwsucr", 15},
        {"bswuhcr", 5},  {"tsrcubh", 28}, {"phbuscr", 6},  {"rswcubh", 22},
        {"crswuhb", 26}, {"dswtuhc", 32}, {"yhcwsur", 35}, {"atrswch", 36},
    };
    for (const auto& r : kRows) {
        SCOPED_TRACE(r.row);
        const std::string letters = r.row;
        Item(7, r.type);
        // With only the k-th letter's sequence, that one plays.
        for (size_t k = 0; k < letters.size(); ++k) {
            // The table is replaced so that only the k-th letter's sequence exists; row 40 + k
            // gives each k a distinct expected play.
            s_sequences = {{kBase + UiCharModelLetterIndex(letters[k]), 40 + uint32_t(k)}};
            Take();
            UiCharModelSetStance(kModel, 7, 0);
            EXPECT_EQ(std::vector<std::string>{"play " + std::to_string(40 + k) + " 16"}, Take());
        }
        // None of the letters, but the row's end.
        s_sequences = {{kRowEnd, 77}};
        // Passing 1 as the flags turns the play flags from 16 into 18.
        UiCharModelSetStance(kModel, 7, 1);
        EXPECT_EQ(std::vector<std::string>{"play 77 18"}, Take());
        // Nothing at all: sequence 0.
        s_sequences.clear();
        // With an empty table every lookup reports a count of 0, so the play falls back to row 0.
        UiCharModelSetStance(kModel, 7, 0);
        EXPECT_EQ(std::vector<std::string>{"play 0 16"}, Take());
    }
    // Empty hands count as type 46, row 0.
    EveryStance();
    UiCharModelSetStance(kModel, 0, 0);
    EXPECT_EQ(std::vector<std::string>{"play " + std::to_string(100 + UiCharModelLetterIndex('u')) + " 16"}, Take());
}

// Builds the expected play line for a letter under EveryStance's numbering, for example 'u' gives
// "play " + (100 + its index) + " 16".
std::string Play(char letter, bool blend = false) {
    return "play " + std::to_string(100 + UiCharModelLetterIndex(letter)) + (blend ? " 18" : " 16");
}

TEST_F(UiCharModel, DressingTheHands) {
    EveryStance();
    Item(10, 5, kTwoHanded);  // a two-handed weapon of row 4
    Item(11, 5);              // a one-handed weapon of row 4
    Item(20, 24);             // an off-hand item of row 1
    // Only the two hand slots carry dyes; they show up as 208 and 209 in the slot lines.
    const uint32_t dyes[9] = {0xD0, 0xD1, 0, 0, 0, 0, 0, 0, 0};
    static const struct {
        const char* what;
        uint32_t main, off, slot, flags;
        std::vector<std::string> calls;
    } kCases[] = {
        {"two-handed with an off-hand item", 10, 20, 1, 0,
         {"slot 1 0 0", "slot 0 10 208", Play(kFirstLetters[4])}},
        {"two-handed, blended", 10, 20, 0, kUiCharModelBlend,
         {"slot 1 0 0", "slot 0 10 208", Play(kFirstLetters[4], true)}},
        {"slot 1: the main weapon's stance wins", 11, 20, 1, 0,
         {"slot 1 20 209", "slot 0 11 208", Play(kFirstLetters[1]), Play(kFirstLetters[4])}},
        {"slot 0 follows the main weapon", 11, 20, 0, 0, {"slot 1 20 209", "slot 0 11 208", Play(kFirstLetters[4])}},
        {"slot 1 without a main weapon", 0, 20, 1, 0, {"slot 1 20 209", "slot 0 0 208", Play(kFirstLetters[1])}},
        {"a missing main weapon is none", 999, 20, 0, 0, {"slot 1 20 209", "slot 0 0 208", Play(kFirstLetters[0])}},
        {"a missing off-hand item is none", 11, 998, 1, 0,
         {"slot 1 0 209", "slot 0 11 208", Play(kFirstLetters[0]), Play(kFirstLetters[4])}},
    };
    // Each case dresses slot 1 first and slot 0 second. A two-handed main weapon clears slot 1 to
    // item 0 with dye 0. When slot 1 is set with a one-handed main weapon, the off-hand's row
    // plays and then the main weapon's row, so the main weapon's stance is the last one played. A
    // missing item keeps its dye but is dressed as item 0 and counts as row 0.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        const uint32_t items[9] = {c.main, c.off, 0, 0, 0, 0, 0, 0, 0};
        Take();
        UiCharModelSetSlot(kComposite, kModel, items, dyes, c.slot, c.flags);
        EXPECT_EQ(c.calls, Take());
    }
}

// Slots 2 to 8 produce only their own slot call and never a play. A hide flag empties a slot only
// when the flag names that slot, a missing item becomes item 0 with its dye, and null dyes give
// dye 0.
TEST_F(UiCharModel, OtherSlotsAndHiding) {
    Item(40, 30);
    const uint32_t items[9] = {0, 0, 40, 40, 40, 40, 999, 40, 40};
    const uint32_t dyes[9] = {0, 0, 2, 3, 4, 5, 6, 7, 8};
    static const struct {
        uint32_t slot, flags;
        bool withDyes;
        std::string call;
    } kCases[] = {
        {2, 0, true, "slot 2 40 2"},
        {4, 0, true, "slot 4 40 4"},
        {4, kUiCharModelHideSlot4, true, "slot 4 0 0"},
        {7, kUiCharModelHideSlot4, true, "slot 7 40 7"},
        {7, kUiCharModelHideSlot7, true, "slot 7 0 0"},
        {8, kUiCharModelHideSlot8, true, "slot 8 0 0"},
        {8, kUiCharModelHideSlot7, true, "slot 8 40 8"},
        {4, kUiCharModelHideSlot7 | kUiCharModelHideSlot8, true, "slot 4 40 4"},
        {6, 0, true, "slot 6 0 6"},  // the item is not there
        {3, 0, false, "slot 3 40 0"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "slot " << c.slot << " flags " << c.flags);
        Take();
        UiCharModelSetSlot(kComposite, kModel, items, c.withDyes ? dyes : nullptr, c.slot, c.flags);
        EXPECT_EQ(std::vector<std::string>{c.call}, Take());
    }
}

// The light set is counted. The first acquire builds one zone and two lights, each with its colour
// and vector; a second acquire builds nothing; the first release closes nothing. The last release
// closes both lights in creation order and then the zone. In mode 1 the intensities and scale are
// halved, for example 0.347 becomes 0.1735.
TEST_F(UiCharModel, LightsAreBuiltOnceAndGoAtTheLastRelease) {
    static const struct {
        uint32_t lightingMode;
        const char* scale;
        const char* intensity1;
        const char* intensity2;
    } kCases[] = {
        {0, "1", "0.347", "0.323232"},
        {1, "0.5", "0.1735", "0.161616"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.lightingMode);
        s_lightingMode = c.lightingMode;
        // The counter is reset for each case; the previous case closed all of its handles, so
        // numbering from 256 again cannot clash.
        s_nextHandle = 0x100;
        Take();
        UiCharModelLightsAcquire();
        const std::string s = c.scale;
        EXPECT_EQ((std::vector<std::string>{
                      "zone 1 -> 256",
                      std::string("light 256 0 134,164,209 ") + c.intensity1 + " -> 257",
                      "colour 257 112,98,98 " + s,
                      "vector 257 0.219465,-0.845841,0.484308 0",
                      std::string("light 256 0 255,205,125 ") + c.intensity2 + " -> 258",
                      "colour 258 0,0,0 " + s,
                      "vector 258 0,-1,0 0",
                  }),
                  Take());
        UiCharModelLightsAcquire();  // builds nothing
        EXPECT_TRUE(Take().empty());
        HGrModel models[2] = {reinterpret_cast<HGrModel>(uintptr_t(7)), reinterpret_cast<HGrModel>(uintptr_t(8))};
        UiCharModelApplyLights(2, models);
        EXPECT_EQ(std::vector<std::string>{"apply 256 7 8"}, Take());
        UiCharModelLightsRelease();
        EXPECT_TRUE(Take().empty());
        UiCharModelLightsRelease();
        EXPECT_EQ((std::vector<std::string>{"close 257", "close 258", "close 256"}), Take());
    }
}

using UiCharModelDeathTest = UiCharModel;

// EXPECT_DEATH runs the call in a child process and requires "UiCharModel" in its output;
// releasing lights that were never acquired must abort.
TEST_F(UiCharModelDeathTest, ReleaseWithoutLights) {
    EXPECT_DEATH(UiCharModelLightsRelease(), "UiCharModel");
}

TEST_F(UiCharModelDeathTest, ApplyWithoutLights) {
    HGrModel model = reinterpret_cast<HGrModel>(uintptr_t(7));
    EXPECT_DEATH(UiCharModelApplyLights(1, &model), "UiCharModel");
}

TEST_F(UiCharModelDeathTest, StanceWithoutAModel) {
    EXPECT_DEATH(UiCharModelSetStance(nullptr, 0, 0), "UiCharModel");
}

}  // namespace
