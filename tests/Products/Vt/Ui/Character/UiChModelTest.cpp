/*
 * Tests the character model object against doubles installed with UiChModelSetServices. kDoubles
 * routes every service to the shared World w, which hands out counted fake handles, logs calls as
 * strings, serves random numbers from a queue and answers sequence, colour and default-item
 * lookups. SetUp resets w and registers sequences for two role hashes; TearDown releases the
 * models held and requires no live model and every handle's count back at zero, after removing the
 * references the model module keeps in w.parts. The tests cover appearance changes made in place
 * or by a rebuild, fading, roles, dressing and colours, attachments, the height range, reference
 * counting and dirty marking.
 */
#include "UiChModel.h"
#include "CharData.h"
#include "LogWatch.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

// The character models' calls into the composite, item tables and model
// modules go to doubles: handles are counted references the fixture checks
// are all closed, a composite takes a new word in place while the test says
// so, and models have the sequences the test names.
namespace {

// The first sequence index and the number of variants for a name hash.
struct Sequence {
    uint32_t first, variants;
};

struct World {
    // Fake handles are counter values starting at 0x1000 and are never dereferenced.
    uintptr_t next = 0x1000;
    std::map<HHandle, int> refs;  // open handles and their references
    // The answer to the composite's in-place change. When false, the tests expect a new model to
    // be built.
    bool inPlace = true;
    bool noCharacter = false;  // the composite layer finds no character for the word
    uint32_t creates = 0;
    std::map<uint32_t, Sequence> sequences;  // name hash -> rows
    std::vector<std::string> calls;
    std::vector<uint32_t> random;  // consumed front first; 0 once empty
    // The colour table. An index past its end yields 0.
    std::vector<uint32_t> colours = {9, 2, 3, 4};
    std::map<uint32_t, uint32_t> defaults;  // slot -> item
    std::vector<uint32_t> chapters;         // chapters with outfits; empty: every one
    HHandle defaultPlayer = nullptr;
    // The number of parts each gather adds.
    uint32_t gatherCount = 2;
    // The answer to the loaded query; 0 keeps attachments from linking.
    uint32_t loaded = 1;
    // The height answered whenever at least one model is passed.
    float height = 180.0f;
    std::vector<float> lastUpdateSteps;
    std::vector<HHandle> parts;  // what the model module keeps and gathers
} w;

// Each new handle starts at one reference, which TearDown requires to be closed.
HHandle New() {
    HHandle h = reinterpret_cast<HHandle>(w.next++);
    w.refs[h] = 1;
    return h;
}
std::string N(uint32_t v) { return std::to_string(v); }
// Prints a handle as a number in failure messages.
std::string H(HHandle h) { return N(uint32_t(reinterpret_cast<uintptr_t>(h))); }
float ScaleOf(uint32_t word) {
    // Field 5 taken as a 4-bit signed value: the shift left 28 and the arithmetic shift right 28
    // sign-extend it. Field 3 gives 1.15, and 0xF (that is, -1) gives 0.95. Over -8..7 the scale
    // spans 0.6..1.35, the bounds the height-range test expects.
    const int32_t field = int32_t(CharDataAppearanceGet(5, word) << 28) >> 28;
    return 1.0f + 0.05f * float(field);
}

// Positional initializer, so each lambda's place must match the field order of UiChModelServices.
const UiChModelServices kDoubles = {
    [](uint32_t appearance, Vec3, HModel* model) -> HHandle {
        ++w.creates;
        // With noCharacter set, both the model and the composite come back null; otherwise each
        // gets a new handle.
        if (w.noCharacter) {
            *model = nullptr;
            return nullptr;
        }
        *model = New();
        return New();
    },
    [](HHandle composite, uint32_t appearance, float* scale) {
        // Checks the composite is still open, writes the word's scale, and reports whether the
        // change fit in place.
        EXPECT_TRUE(w.refs.count(composite));
        if (scale)
            *scale = ScaleOf(appearance);
        return w.inPlace;
    },
    [](HHandle, uint32_t item, uint32_t colour, uint32_t variant) {
        w.calls.push_back("item " + N(item) + " " + N(colour) + " " + N(variant));
    },
    [](HHandle) { w.calls.push_back("clear"); },
    [](HHandle composite) { w.defaultPlayer = composite; },
    [](HHandle, HModel, const uint32_t* items, uint32_t slot) {
        w.calls.push_back("slot " + N(slot) + " " + N(items[slot]));
    },
    [](uint32_t chapter, uint32_t profession, uint32_t slot, uint32_t*) {
        auto it = w.defaults.find(slot);
        if (!w.chapters.empty() && std::find(w.chapters.begin(), w.chapters.end(), chapter) == w.chapters.end())
            return 0u;
        // Returns 0 when a chapter list is set and lacks the chapter, or when the slot has no
        // default. Otherwise it returns item + 1000 * chapter + 100 * profession; for example,
        // slot 0's item 1 for chapter 2 and profession 4 gives 2401.
        return it == w.defaults.end() ? 0u : it->second + 1000 * chapter + 100 * profession;
    },
    [](uint32_t index) { return index < w.colours.size() ? w.colours[index] : 0u; },
    [] {
        // Once the queue is empty, every pick is 0.
        if (w.random.empty())
            return 0u;
        uint32_t r = w.random.front();
        w.random.erase(w.random.begin());
        return r;
    },
    [](uint32_t fileId) {
        HHandle h = New();
        w.calls.push_back("create " + N(fileId));
        return h;
    },
    [](HModel) { return w.loaded; },
    [](HModel, Vec3 p, Vec3) { w.calls.push_back("place " + N(uint32_t(p.x))); },
    [](HModel) { return 2.0f; },
    [](HModel, uint32_t alpha) { w.calls.push_back("alpha " + N(alpha)); },
    [](HModel, uint32_t id) { w.calls.push_back("add texture " + N(id)); },
    [](HModel, uint32_t id) { w.calls.push_back("remove texture " + N(id)); },
    [](HModel) { return 0x77u; },
    [](HModel, uint32_t key, HModel child) {
        // A link takes a reference on the child and an unlink drops it, so attachments count in
        // TearDown's check.
        ++w.refs[child];
        w.calls.push_back("link " + N(key));
    },
    [](HModel, uint32_t key, HModel child) {
        --w.refs[child];
        w.calls.push_back("unlink " + N(key));
    },
    [](HModel, uint32_t, Array<Vec3>* positions) { positions->Add({1, 2, 3}); },
    [](HModel, uint32_t hash, uint32_t* count, uint32_t* first) {
        // An unknown hash has no variants and first index 99.
        auto it = w.sequences.find(hash);
        *count = it == w.sequences.end() ? 0 : it->second.variants;
        *first = it == w.sequences.end() ? 99 : it->second.first;
    },
    [](HModel, uint32_t index) { return 2.0f + float(index); },
    [](HModel, uint32_t index, uint8_t flags) { w.calls.push_back("play " + N(index) + " " + N(flags)); },
    [](HModel, Array<HGrModel>* gathered, float step) {
        w.lastUpdateSteps.push_back(step);
        // The model module's list holds handles it keeps.
        for (uint32_t i = 0; gathered && i < w.gatherCount; ++i) {
            if (w.parts.size() <= i)
                w.parts.push_back(New());
            gathered->Add(w.parts[i]);
        }
    },
    [](uint32_t count, const HGrModel*) { return count ? w.height : 0.0f; },
    [](HHandle h) {
        // Taking a reference on a handle that is not open fails the test.
        EXPECT_TRUE(w.refs.count(h) && w.refs[h] > 0);
        ++w.refs[h];
        return h;
    },
    [](HHandle h) {
        EXPECT_TRUE(w.refs.count(h) && w.refs[h] > 0) << "closed a handle not open";
        --w.refs[h];
    },
    [](HModel) { return 1.5f; },
};

constexpr uint32_t kRole1 = 0x8985FC38;
constexpr uint32_t kRole3 = 0x7F6FAA22;

class UiChModelTest : public testing::Test {
protected:
    void SetUp() override {
        // w is global, so each test starts from a fresh World.
        w = World{};
        // Role 1's hash maps to sequences 10 to 12, and role 3's to 20 and 21.
        w.sequences[kRole1] = {10, 3};
        w.sequences[kRole3] = {20, 2};
        UiChModelSetServices(&kDoubles);
    }
    void TearDown() override {
        for (CUiChModel* m : held)
            UiChModelRelease(m);
        EXPECT_EQ(0u, UiChModelLiveCount());
        for (HHandle part : w.parts)
            --w.refs[part];  // the model module's own reference
        for (auto& [h, n] : w.refs)
            EXPECT_EQ(0, n) << "handle " << H(h) << " left open";
        UiChModelSetServices(nullptr);
    }
    CUiChModel* Make(uint32_t appearance) {
        CUiChModel* m = UiChModelCreate();
        // The test holds one reference, released in TearDown. Tests that release a model
        // themselves clear held.
        UiChModelAddRef(m);
        held.push_back(m);
        UiChModelSetAppearance(m, appearance);
        return m;
    }
    bool Called(const std::string& call) const {
        for (const std::string& c : w.calls)
            if (c == call)
                return true;
        return false;
    }
    std::vector<CUiChModel*> held;
};

}  // namespace

// A word from the servers that names no character leaves the model empty
// (logged), and an empty model updates, gathers and goes like any other.
TEST_F(UiChModelTest, AppearanceWithoutACharacterLeavesTheModelEmpty) {
    LogWatch log;
    CUiChModel* m = Make(0x00100000);
    // Forces the rebuild path, with no character found for the word.
    w.inPlace = false;
    w.noCharacter = true;
    UiChModelSetAppearance(m, 0x00F00000);
    // The word appears in the log in lower-case hex.
    EXPECT_EQ(1, log.Count(L"UiChModelSetAppearance(): no character for appearance 00f00000"));
    EXPECT_EQ(nullptr, UiChModelGetComposite(m));
    EXPECT_EQ(nullptr, UiChModelGetModel(m));
    Array<HGrModel> out;
    // An empty model updates without gathering anything.
    UiChModelUpdate(m, 0.1f, &out);
    EXPECT_EQ(0u, out.Count());
    // A good word later builds the character again.
    w.noCharacter = false;
    UiChModelSetAppearance(m, 0x00100000);
    EXPECT_NE(nullptr, UiChModelGetModel(m));
}

TEST_F(UiChModelTest, AppearanceInPlaceKeepsTheModelAndItsAnimation) {
    // The first pick chooses the only entry, the second the variant, so the sequence is 10 + 2 =
    // 12.
    w.random = {1, 2};  // role 1's only entry; variant 2 of 3
    CUiChModel* m = Make(0x00100000);
    const HModel model = UiChModelGetModel(m);
    EXPECT_EQ(12u, UiChModelGetSequence(m));
    EXPECT_TRUE(Called("play 12 0")) << "a first model plays role 1 without a restart";
    // Advances the animation to 0.5 s, which must survive the in-place change.
    UiChModelUpdate(m, 0.5f, nullptr);
    w.calls.clear();

    w.inPlace = true;
    UiChModelSetAppearance(m, 0x00100000 | CharDataAppearanceSet(1, 7));
    EXPECT_EQ(model, UiChModelGetModel(m));
    EXPECT_EQ(12u, UiChModelGetSequence(m));
    EXPECT_FLOAT_EQ(0.5f, UiChModelGetAnimationTime(m));
    // An in-place change calls no service that logs, and creates nothing beyond the first model.
    EXPECT_TRUE(w.calls.empty()) << w.calls.front();
    EXPECT_EQ(1u, w.creates);
    EXPECT_EQ(0x00100000 | CharDataAppearanceSet(1, 7), UiChModelGetAppearance(m));
}

TEST_F(UiChModelTest, RebuiltModelRestartsRoleOneWithAPose) {
    // The first model plays sequence 10 from picks 0 and 0.
    w.random = {0, 0};
    CUiChModel* m = Make(0x00100000);
    const HModel before = UiChModelGetModel(m);
    // Role 1 now names role 3's hash, so the rebuild picks from 20 and 21.
    UiChModelSetRole(m, 1, 1, &kRole3);  // so that the rebuild's pick is seen
    UiChModelUpdate(m, 0.75f, nullptr);
    w.calls.clear();
    w.lastUpdateSteps.clear();
    // Entry 0, then variant 1, gives 21.
    w.random = {0, 1};

    w.inPlace = false;
    UiChModelSetAppearance(m, 0x00300000);
    EXPECT_NE(before, UiChModelGetModel(m));
    EXPECT_EQ(0, w.refs[before]) << "the old model is closed";
    EXPECT_EQ(21u, UiChModelGetSequence(m));
    EXPECT_TRUE(Called("play 21 2")) << "played with the restart flag";
    EXPECT_FLOAT_EQ(0.0f, UiChModelGetAnimationTime(m));
    ASSERT_EQ(1u, w.lastUpdateSteps.size()) << "posed at once";
    // The new model is posed with a zero step right away.
    EXPECT_FLOAT_EQ(0.0f, w.lastUpdateSteps[0]);
    EXPECT_EQ(0u, UiChModelGetGatheredCount(m)) << "the old model's parts are let go";
}

TEST_F(UiChModelTest, RebuildKeepsTheDefaultPlayerComposite) {
    CUiChModel* m = Make(0x00100000);
    // The composite is handed to the default-player service, and again after the rebuild below.
    UiChModelMakeCurrent(m);
    EXPECT_EQ(UiChModelGetComposite(m), w.defaultPlayer);
    w.inPlace = false;
    UiChModelSetAppearance(m, 0x00200000);
    EXPECT_EQ(UiChModelGetComposite(m), w.defaultPlayer);
    UiChModelRelease(m);
    held.clear();
    // Releasing the model passes a null composite to that service.
    EXPECT_EQ(nullptr, w.defaultPlayer) << "tearing the model down releases the default";
}

TEST_F(UiChModelTest, InvisibleCharacterIsNeitherAnimatedNorGathered) {
    CUiChModel* m = Make(0x00100000);
    // A target fade of 0 makes the fade fall by 4 per second in these numbers: after 0.1 s it is
    // 0.6, and alpha is 0.6 * 255 = 153.
    UiChModelSetTargetFade(m, 0.0f);
    Array<HGrModel> out;
    UiChModelUpdate(m, 0.1f, &out);
    EXPECT_NEAR(0.6f, UiChModelGetFade(m), 1e-6f);
    EXPECT_TRUE(Called("alpha 153"));
    EXPECT_EQ(2u, out.Count()) << "still fading out: drawn";
    // Each gathered handle carries a reference that must be closed for TearDown's zero check.
    for (HGrModel h : out)
        kDoubles.close(h);
    out.Clear();

    // After 0.5 s more, the fade would go below 0 and is held at the target.
    UiChModelUpdate(m, 0.5f, &out);
    EXPECT_EQ(0.0f, UiChModelGetFade(m)) << "clamped at the target";
    EXPECT_TRUE(Called("alpha 0"));
    w.lastUpdateSteps.clear();
    // Once fully faded, the model is neither stepped nor gathered.
    UiChModelUpdate(m, 0.5f, &out);
    EXPECT_TRUE(w.lastUpdateSteps.empty()) << "not animated";
    EXPECT_EQ(0u, out.Count());
    EXPECT_EQ(0u, UiChModelGetGatheredCount(m));
    UiChModelCollectModels(m, &out);
    EXPECT_EQ(0u, out.Count()) << "nothing to render";
}

TEST_F(UiChModelTest, RolesFallBackAndNamesWithoutVariantsPlaySequenceZero) {
    CUiChModel* m = Make(0x00100000);
    const uint32_t kUnknown = 0x12345678;
    const struct {
        const char* name;
        uint32_t role;
        std::vector<uint32_t> hashes;
        std::vector<uint32_t> random;
        uint32_t sequence;
    } kCases[] = {
        {"an empty role plays role 1's first entry", 0, {}, {2}, 12},
        {"role 2 starts empty too", 2, {}, {1}, 11},
        {"a random entry of the role", 4, {kUnknown, kRole3}, {1, 1}, 21},
        {"a name without variants", 5, {kUnknown}, {0, 5}, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Roles 0 and 2 are left unset so their fallback is tested.
        if (c.role != 0 && c.role != 2)
            UiChModelSetRole(m, c.role, uint32_t(c.hashes.size()), c.hashes.data());
        w.random = c.random;
        UiChModelPlayRole(m, c.role, 0);
        EXPECT_EQ(c.sequence, UiChModelGetSequence(m));
        EXPECT_FLOAT_EQ(0.0f, UiChModelGetAnimationTime(m));
    }
}

TEST_F(UiChModelTest, RandomPhaseStartsInTheSequencesFirstHalf) {
    w.random = {0, 0};
    CUiChModel* m = Make(0x00100000);  // sequence 10, twelve seconds long here
    UiChModelRequestRandomPhase(m);
    // Served at the next update: 49 gives a phase of 0.49 of the 12-second sequence, 5.88 s, used
    // as the first step in place of 0.1.
    w.random = {49};
    UiChModelUpdate(m, 0.1f, nullptr);
    EXPECT_NEAR(0.49f * 12.0f, UiChModelGetAnimationTime(m), 1e-4f);
    ASSERT_EQ(1u, w.lastUpdateSteps.size());
    EXPECT_NEAR(0.49f * 12.0f, w.lastUpdateSteps[0], 1e-4f);
    UiChModelUpdate(m, 0.1f, nullptr);
    // The second update steps by its own 0.1.
    EXPECT_FLOAT_EQ(0.1f, w.lastUpdateSteps[1]) << "only once";
}

TEST_F(UiChModelTest, DressDefaultReplacesAColourTheTableDoesNotHold) {
    // Profession 4 dressed for chapter 2 gives items 2401 and 2403. The last field of each item
    // call equals the chapter, 2.
    w.defaults = {{0, 1}, {2, 3}};  // slots 1 and 3 have no default item
    const uint32_t profession4 = CharDataAppearanceSet(3, 4);
    const struct {
        const char* name;
        uint32_t colour;
        std::vector<uint32_t> random;
        uint32_t worn;
    } kCases[] = {
        {"an entry of the table", 3, {}, 3},
        {"an entry past the table", 12, {6}, 3},  // 6 % 4 = 2
        {"colour 0", 0, {1}, 2},
    };
    CUiChModel* m = Make(profession4);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        w.calls.clear();
        w.random = c.random;
        UiChModelDressDefault(m, 2, c.colour);
        const std::vector<std::string> expected = {
            "clear", "item " + N(2401) + " " + N(c.worn) + " 2", "item " + N(2403) + " " + N(c.worn) + " 2"};
        EXPECT_EQ(expected, w.calls);
    }
}

TEST_F(UiChModelTest, ReferenceOfAnotherOwnerKeepsTheModel) {
    CUiChModel* m = Make(0x00100000);
    UiChModelAddRef(m);  // a second owner, as the select strip takes one
    // Two references: Make's and this one.
    EXPECT_EQ(2u, UiChModelGetRefCount(m));
    UiChModelRelease(m);
    held.clear();
    EXPECT_EQ(1u, UiChModelLiveCount()) << "the caller's release does not free a model in use";
    EXPECT_EQ(1u, UiChModelGetRefCount(m));
    UiChModelUpdate(m, 0.1f, nullptr);  // still usable
    UiChModelRelease(m);
    EXPECT_EQ(0u, UiChModelLiveCount());
}

TEST_F(UiChModelTest, EquipPlaceHighlightAndAttach) {
    CUiChModel* m = Make(0x00100000);
    w.calls.clear();
    UiChModelSetEquipped(m, 555, 7);
    UiChModelSetPlacement(m, {40, 0, 0}, {0, 1, 0});
    UiChModelSetHighlight(m, 1);
    UiChModelSetHighlight(m, 0);
    UiChModelAttachModel(m, 9001);
    // Highlight adds and removes texture 4. Attaching creates file 9001 and links it under key
    // 119, which is 0x77 from the key service.
    const std::vector<std::string> expected = {"slot 7 555", "place 40", "add texture 4", "remove texture 4",
                                               "create 9001", "link 119"};
    EXPECT_EQ(expected, w.calls);

    w.calls.clear();
    Array<Vec3> links;
    UiChModelGetLinkLocations(m, 0x9A20, &links);
    EXPECT_EQ(1u, links.Count());
    EXPECT_FLOAT_EQ(2.0f, UiChModelGetScale(m));
}

TEST_F(UiChModelTest, UnloadedAttachmentIsLetGo) {
    CUiChModel* m = Make(0x00100000);
    // The attachment reports as not loaded, so it is never linked.
    w.loaded = 0;
    UiChModelAttachModel(m, 9001);
    EXPECT_FALSE(Called("link 119"));
    Array<Vec3> links;
    UiChModelGetLinkLocations(m, 0x9A20, &links);
    EXPECT_EQ(0u, links.Count()) << "no link locations before the model is loaded";
    float range[2] = {5, 5}, now = 5;
    UiChModelGetHeightRange(m, range, &now);
    // The height range and the current height come back as zeros.
    EXPECT_EQ(0.0f, range[0] + range[1] + now);
}

TEST_F(UiChModelTest, HeightRangeSpansTheBodyScales) {
    // Body field 3 is set. The range divides the height by the model scale 2.0 and multiplies it
    // by the field's bounds, 0.6 and 1.35.
    const uint32_t word = 0x00100000 | CharDataAppearanceSet(5, 3);
    CUiChModel* m = Make(word);
    float range[2] = {5, 5}, now = 5;
    UiChModelGetHeightRange(m, range, &now);
    // Nothing gathered yet, so the range is 0.
    EXPECT_EQ(0.0f, range[0] + range[1]) << "nothing gathered yet";
    UiChModelUpdate(m, 0.1f, nullptr);
    UiChModelGetHeightRange(m, range, &now);
    EXPECT_FLOAT_EQ(180.0f, now);
    EXPECT_FLOAT_EQ(180.0f / 2.0f * (1.0f - 0.4f), range[0]);
    EXPECT_FLOAT_EQ(180.0f / 2.0f * (1.0f + 0.35f), range[1]);
    EXPECT_EQ(word, UiChModelGetAppearance(m));
}

TEST(UiChModelDeathTest, ReleaseOfAModelWithoutReference) {
    // A model released without any AddRef ends the process.
    EXPECT_DEATH(UiChModelRelease(UiChModelCreate()), "UiChModel\\(");
}

// A new colour in an outfit slot dyes that item again; the composite takes
// colours only with items, so everything worn goes on again in its order.
TEST_F(UiChModelTest, ColourSlotDyesItsOutfitItemAgain) {
    w.defaults = {{0, 1}, {1, 2}, {3, 4}};  // slot 2 has no default item
    CUiChModel* m = Make(CharDataAppearanceSet(3, 4));
    // Chapter 2, colour 3, profession 4: items 2401, 2402 and 2404, each dyed 3.
    UiChModelDressDefault(m, 2, 3);
    UiChModelSetItem(m, 77, 5, 1);
    const uint32_t stored[2] = {8, 9};
    // Slot 5 lies past the outfit and stores two values, 8 and 9.
    UiChModelSetColours(m, 5, 2, stored);
    const struct {
        const char* name;
        uint32_t value, slot;
        std::vector<std::string> calls;
        std::vector<uint32_t> colours;  // the slot's values after the call
    } kCases[] = {
        {"an outfit slot", 6, 1,
         {"clear", "item 2401 3 2", "item 2402 6 2", "item 2404 3 2", "item 77 5 1"}, {6}},
        {"the same slot again keeps the first dye of the others", 7, 3,
         {"clear", "item 2401 3 2", "item 2402 6 2", "item 2404 7 2", "item 77 5 1"}, {7}},
        {"an outfit slot without an item only stores", 6, 2, {}, {6}},
        {"a slot past the outfit only stores, over its first value", 4, 5, {}, {4, 9}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        w.calls.clear();
        UiChModelSetColour(m, c.value, c.slot);
        EXPECT_EQ(c.calls, w.calls);
        const uint32_t* values = UiChModelGetColours(m, c.slot);
        EXPECT_EQ(c.colours, std::vector<uint32_t>(values, values + UiChModelGetColourCount(m, c.slot)));
    }
    // Cleared items are not put on again by a later colour.
    UiChModelClearItems(m);
    w.calls.clear();
    UiChModelSetColour(m, 2, 1);
    EXPECT_TRUE(w.calls.empty());
}

TEST_F(UiChModelTest, RandomItemsTakeStarterItemsOfTheProfession) {
    w.defaults = {{0, 1}, {1, 2}, {3, 4}};
    const struct {
        const char* name;
        uint32_t pick;
        std::vector<uint32_t> chapters, colours, random;
        std::vector<std::string> calls;
    } kCases[] = {
        {"a chapter picked", 2, {}, {9, 2, 3, 4}, {5},  // colour 5 % 4 = 1
         {"clear", "item 2601 2 2", "item 2602 2 2", "item 2604 2 2"}},
        {"a picked chapter without an outfit dresses nothing", 3, {1, 4}, {9, 2, 3, 4}, {0}, {"clear"}},
        {"chapters at random among those with an outfit", 0, {1, 4}, {9, 2, 3, 4}, {3, 0, 1, 1},
         {"clear", "item 1601 4 1", "item 4602 4 4", "item 4604 4 4"}},
        {"no colour table", 1, {}, {}, {}, {"clear", "item 1601 0 1", "item 1602 0 1", "item 1604 0 1"}},
    };
    CUiChModel* m = Make(CharDataAppearanceSet(3, 1));
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        w.chapters = c.chapters;
        w.colours = c.colours;
        w.random = c.random;
        w.calls.clear();
        UiChModelRandomItems(m, 6, c.pick);
        EXPECT_EQ(c.calls, w.calls);
        EXPECT_TRUE(w.random.empty()) << "every random pick used";
    }
}

TEST_F(UiChModelTest, AnimSpeedIsTheModelsScaleAndOneWithout) {
    CUiChModel* bare = UiChModelCreate();
    UiChModelAddRef(bare);
    held.push_back(bare);
    // A model with no appearance has no model to ask, so its speed is 1. Once built, it takes the
    // service's 1.5.
    EXPECT_FLOAT_EQ(1.0f, UiChModelAnimSpeed(bare));
    EXPECT_FLOAT_EQ(1.5f, UiChModelAnimSpeed(Make(0x00100000)));
}

// A dirty model takes its word again at the next update: in place when the
// composite can, else with a new model that restarts role 1.
TEST_F(UiChModelTest, MarkDirtyGivesTheWordAgainAtTheNextUpdate) {
    for (bool inPlace : {true, false}) {
        SCOPED_TRACE(inPlace ? "in place" : "rebuilt");
        w.inPlace = true;
        w.random = {0, 0};
        CUiChModel* m = Make(0x00100000);
        const HModel before = UiChModelGetModel(m);
        UiChModelUpdate(m, 0.5f, nullptr);
        const uint32_t creates = w.creates;
        w.inPlace = inPlace;
        UiChModelMarkDirty(m);
        EXPECT_EQ(before, UiChModelGetModel(m)) << "nothing before the update";
        w.calls.clear();
        UiChModelUpdate(m, 0.25f, nullptr);
        // The dirty update creates a model only on the rebuild path, and only once.
        EXPECT_EQ(inPlace ? creates : creates + 1, w.creates);
        EXPECT_EQ(inPlace, before == UiChModelGetModel(m));
        // In place, the time goes on from 0.5 to 0.75. Rebuilt, it restarts at 0 and reaches 0.25.
        EXPECT_FLOAT_EQ(inPlace ? 0.75f : 0.25f, UiChModelGetAnimationTime(m));
        UiChModelUpdate(m, 0.25f, nullptr);
        EXPECT_EQ(inPlace ? creates : creates + 1, w.creates) << "once";
    }
    // Without a composite there is no word to give again.
    CUiChModel* bare = UiChModelCreate();
    UiChModelAddRef(bare);
    held.push_back(bare);
    const uint32_t creates = w.creates;
    // A model with no composite has no word to apply again, so nothing is created.
    UiChModelMarkDirty(bare);
    UiChModelUpdate(bare, 0.1f, nullptr);
    EXPECT_EQ(creates, w.creates);
    EXPECT_EQ(nullptr, UiChModelGetComposite(bare));
}
