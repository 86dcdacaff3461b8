/*
 * Tests the composite player: building a body from an appearance word, substituting missing
 * assets, height scaling, appearance changes, item parts, visibility masks, costumes, emblems and
 * item lookups. Each test builds a CpsDataFile, loads it with LoadData, creates a player handle
 * and then calls CpsUpdate to drain the refresh list before it inspects the internal
 * CICompositePlayer. The fixture's helpers reach that internal object and flatten its geometry
 * list so that whole lists compare at once. A LogLines object is declared before the call under
 * test, and its Count checks which log lines that call wrote.
 */
#include "ConstCostume.h"
#include "CpsTestSupport.h"
#include <cmath>
#include <cwchar>

namespace {

// Fixture registered with CpsTest under the name "CpsPlayer"; its helpers are shared by every test
// below.
class CpsPlayer : public CpsTest {
protected:
    CpsPlayer() : CpsTest(L"CpsPlayer") {}
    // Passes no model out-pointer, so the caller receives only the player handle; the scale
    // pointer is forwarded so height tests can read the applied scale.
    HCompositePlayer Create(uint32_t appearance, float* scale = nullptr) {
        return CpsCreatePlayer(0, 0, appearance, {0, 0, 0}, nullptr, scale);
    }
    // Gives tests the internal player behind a handle, so they can read and set its dirty masks,
    // lists and flags directly.
    static CICompositePlayer* Of(HCompositePlayer h) { return CpsPlayerOf(h); }
    // Copies geometryIds[0, geometryCount) into a vector so a whole list can be compared with
    // EXPECT_EQ.
    static std::vector<uint32_t> List(const CICompositePlayer* p) {
        return std::vector<uint32_t>(p->geometryIds, p->geometryIds + p->geometryCount);
    }
    // The geometry list of a fresh body of race 0, profession 1, sex 0, in
    // component order: face, hair, then components 3-6 (kinds 3, 5, 6, 4).
    static std::vector<uint32_t> BaseList() {
        return {CpsTestGeometry(11, 0, 1, 0), CpsTestGeometry(13, 0, 1, 0), CpsTestGeometry(3, 0, 1, 0),
                CpsTestGeometry(5, 0, 1, 0),  CpsTestGeometry(6, 0, 1, 0),  CpsTestGeometry(4, 0, 1, 0)};
    }
};

// Creating a player yields a handle and a model, queues exactly one refresh, and a single
// CpsUpdate builds the base list and empties the queue.
TEST_F(CpsPlayer, AFreshBodyListsItsBaseParts) {
    CpsDataFile f;
    CpsTestAddBody(&f, 0, 1);
    LoadData(f);
    HModel model = nullptr;
    float scale = 0;
    // The appearance arguments run profession, race, sex, then height, hair colour, hair style,
    // skin colour and face, as the AppearanceChanges cases show; here profession 1, race 0, sex 0.
    HCompositePlayer h = CpsCreatePlayer(0, 0, CpsTestAppearance(1, 0, 0), {1, 2, 3}, &model, &scale);
    ASSERT_TRUE(h);
    ASSERT_TRUE(model);
    EXPECT_EQ(1u, CpsRefreshCount());
    CpsUpdate();
    EXPECT_EQ(0u, CpsRefreshCount());
    EXPECT_EQ(BaseList(), List(Of(h)));
    // The scale written to the out-parameter is the one set on the model.
    EXPECT_EQ(scale, ModelGetScale(model));
    // CpsGetModel returns a second handle to the same model, so each of the three handles is
    // closed separately.
    HModel same = CpsGetModel(h);
    EXPECT_EQ(ModelFromHandle(model), ModelFromHandle(same));
    HandleClose(same);
    HandleClose(model);
    HandleClose(h);
}

// Without assets for the appearance the search goes race by race, then to
// the other sex, then profession by profession; the first failure and the
// combination used are logged once each.
TEST_F(CpsPlayer, MissingAssetsAreSubstituted) {
    // Each case adds a body for one race, profession and set of sexes, and names the Missing line
    // and the Substituting line it expects.
    static const struct {
        const char* name;
        uint32_t race, profession, sexes;
        const wchar_t* missing;
        const wchar_t* used;
    } kCases[] = {
        {"another race", 1, 1, 3, L"Missing skeleton [race 0, sex 0, profession 1]",
         L"Substituting [race 1, sex 0, profession 1]"},
        {"the last race", 2, 1, 3, L"Missing skeleton [race 0, sex 0, profession 1]",
         L"Substituting [race 2, sex 0, profession 1]"},
        {"the other sex", 0, 1, 2, L"Missing skeleton [race 0, sex 0, profession 1]",
         L"Substituting [race 0, sex 1, profession 1]"},
        {"another profession", 0, 2, 3, L"Missing skeleton [race 0, sex 0, profession 1]",
         L"Substituting [race 0, sex 0, profession 2]"},
        // Race 0 has no skin colours for profession 7; its lists are race 1's.
        {"colours of another race", 1, 7, 3, L"Missing skin color [race 0, sex 0, profession 7]",
         L"Substituting [race 1, sex 0, profession 7]"},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.name);
        CpsDataFile f;
        // The sexes argument is 3 for both sexes and 2 for sex 1 only; the "other sex" case relies
        // on this to leave sex 0 without assets.
        CpsTestAddBody(&f, k.race, k.profession, k.sexes);
        LoadData(f);
        // The request is always race 0, sex 0; only the colours case also asks for profession 7,
        // so each search must move away from the body that was asked for.
        const uint32_t asked = k.profession == 7 ? 7 : 1;
        LogLines log;
        HCompositePlayer h = Create(CpsTestAppearance(asked, 0, 0));
        ASSERT_TRUE(h);
        // Exactly one Missing line and one Substituting line are written, and each matches the
        // text the case expects.
        EXPECT_EQ(1, log.Count(L"Missing", 1));
        EXPECT_EQ(1, log.Count(k.missing, 1));
        EXPECT_EQ(1, log.Count(L"Substituting", 1));
        EXPECT_EQ(1, log.Count(k.used, 1));
        HandleClose(h);
    }
}

TEST_F(CpsPlayer, NoAssetsAtAllIsRefused) {
    CpsDataFile f;
    // The file holds a single record and no body, so every race, sex and profession the search
    // tries fails.
    f.Add(CpsTestHeader(1, 1), {{0, 5}});
    LoadData(f);
    LogLines log;
    EXPECT_EQ(nullptr, Create(CpsTestAppearance(1, 0, 0)));
    // The refusal is logged once, after a single Missing line and with no substitution.
    EXPECT_EQ(1, log.Count(L"Failed to find any composite assets", 2));
    EXPECT_EQ(1, log.Count(L"Missing", 1));
    EXPECT_EQ(0, log.Count(L"Substituting"));
}

// Appearance words come from the servers.
TEST_F(CpsPlayer, AnAppearanceOfNoProfessionOrRaceIsRefused) {
    CpsDataFile f;
    CpsTestAddBody(&f, 0, 1);
    LoadData(f);
    // Profession 11, profession 15 and race 3 are each refused, and each refusal writes one line
    // naming the appearance.
    for (uint32_t word : {CpsTestAppearance(11, 0, 0), CpsTestAppearance(15, 0, 0), CpsTestAppearance(1, 3, 0)}) {
        SCOPED_TRACE(word);
        LogLines log;
        EXPECT_EQ(nullptr, Create(word));
        EXPECT_EQ(1, log.Count(L"CpsCreatePlayer(): appearance", 2));
    }
}

// The height field is a signed 4-bit value: -8 gives the low end of the
// profession's range, +7 the high end; sex 1 lowers both by 0.06.
TEST_F(CpsPlayer, HeightScalesWithinTheProfessionsRange) {
    static const struct {
        uint32_t profession, sex;
        int32_t height;
        float scale;
    } kCases[] = {
        {1, 0, -8, 0.97f}, {1, 0, 7, 1.13f}, {1, 1, -8, 0.91f}, {1, 1, 7, 1.07f},
        {3, 0, -8, 0.87f}, {3, 0, 7, 1.03f}, {3, 0, 0, 0.87f + 8 * 0.16f / 15},
        {0, 0, -1, 0.92f + 7 * 0.16f / 15},  {10, 1, 7, 1.02f},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(testing::Message() << k.profession << " " << k.sex << " " << k.height);
        // Masking with 15 turns the signed height into the raw 4-bit field: -8 becomes 8, -1
        // becomes 15 and 7 stays 7.
        EXPECT_NEAR(k.scale, CpsPlayerScale(k.profession, k.sex, uint32_t(k.height) & 15), 1e-5f);
    }
    CpsDataFile f;
    CpsTestAddBody(&f, 0, 3);
    LoadData(f);
    float scale = 0;
    // Height 7 for profession 3 must reach the top of its range, 1.03, in both the out-parameter
    // and the model.
    HCompositePlayer h = Create(CpsTestAppearance(3, 0, 0, 7), &scale);
    ASSERT_TRUE(h);
    EXPECT_NEAR(1.03f, scale, 1e-5f);
    EXPECT_NEAR(1.03f, ModelGetScale(Of(h)->model), 1e-5f);
    HandleClose(h);
}

TEST_F(CpsPlayer, AppearanceChanges) {
    CpsDataFile f;
    CpsTestAddBody(&f, 0, 1);
    LoadData(f);
    const uint32_t word = CpsTestAppearance(1, 0, 0);
    static const struct {
        const char* name;
        uint32_t next;
        uint32_t result, geometry, textures;
    } kCases[] = {
        {"nothing", CpsTestAppearance(1, 0, 0), 1, 0, 0},
        {"hair colour", CpsTestAppearance(1, 0, 0, 0, 5), 1, 0, 0x5},
        {"hair style", CpsTestAppearance(1, 0, 0, 0, 0, 3), 1, 0x4, 0x4},
        {"face", CpsTestAppearance(1, 0, 0, 0, 0, 0, 0, 2), 1, 0x1, 0x1},
        {"skin colour", CpsTestAppearance(1, 0, 0, 0, 0, 0, 4), 1, 0, 0xFFFF},
        {"height", CpsTestAppearance(1, 0, 0, 5), 1, 0, 0},
        {"sex", CpsTestAppearance(1, 0, 1), 0, 0, 0},
        {"race", CpsTestAppearance(1, 1, 0), 0, 0, 0},
        {"profession", CpsTestAppearance(2, 0, 0), 0, 0, 0},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.name);
        // A fresh player for each case, so every case starts from the same word with both masks
        // clear after CpsUpdate.
        HCompositePlayer h = Create(word);
        ASSERT_TRUE(h);
        CpsUpdate();
        CICompositePlayer* p = Of(h);
        ASSERT_EQ(0u, p->geometryDirty | p->textureDirty);
        float scale = 0;
        EXPECT_EQ(k.result, CpsSetPlayerAppearance(h, k.next, &scale));
        EXPECT_EQ(k.geometry, p->geometryDirty);
        EXPECT_EQ(k.textures, p->textureDirty);
        // A refused change leaves the stored appearance at the old word.
        EXPECT_EQ(k.result ? k.next : word, p->appearance);
        // The scale out-parameter matches the model's scale in every case, refused ones included.
        EXPECT_FLOAT_EQ(ModelGetScale(p->model), scale);
        if (k.next == CpsTestAppearance(1, 0, 0, 5)) {
            EXPECT_FLOAT_EQ(CpsPlayerScale(1, 0, 5), scale);
        }
        // A repaint alone leaves the geometry list as it was.
        CpsUpdate();
        EXPECT_EQ(BaseList(), List(p));
        // After a hair-colour change, only components 0 and 2 are repainted.
        if (k.textures == 0x5) {
            EXPECT_EQ(0x5u, p->painted);
        }
        HandleClose(h);
    }
}

// Any of the head's three texture bits repaints all three.
TEST_F(CpsPlayer, TheHeadIsRepaintedWhole) {
    CpsDataFile f;
    CpsTestAddBody(&f, 0, 1);
    LoadData(f);
    HCompositePlayer h = Create(CpsTestAppearance(1, 0, 0));
    ASSERT_TRUE(h);
    CpsUpdate();
    CICompositePlayer* p = Of(h);
    static const struct {
        uint16_t dirty;
        uint32_t painted;  // components 0, 1 and 7 have no base part but the face
    } kCases[] = {{0x1, 0x5}, {0x2, 0x5}, {0x4, 0x5}, {0x8, 0x8}, {0x48, 0x48}, {0x80, 0x0}};
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.dirty);
        // Setting textureDirty by hand and calling Queue puts the player on the refresh list; the
        // next update paints those components and clears the mask.
        p->textureDirty = k.dirty;
        p->Queue();
        CpsUpdate();
        // painted holds only the last update's work: the 0x8 case reads 0x8, not 0x5 | 0x8.
        EXPECT_EQ(k.painted, p->painted);
        EXPECT_EQ(0u, p->textureDirty);
    }
    HandleClose(h);
}

// An item part takes the base part's place in the geometry list unless it
// is hidden, has no geometry of its own or keeps the base part under it.
TEST_F(CpsPlayer, ItemPartsReplaceOrKeepTheBase) {
    CpsDataFile f;
    CpsTestAddBody(&f, 0, 1);
    // Geometry id of the item's own part, so its position in the list can be checked.
    const uint32_t item = 0x20000;
    // The second header argument is the profession the record is made for, as the refused-items
    // test shows with profession 2 on a profession-1 body.
    const uint32_t plain = f.Add(CpsTestHeader(15, 1), {{0, item}});
    const uint32_t keeps = f.Add(CpsTestHeader(15, 1, kCpsHeaderKeepBase), {{0, item}});
    const uint32_t none = f.Add(CpsTestHeader(15, 1), {{1, 0}});
    LoadData(f);
    const uint32_t b3 = CpsTestGeometry(3, 0, 1, 0);
    // Builds face, hair, the given middle entries, then kinds 5, 6 and 4; the middle entries stand
    // in component 3's place.
    auto list = [&](std::vector<uint32_t> middle) {
        std::vector<uint32_t> l = {CpsTestGeometry(11, 0, 1, 0), CpsTestGeometry(13, 0, 1, 0)};
        l.insert(l.end(), middle.begin(), middle.end());
        for (uint32_t g : {CpsTestGeometry(5, 0, 1, 0), CpsTestGeometry(6, 0, 1, 0), CpsTestGeometry(4, 0, 1, 0)})
            l.push_back(g);
        return l;
    };
    static const struct {
        const char* name;
        int which;  // 0 plain, 1 keeps the base, 2 no geometry
        bool hidden;
        bool twoParts, itemListed;
    } kCases[] = {
        {"replaces", 0, false, false, true},
        {"keeps the base", 1, false, true, true},
        {"no geometry", 2, false, false, false},
        {"hidden", 0, true, false, false},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.name);
        HCompositePlayer h = Create(CpsTestAppearance(1, 0, 0));
        ASSERT_TRUE(h);
        const uint32_t id = k.which == 0 ? plain : k.which == 1 ? keeps : none;
        CpsSetPlayerCompositeItem(h, id, 57400, 0);
        if (k.hidden)
            CpsSetPlayerVisibility(h, 0, 0, 0, 1u << 3);
        CpsUpdate();
        CICompositePlayer* p = Of(h);
        std::vector<uint32_t> middle;
        if (!k.itemListed || k.twoParts)
            middle.push_back(b3);
        if (k.itemListed)
            middle.push_back(item);
        EXPECT_EQ(list(middle), List(p));
        // geometryPosition[3] is the index of component 3's item in the list: 2 when the item
        // replaces the base part, 3 when the base part stays in front of it, and 0xFF when the
        // item is not listed.
        EXPECT_EQ(k.itemListed ? (k.twoParts ? 3u : 2u) : 0xFFu, p->geometryPosition[3]);
        // Clearing the items brings the body back whole.
        CpsClearPlayerItems(h);
        CpsUpdate();
        // Clearing the items resets the component's item id to 0 as well as the list.
        EXPECT_EQ(0u, p->itemParts[3].id);
        EXPECT_EQ(list({b3}), List(p));
        HandleClose(h);
    }
}

// Hiding and showing: a mask's new bits are its old ones less the hidden
// plus the shown; every component whose bit changed in either mask is
// rebuilt and repainted.
TEST_F(CpsPlayer, VisibilityMasks) {
    CpsDataFile f;
    CpsTestAddBody(&f, 0, 1);
    LoadData(f);
    static const struct {
        uint32_t showBase, hideBase, showItems, hideItems;
        uint16_t base, items, dirty;
    } kCases[] = {
        {0, 0, 0, 0, 0xFFFF, 0xFFFF, 0},
        {0, 0x8, 0, 0, 0xFFF7, 0xFFFF, 0x8},
        {0, 0x8, 0, 0x30, 0xFFF7, 0xFFCF, 0x38},
        {0x8, 0x8, 0, 0, 0xFFFF, 0xFFFF, 0},  // shown wins
        {0x1, 0, 0x2, 0, 0xFFFF, 0xFFFF, 0},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(testing::Message() << k.hideBase << " " << k.hideItems);
        HCompositePlayer h = Create(CpsTestAppearance(1, 0, 0));
        ASSERT_TRUE(h);
        CpsUpdate();
        CICompositePlayer* p = Of(h);
        CpsSetPlayerVisibility(h, k.showBase, k.hideBase, k.showItems, k.hideItems);
        EXPECT_EQ(k.base, p->baseShown);
        EXPECT_EQ(k.items, p->itemsShown);
        EXPECT_EQ(k.dirty, p->geometryDirty);
        EXPECT_EQ(k.dirty, p->textureDirty);
        HandleClose(h);
    }
}

// With real files the parts are combined on the skeleton, and the flags of
// an item's part answer for its slot.
TEST_F(CpsPlayer, AnItemSlotAnswersItsPartsFlags) {
    CpsDataFile f;
    CpsTestAddBody(&f, 0, 1);
    const uint32_t part = 0x20000;
    const uint32_t id = f.Add(CpsTestHeader(15, 1), {{0, part}});
    LoadData(f);
    // Every base kind is registered with flags 0x40 and the item part with 0x20, so geometryFlags
    // reveal which kind of part sits at each position.
    PutModel(CpsTestGeometry(1, 0, 1, 0), CpsTestModel({}, 72.0f, 0, true));
    for (uint32_t kind : {3u, 4u, 5u, 6u, 11u, 13u})
        PutModel(CpsTestGeometry(kind, 0, 1, 0), CpsTestModel({}, 72.0f, 0x40));
    PutModel(part, CpsTestModel({}, 72.0f, 0x20));
    // Item's first argument is the key that CpsSetSlotItem's third argument refers to; item 4 has
    // an id but no record in the data file.
    Item(3, id, 0, kCpsItemComposite, 57400);
    Item(4, 0x7000, 16, 0, 57400);  // a linked item with no file
    LogLines log;
    HCompositePlayer h = Create(CpsTestAppearance(1, 0, 0));
    ASSERT_TRUE(h);
    CpsSetSlotItem(h, 3, 3, 0);
    CpsSetSlotItem(h, 4, 4, 0);
    CpsUpdate();
    CICompositePlayer* p = Of(h);
    ASSERT_EQ(6u, p->geometryCount);
    EXPECT_EQ(2u, p->geometryPosition[3]);
    // Only position 2, where the item replaced base part 3, carries the item's 0x20.
    const uint32_t flags[6] = {0x40, 0x40, 0x20, 0x40, 0x40, 0x40};
    for (uint32_t k = 0; k < 6; ++k)
        EXPECT_EQ(flags[k], p->geometryFlags[k]) << k;
    // Slot 3 answers with its part's flags, slot 4 answers 0 because its item has no file, and the
    // empty slot 5 answers 0.
    EXPECT_EQ(0x20u, CpsGetSlotClassFlags(h, 3));
    EXPECT_EQ(0u, CpsGetSlotClassFlags(h, 4));
    EXPECT_EQ(0u, CpsGetSlotClassFlags(h, 5));
    EXPECT_EQ(0, log.Count(L"load failed"));
    EXPECT_EQ(0, log.Count(L"not a model made of parts"));
    HandleClose(h);
}

TEST_F(CpsPlayer, ItemsTheBodyCannotWearAreRefused) {
    CpsDataFile f;
    CpsTestAddBody(&f, 0, 1);
    LoadData(f);
    static const struct {
        uint32_t header;
        const wchar_t* line;
    } kCases[] = {
        {CpsTestHeader(0, 1), L"CICompositePlayer::SetItem(): Undefined component for composite item %u."},
        {CpsTestHeader(1, 1), L"CICompositePlayer::SetItem(): Undefined component for composite item %u."},
        {CpsTestHeader(2, 1), L"CICompositePlayer::SetItem(): Undefined component for composite item %u."},
        {CpsTestHeader(15, 2), L"Composite item %u is not compatible with character profession 1"},
        {CpsTestHeader(15, 1, kCpsHeaderDev),
         L"Composite::ValidateComposite(): Composite item %u marked with DEV flag used in LIVE build"},
        {CpsTestHeader(1000, 1), L"CICompositePlayer::SetItem(): Undefined component for composite item %u."},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.header);
        // Copies the body data so that each refused record is added alone.
        CpsDataFile g = f;
        const uint32_t id = g.Add(k.header, {{0, 0x30000}});
        LoadData(g);
        HCompositePlayer h = Create(CpsTestAppearance(1, 0, 0));
        ASSERT_TRUE(h);
        CpsUpdate();
        CICompositePlayer* p = Of(h);
        std::wstring line = k.line;
        // Puts the record id in place of %u so the whole log line can be matched.
        line.replace(line.find(L"%u"), 2, std::to_wstring(id));
        LogLines log;
        // A refused SetItem returns 0, writes its line once, queues no refresh and leaves every
        // component without an item part.
        EXPECT_EQ(0u, p->SetItem(id, 57400, 0, 0));
        EXPECT_EQ(1, log.Count(line.c_str(), 2));
        EXPECT_EQ(0u, CpsRefreshCount());
        for (uint32_t c = 0; c < kCpsComponents; ++c)
            EXPECT_EQ(0u, p->itemParts[c].id);
        HandleClose(h);
    }
}

// A body costume of row 15 covers the head: face, component 1 and hair.
// Taking it off leaves them hidden until a costume slot shows them again.
TEST_F(CpsPlayer, ABodyCostumeHidesTheHeadUntilACostumeSlotShowsIt) {
    const uint32_t profession = 1;
    // ConstCostumeCell gives the record id the costume must have; PadTo fills the file so that the
    // next Add lands on it, which the assert checks.
    const uint32_t costume = ConstCostumeCell(15, 3, profession - 1);
    CpsDataFile f;
    CpsTestAddBody(&f, 0, profession);
    f.PadTo(costume);
    ASSERT_EQ(costume, f.Add(CpsTestHeader(15, profession), {{0, 0x40000}}));
    LoadData(f);
    Item(1, costume, 0, kCpsItemComposite, 57400);
    Item(2, 5000, 0, 0, 57400);
    HCompositePlayer h = Create(CpsTestAppearance(profession, 0, 0));
    ASSERT_TRUE(h);
    CICompositePlayer* p = Of(h);
    // Wearing the costume clears bits 0-2 in both masks at once, before any update.
    CpsSetSlotItem(h, 3, 1, 0);
    EXPECT_EQ(0u, p->baseShown & 0x7);
    EXPECT_EQ(0u, p->itemsShown & 0x7);
    CpsUpdate();
    // Face, hair and base part 3 are all gone: the costume part comes first, followed by kinds 5,
    // 6 and 4.
    EXPECT_EQ((std::vector<uint32_t>{0x40000, CpsTestGeometry(5, 0, 1, 0), CpsTestGeometry(6, 0, 1, 0), CpsTestGeometry(4, 0, 1, 0)}),
              List(p));
    // Item 0 empties the slot, yet the head stays hidden.
    CpsSetSlotItem(h, 3, 0, 0);
    EXPECT_EQ(0u, p->baseShown & 0x7);
    EXPECT_EQ(0u, p->itemParts[3].id);
    // Putting the non-composite item 2 into slot 7 restores bits 0-2 in both masks.
    CpsSetSlotItem(h, 7, 2, 0);
    EXPECT_EQ(0x7u, p->baseShown & 0x7);
    EXPECT_EQ(0x7u, p->itemsShown & 0x7);
    CpsUpdate();
    EXPECT_EQ(BaseList(), List(p));
    HandleClose(h);
}

// The composite items of slots 4, 2, 6, 3 and 5, in that order; the dye
// value counts only with the alternate dye table (43 standing for 0).
TEST_F(CpsPlayer, PlayerItemsListTheCompositeSlots) {
    CpsDataFile f;
    CpsTestAddBody(&f, 0, 1);
    uint32_t ids[5];
    for (uint32_t k = 0; k < 5; ++k)
        ids[k] = f.Add(CpsTestHeader(14 + k, 1), {{0, 0x50000 + k}});
    LoadData(f);
    const uint32_t alt = kCpsItemComposite | kCpsItemAltDye;
    Item(5, ids[0], 0, alt, 10, 0);            // slot 5: 43
    Item(3, ids[1], 0, kCpsItemComposite, 11, 7);  // slot 3: no alternate table, 0
    Item(2, ids[2], 0, alt, 12, 9);            // slot 2: 9
    Item(6, 900, 1, 0, 57400, 0);              // slot 6: not a composite item
    Item(4, ids[4], 0, alt, 14, 3);            // slot 4: 3
    Item(1, ids[3], 0, alt, 15, 1);            // slot 1 is not listed
    HCompositePlayer h = Create(CpsTestAppearance(1, 0, 0));
    ASSERT_TRUE(h);
    // The slots are filled in a different order from the one the list reports.
    for (uint32_t s : {5u, 3u, 2u, 6u, 4u, 1u})
        CpsSetSlotItem(h, s, s, 0);
    CpsPlayerItems items;
    ASSERT_EQ(1u, CpsGetPlayerItems(h, &items));
    EXPECT_EQ(CpsTestAppearance(1, 0, 0), items.appearance);
    ASSERT_EQ(4u, items.count);
    // Slot 6 holds a non-composite item and slot 1 is never listed, so four entries are filled and
    // the fifth stays zero. The dye words are the fifth Item argument of each slot's item.
    const uint32_t wantIds[5] = {ids[4], ids[2], ids[1], ids[0], 0};
    const uint32_t wantWords[5] = {14, 12, 11, 10, 0};
    const uint32_t wantValues[5] = {3, 9, 0, 43, 0};
    for (uint32_t k = 0; k < 5; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(wantIds[k], items.ids[k]);
        EXPECT_EQ(wantWords[k], items.dyeWords[k]);
        EXPECT_EQ(wantValues[k], items.dyeValues[k]);
    }
    // Without a handle the current player answers, and without one nothing.
    memset(&items, 0xAB, sizeof items);
    EXPECT_EQ(0u, CpsGetPlayerItems(nullptr, &items));
    EXPECT_EQ(0u, items.count + items.appearance + items.ids[0] + items.dyeValues[4]);
    // While h is the current player it outlives its closed handle: the live count stays 1 until
    // the current player is cleared.
    CpsSetCurrentPlayer(h);
    HandleClose(h);
    ASSERT_EQ(1u, CpsGetPlayerItems(nullptr, &items));
    EXPECT_EQ(4u, items.count);
    EXPECT_EQ(1u, CpsLiveCount());
    CpsSetCurrentPlayer(nullptr);
    EXPECT_EQ(0u, CpsLiveCount());
}

// A texture whose full file has not arrived is its low-resolution file
// enlarged; the composite stays on the refresh list until the real one is
// there, then repaints and leaves it.
TEST_F(CpsPlayer, LowResolutionTexturesKeepTheCompositeQueued) {
    const uint32_t texture = 0x9000;
    CpsDataFile f;
    CpsTestAddBody(&f, 0, 1);
    // The face of sex 0 with a first texture.
    const uint16_t face = uint16_t(f.Add(CpsTestHeader(11, 1), {{0, CpsTestGeometry(11, 0, 1, 0)}, {1, texture}}));
    f.List(0, 1, 11, {face});
    LoadData(f);
    // Only texture + 1, the low-resolution file, is present at creation.
    Put(texture + 1, 0, CpsTestDds(4, 4, 1));
    LogLines log;
    HCompositePlayer h = Create(CpsTestAppearance(1, 0, 0));
    ASSERT_TRUE(h);
    CICompositePlayer* p = Of(h);
    // One texture is waiting, and component 0 carries the low-resolution flag.
    EXPECT_EQ(1u, p->pending);
    EXPECT_EQ(0x20u, p->base[0].flags & kCpsCompLowRes);
    // Each update keeps the player queued while the full file is absent.
    for (int frame = 0; frame < 3; ++frame) {
        CpsUpdate();
        EXPECT_EQ(1u, CpsRefreshCount());
    }
    EXPECT_EQ(0, log.Count(L"missing"));
    // Once the full file exists, the next update repaints component 0, clears the flag and
    // pending, and drops the player from the queue.
    Put(texture, 0, CpsTestDds(8, 8, 1));
    CpsUpdate();
    EXPECT_EQ(0u, CpsRefreshCount());
    EXPECT_EQ(0u, p->pending);
    EXPECT_EQ(0u, p->base[0].flags & kCpsCompLowRes);
    EXPECT_EQ(1u, p->painted & 1);
    HandleClose(h);
}

// The emblem is component 7: painted into the model's third sheet, in a
// team's colours or a guild's cape.
TEST_F(CpsPlayer, EmblemsComeAndGo) {
    CpsDataFile f;
    CpsTestAddBody(&f, 0, 1);
    CpsTestAddBody(&f, 0, 2);
    // Removes the emblem list of profession 2, so the second player has no emblem to find.
    f.lists.erase({0, 2, 9});
    LoadData(f);
    HCompositePlayer h = Create(CpsTestAppearance(1, 0, 0));
    ASSERT_TRUE(h);
    CpsUpdate();
    CICompositePlayer* p = Of(h);
    std::vector<uint32_t> with = BaseList();
    with.push_back(CpsTestGeometry(9, 0, 1, 0));
    // Setting a team emblem queues one refresh; the update appends kind 9 and paints only
    // component 7, bit 0x80.
    CpsSetEmblemTeam(h, 2);
    EXPECT_EQ(1u, CpsRefreshCount());
    CpsUpdate();
    EXPECT_EQ(with, List(p));
    EXPECT_EQ(0x80u, p->painted);
    CpsClearEmblem(h);
    CpsUpdate();
    EXPECT_EQ(BaseList(), List(p));
    const CompositeCapeRecord cape = {1, 2, 3, 4, 5, 6, 7};
    // A cape record brings back the same list as the team emblem.
    CpsSetEmblem(h, &cape);
    CpsUpdate();
    EXPECT_EQ(with, List(p));
    HandleClose(h);

    h = Create(CpsTestAppearance(2, 0, 0));
    ASSERT_TRUE(h);
    LogLines log;
    // The failed lookup is logged once, and component 7 is left without a base part.
    CpsSetEmblemTeam(h, 3);
    EXPECT_EQ(1, log.Count(L"Composite: no emblems found for profession 2", 2));
    EXPECT_EQ(0u, Of(h)->base[7].id);
    HandleClose(h);
}

TEST_F(CpsPlayer, ItemGeometry) {
    CpsDataFile f;
    CpsTestAddBody(&f, 0, 1);
    const uint32_t both = f.Add(CpsTestHeader(15, 1), {{0, 0x100}, {5, 0x101}, {10, 0x102}});
    const uint32_t bySex = f.Add(CpsTestHeader(15, 1), {{0, 0x200}, {5, 0x201}});
    const uint32_t noGeometry = f.Add(CpsTestHeader(15, 1), {{1, 0x300}});
    const uint32_t body = f.Add(CpsTestHeader(13, 1), {{0, 0x400}});
    LoadData(f);
    // The player is sex 1, which decides the bySex case once it is the current player.
    HCompositePlayer h = Create(CpsTestAppearance(1, 0, 1));
    ASSERT_TRUE(h);
    static const struct {
        uint32_t id;
        bool current;
        uint32_t geometry;
        const wchar_t* line;
    } kCases[] = {
        {both, false, 0x102, nullptr},
        {bySex, false, 0x200, nullptr},
        {bySex, true, 0x201, nullptr},
        {noGeometry, false, 0, L"does not have a geometry file."},
        {body, false, 0, L"is not an item."},
        {99999, false, 0, L"is not an item."},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.id);
        CpsSetCurrentPlayer(k.current ? h : nullptr);
        LogLines log;
        EXPECT_EQ(k.geometry, CpsGetItemGeometry(k.id));
        // When no line is expected, no line containing CICompositePlayer may appear.
        EXPECT_EQ(k.line ? 1 : 0, log.Count(k.line ? k.line : L"CICompositePlayer", 2));
    }
    CpsSetCurrentPlayer(nullptr);
    HandleClose(h);
}

}  // namespace

namespace {

// An item's model on its own: the record's profession comes from the data
// file, four bits wide, and only professions 0-10 have a body to paint;
// the others are refused with a line and nothing is painted.
TEST_F(CpsPlayer, ItemModelsRefuseProfessionsAndClassesWithoutABody) {
    CpsDataFile f;
    CpsTestAddBody(&f, 0, 1);
    // Gives the body a part, so a painted model has a file name.
    f.List(0, 1, 1, {uint16_t(f.Add(CpsTestHeader(1, 1), {{0, 0x6800}}))});
    const uint32_t good = f.Add(CpsTestHeader(15, 1), {{0, 0x6900}});
    const uint32_t foreign = f.Add(CpsTestHeader(15, 12), {{0, 0x6900}});
    const uint32_t sixteenth = f.Add(CpsTestHeader(15, 15), {{0, 0x6900}});
    LoadData(f);
    PutModel(0x6800, CpsTestModel({}, 72, 0, true));
    PutModel(0x6900, CpsTestModel());
    static const struct {
        const char* name;
        const uint32_t* id;
        bool body;
        const wchar_t* line;
    } kCases[] = {
        {"a profession with a body", &good, true, nullptr},
        {"profession 12", &foreign, false,
         L"CICompositePlayer::CreateItemModel(): composite item %u names profession 12, which has no body"},
        {"profession 15", &sixteenth, false,
         L"CICompositePlayer::CreateItemModel(): composite item %u names profession 15, which has no body"},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.name);
        // Item 1 is redefined for each case, and CpsCreateItemModel reads that definition.
        Item(1, *k.id, 0, kCpsItemComposite);
        LogLines log;
        // A model is returned even when the record is refused; an empty file name shows that
        // nothing was painted.
        HModel model = CpsCreateItemModel(1, {0, 0, 0});
        ASSERT_TRUE(model);
        wchar_t line[160] = {};
        if (k.line)
            swprintf(line, 160, k.line, *k.id);
        EXPECT_EQ(k.line ? 1 : 0, log.Count(k.line ? line : L"CreateItemModel", 2));
        wchar_t name[64] = {};
        ModelGetFileName(model, 64, name);
        EXPECT_EQ(k.body, name[0] != 0);
        HandleClose(model);
    }
}

}  // namespace
