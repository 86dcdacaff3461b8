/*
 * Tests the character selector strip against recording doubles for its drawing services. Each
 * double writes a line into d.calls and hands out handles to counted Thing objects, so a test can
 * compare call sequences and check that every handle was let go. SetUp gives each test a fresh
 * Drawing d and installs kDoubles. Strip() builds a host frame that records pick notifications,
 * the strip filling it, and a spy on the strip's card selector. TearDown destroys the host,
 * releases the test's models and expects no selector entries, models or Things left.
 */
#include "FrCodes.h"
#include "UiChSelector.h"
#include "ConstMission.h"
#include "ConstTableSwap.h"
#include "LogLines.h"
#include "SummaryDataWriter.h"
#include "UiCardSelect.h"
#include "UiChModel.h"
#include "UiCtlTestLook.h"
#include "FrTime.h"
#include <string>
#include <vector>

// The strip's drawing goes to doubles that write each call down; the card
// selector under it is the real one, with a handler on top that records
// the pictures it is handed and, where a test says so, answers that every
// card is on screen.
namespace {

using namespace UiTest;

// What the doubles hand out: real handles, since the card selector keeps
// duplicates of the pictures, to objects that count themselves.
struct Thing : CRefObject {
    // Counts Things made and not yet destroyed; TearDown and the probe test expect zero, so a
    // handle leaked by the strip or by a test shows up here.
    static inline int live = 0;
    Thing() { ++live; }
    ~Thing() override { --live; }
};

// State shared by every double, reset whole in SetUp and again per case in the probe test. The
// i-th entries of targets, targetMaterials and copyQuads belong together, and Name relies on that
// pairing.
struct Drawing {
    // What the capability query returns; the probe test shows portraits enabled with this value
    // and disabled with 0x7FFFF.
    uint32_t caps = 0x80000;
    int failTarget = -1;  // the target that cannot be set, -1 none
    std::vector<uint32_t> files;  // textures loaded, by content file id
    std::vector<std::string> calls;
    std::vector<HHandle> targets, targetMaterials, copyQuads;
    HHandle defaultMaterial = nullptr;
    bool allOnScreen = false;
} d;

// Each double's handle owns a fresh counted Thing; HandleClose, the last service, lets it go.
HHandle New() { return HandleCreate(new Thing, "HTestThing", 0, nullptr, nullptr); }
std::string N(uint32_t v) { return std::to_string(v); }
// A handle as the test knows it: "t3" target 3, "m3" its material, "card"
// the default card, "?" anything else.
std::string Name(HHandle h) {
    // Targets, materials and quads are checked at the same index, so a name comes from position:
    // the material made for target 2 prints as "m2" and its copy quad as "q2".
    for (size_t i = 0; i < d.targets.size(); ++i) {
        if (d.targets[i] == h)
            return "t" + N(uint32_t(i));
        if (i < d.targetMaterials.size() && d.targetMaterials[i] == h)
            return "m" + N(uint32_t(i));
        if (i < d.copyQuads.size() && d.copyQuads[i] == h)
            return "q" + N(uint32_t(i));
    }
    // A null handle never prints as "card", even before any default material exists, since
    // defaultMaterial starts null.
    return h && h == d.defaultMaterial ? "card" : "?";
}

// Doubles in the field order of CharSelectorServices; only texture, material, render and copy
// write into d.calls, and CallsFrom keeps only the last two plus the spy's card lines.
const CharSelectorServices kDoubles = {
    [] { return d.caps; },
    [](uint32_t side) -> HHandle {
        // A target of any other side fails the test but is still handed out, so the strip's later
        // steps still run.
        EXPECT_EQ(128u, side);
        // failTarget is compared with the number of targets made so far, so 5 refuses the sixth
        // request; a refused target returns null and is never recorded.
        if (int(d.targets.size()) == d.failTarget)
            return nullptr;
        d.targets.push_back(New());
        return d.targets.back();
    },
    [](uint32_t fileId, uint32_t flags) {
        d.files.push_back(fileId);
        d.calls.push_back("texture " + N(fileId) + " " + N(flags));
        return New();
    },
    [](HHandle texture, uint32_t flags) {
        HHandle m = New();
        // A material over a render target is filed as that target's material, which needs
        // materials made in the same order as their targets; one with flags 0 over any other
        // texture becomes the default card.
        if (Name(texture)[0] == 't')
            d.targetMaterials.push_back(m);
        else if (flags == 0)
            d.defaultMaterial = m;
        d.calls.push_back("material " + N(flags));
        return m;
    },
    [](HHandle) { return New(); },
    [](HHandle target, Vec3 head, uint32_t count, const HHandle*, HHandle background) {
        // head.z is cut to an int, so the line shows only whole units; " over background" appears
        // only when a background handle is passed.
        d.calls.push_back("render " + Name(target) + " head " + std::to_string(int(head.z)) + " models " + N(count) +
                          (background ? " over background" : ""));
    },
    [](HHandle material) {
        // Quads must be asked for in target order: the n-th quad for m n, so that "q" names line
        // up with their targets.
        EXPECT_EQ("m" + N(uint32_t(d.copyQuads.size())), Name(material));
        d.copyQuads.push_back(New());
        return d.copyQuads.back();
    },
    [](HHandle quad, HHandle destination) { d.calls.push_back("copy " + Name(quad) + " to " + Name(destination)); },
    HandleClose,
};

// On top of the card selector: records its pictures, may answer "on screen".
uintptr_t CardsSpy(const FrMessage* m, uintptr_t w, uintptr_t l) {
    // Records each picture handed to a card by card index and test name, then lets FrDefProc run
    // so the real card selector still acts; the on-screen query alone is answered here, with 1
    // written through l, and not passed on.
    if (m->code == kUiCardSetMaterial.code) {
        const auto* r = reinterpret_cast<const UiCardMaterialRecord*>(w);
        d.calls.push_back("card " + N(r->index) + " " + Name(r->material));
    } else if (m->code == kUiCardIsOnScreen.code && d.allOnScreen) {
        *reinterpret_cast<uint32_t*>(l) = 1;
        return 0;
    }
    return FrDefProc(m, w, l);
}

struct Pick {
    std::wstring name;
    uint32_t activate, index;
};
std::vector<Pick> s_picks;

// Handler of the host frame: turns every pick notified by the strip into a Pick, writing "(blank)"
// where the pick has no name.
uintptr_t PickParent(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kFrCodeChildNotify.code) {
        const auto* n = reinterpret_cast<const FrNotifyRecord*>(w);
        if (n->code == kCharSelectorNotifyPick.code) {
            const auto* p = reinterpret_cast<const CharSelectorPick*>(n->wparam);
            s_picks.push_back({p->name ? p->name : L"(blank)", p->activate, p->index});
        }
    }
    return FrDefProc(m, w, l);
}

// Copies at most 20 name characters and at most sizeof c.data bytes, yet dataSize keeps the full
// length given.
GcApi::CCharacter Character(const wchar_t* name, std::vector<uint8_t> data = {}) {
    GcApi::CCharacter c = {};
    for (uint32_t i = 0; name[i] && i < 20; ++i)
        c.name[i] = name[i];
    c.dataSize = uint32_t(data.size());
    for (size_t i = 0; i < data.size() && i < sizeof c.data; ++i)
        c.data[i] = data[i];
    return c;
}

// Eight bytes: the appearance alone, on map 0.
const std::vector<uint8_t> kAppearanceOnly = {1, 0, 0, 0, 0, 0, 0, 0};

class UiChSelectorTest : public UiLooks {
protected:
    void SetUp() override {
        UiLooks::SetUp();
        // A fresh Drawing so no test sees another's targets, calls or flags.
        d = Drawing{};
        s_picks.clear();
        CharSelectorSetServices(&kDoubles);
    }
    void TearDown() override {
        // host is 0 when a test never built a strip or has already destroyed it itself, as the
        // probe test does.
        if (host)
            FrDestroy(host);
        for (CUiChModel* m : models)
            UiChModelRelease(m);
        EXPECT_EQ(0u, CharSelectorLiveEntries());
        EXPECT_EQ(0u, UiChModelLiveCount());
        EXPECT_EQ(0, Thing::live) << "textures, materials or models left alive";
        CharSelectorSetServices(nullptr);
        UiLooks::TearDown();
    }
    // Each call replaces host and strip, so a second call without destroying the first host leaves
    // that one alive; the probe test destroys it per case.
    HFrame Strip() {
        host = FrCreate(parent, 0, 5, PickParent, 0, nullptr);
        FrSetRect(host, {0, 0}, {1024, 400});
        strip = FrCreate(host, kFrStyleFillParent, 21, CharSelectorProc, 0, L"Selector");
        FrLayoutAll();
        FrAddHandler(Cards(), CardsSpy, 0);
        return strip;
    }
    HFrame Cards() const { return FrGetChild(strip, kCharSelectorChildCards); }
    CUiChModel* Model() {
        CUiChModel* m = UiChModelCreate();
        UiChModelAddRef(m);
        models.push_back(m);
        return m;
    }
    void Add(const GcApi::CCharacter* c, CUiChModel* m) {
        const CharSelectorAddRecord add = {c, m};
        FrSend(strip, kCharSelectorAdd, &add);
    }
    std::vector<std::wstring> Names() const {
        std::vector<std::wstring> out;
        for (uint32_t i = 0; i < CharSelectorGetEntryCount(strip); ++i) {
            const wchar_t* n = CharSelectorGetEntryName(strip, i);
            out.push_back(n ? n : L"(blank)");
        }
        return out;
    }
    // Starts at -2 so a reply that never writes the index is told apart from -1, which means
    // nothing is selected.
    int32_t Selected() const {
        int32_t index = -2;
        FrSend(strip, kCharSelectorGetSelected, {}, &index);
        return index;
    }
    // One draw-update broadcast with a 0.02 second step, the step on which the strip renders
    // portraits and hands cards their pictures.
    static void Frame() {
        float t = 0.02f;
        FrBroadcastFramework(kFrCodeDrawUpdate, uintptr_t(&t), 0);
    }
    // rfind(x, 0) == 0 is a starts-with test; a null prefix keeps every render, card and copy
    // line.
    std::vector<std::string> CallsFrom(const char* prefix) const {
        std::vector<std::string> out;
        for (const std::string& c : d.calls)
            if (c.rfind("render", 0) == 0 || c.rfind("card", 0) == 0 || c.rfind("copy", 0) == 0)
                if (!prefix || c.rfind(prefix, 0) == 0)
                    out.push_back(c);
        return out;
    }

    HFrame host = 0, strip = 0;
    std::vector<CUiChModel*> models;
};

}  // namespace

// Eight targets must all be made for portraits to be on. Live handles are three per working target
// plus one; when probing fails the targets already made are released, leaving one handle alive.
TEST_F(UiChSelectorTest, PortraitsOnlyWhenEveryTargetWorks) {
    const struct {
        const char* name;
        uint32_t caps;
        int failTarget;
        bool enabled;
        size_t targetsMade;
    } kCases[] = {
        {"render targets allowed and working", 0x80000 | 0x200, -1, true, 8},
        {"the capability bit missing", 0x7FFFF, -1, false, 0},
        {"the sixth target refused", 0x80000, 5, false, 5},
        {"the last target refused", 0x80000, 7, false, 7},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        d = Drawing{};
        d.caps = c.caps;
        d.failTarget = c.failTarget;
        Strip();
        EXPECT_EQ(c.enabled, CharSelectorPortraitsEnabled(strip));
        EXPECT_EQ(c.targetsMade, d.targets.size());
        EXPECT_EQ(c.enabled ? 8u : 0u, d.targetMaterials.size());
        // Refused targets are let go at once; only working ones stay.
        EXPECT_EQ(c.enabled ? 8 * 3 + 1 : 1, Thing::live);
        // One character without a model: rendered into t0 with no models, and card 0 handed t0's
        // material.
        const GcApi::CCharacter a = Character(L"Aria", kAppearanceOnly);
        Add(&a, nullptr);
        d.calls.clear();
        Frame();
        if (c.enabled)
            EXPECT_EQ(std::vector<std::string>({"render t0 head -60 models 0 over background", "card 0 m0"}),
                      CallsFrom(nullptr));
        else
            EXPECT_TRUE(CallsFrom(nullptr).empty()) << "every card keeps the default card";
        // Destroying the host must free every handle; host is reset so TearDown does not destroy
        // it again.
        FrDestroy(host);
        host = 0;
        EXPECT_EQ(0, Thing::live);
    }
}

// The strip adds its own reference to a model, so after the caller's release the model lives until
// Clear drops the entries.
TEST_F(UiChSelectorTest, StripTakesItsOwnModelReference) {
    Strip();
    CUiChModel* model = Model();
    const GcApi::CCharacter a = Character(L"Aria", kAppearanceOnly), b = Character(L"Brenn");
    Add(&a, model);
    Add(nullptr, nullptr);
    Add(&b, nullptr);
    EXPECT_EQ(std::vector<std::wstring>({L"Aria", L"(blank)", L"Brenn"}), Names());
    EXPECT_EQ(2u, UiChModelGetRefCount(model));
    UiChModelRelease(model);  // the caller lets go
    models.clear();
    EXPECT_EQ(1u, UiChModelLiveCount()) << "the strip's reference keeps the model in use";
    FrSend(strip, kCharSelectorClear);
    EXPECT_EQ(0u, UiChModelLiveCount());
    EXPECT_EQ(0u, CharSelectorGetEntryCount(strip));
}

// Up to eight visible cards each keep their own target. With ten, t0 to t7 are reused in turn
// across frames, and each portrait is copied through its target's quad into a picture target of
// its own, 8 + card, before that target is drawn into again.
TEST_F(UiChSelectorTest, EachVisibleCardIsHandedItsPictureBeforeTheTargetIsReused) {
    Strip();
    std::vector<GcApi::CCharacter> characters;
    for (int i = 0; i < 10; ++i)
        characters.push_back(Character((L"Hero" + std::to_wstring(i)).c_str(), kAppearanceOnly));
    for (uint32_t i = 0; i < 8; ++i)
        Add(&characters[i], nullptr);
    d.allOnScreen = true;
    d.calls.clear();
    Frame();
    std::vector<std::string> expected;
    for (uint32_t i = 0; i < 8; ++i) {
        expected.push_back("render t" + N(i) + " head -60 models 0 over background");
        expected.push_back("card " + N(i) + " m" + N(i));
    }
    EXPECT_EQ(expected, CallsFrom(nullptr)) << "eight cards: each shows its own target";

    Add(&characters[8], nullptr);
    Add(&characters[9], nullptr);
    uint32_t next = 0;  // the targets go round across frames
    for (uint32_t frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(frame);
        d.calls.clear();
        Frame();
        // Ten cards: every portrait goes into its card's own picture (target
        // 8 + card, made once) before its target is drawn into again.
        expected.clear();
        for (uint32_t i = 0; i < 10; ++i) {
            // next carries over between frames: frame 1 starts at 10 % 8 = 2, so card 0 is drawn
            // into t2 and copied into t8; ten picture targets plus eight make the 18 checked
            // below.
            const uint32_t t = next++ % 8, picture = 8 + i;
            expected.push_back("render t" + N(t) + " head -60 models 0 over background");
            expected.push_back("copy q" + N(t) + " to t" + N(picture));
            expected.push_back("card " + N(i) + " m" + N(picture));
        }
        EXPECT_EQ(expected, CallsFrom(nullptr));
        EXPECT_EQ(18u, d.targets.size());
    }
}

// Removing by name keeps the slot as a blank at the same index and gives that card back the
// default card; an unknown name changes nothing.
TEST_F(UiChSelectorTest, RemovedCharacterLeavesABlankCardInItsPlace) {
    Strip();
    const GcApi::CCharacter a = Character(L"Aria"), b = Character(L"Brenn"), c = Character(L"Cato");
    CUiChModel* model = Model();
    Add(&a, nullptr);
    Add(&b, model);
    Add(&c, nullptr);
    d.allOnScreen = true;
    d.calls.clear();
    FrSend(strip, kCharSelectorRemoveName, L"Brenn");
    EXPECT_EQ(std::vector<std::wstring>({L"Aria", L"(blank)", L"Cato"}), Names());
    EXPECT_EQ(std::vector<std::string>({"card 1 card"}), CallsFrom(nullptr)) << "back to the default card";
    EXPECT_EQ(1u, UiChModelGetRefCount(model)) << "the entry's reference went with it";
    FrSend(strip, kCharSelectorRemoveName, L"Nobody");
    EXPECT_EQ(3u, CharSelectorGetEntryCount(strip));

    d.calls.clear();
    Frame();
    // Targets go to the cards that have characters in order, so card 2 gets m1 once the blank at
    // index 1 is skipped.
    EXPECT_EQ(std::vector<std::string>({"card 0 m0", "card 2 m1"}), CallsFrom("card"))
        << "the blank is skipped; the others keep their places";
}

// Indices count blank entries, so Brenn at slot 2 selects as 2; lookups are exact and
// case-sensitive, and a rename of an unknown name does nothing.
TEST_F(UiChSelectorTest, SelectAndRenameByName) {
    Strip();
    const GcApi::CCharacter a = Character(L"Aria"), b = Character(L"Brenn");
    Add(&a, nullptr);
    Add(nullptr, nullptr);
    Add(&b, nullptr);
    EXPECT_EQ(-1, Selected());
    FrSend(strip, kCharSelectorSelectName, L"Brenn");
    EXPECT_EQ(2, Selected());
    FrSend(strip, kCharSelectorSelectName, L"brenn");
    EXPECT_EQ(2, Selected()) << "names compare exactly; an unknown one changes nothing";
    FrSend(strip, kCharSelectorSelectName, L"Aria");
    EXPECT_EQ(0, Selected());
    FrSend(strip, kCharSelectorSelectName);
    EXPECT_EQ(-1, Selected()) << "no name selects none";
    FrSend(strip, kCharSelectorSelectName, L"Aria");

    const CharSelectorRenameRecord rename = {L"Brenn", L"Brennos"};
    FrSend(strip, kCharSelectorRename, &rename);
    const CharSelectorRenameRecord unknown = {L"Nobody", L"Else"};
    FrSend(strip, kCharSelectorRename, &unknown);
    EXPECT_EQ(std::vector<std::wstring>({L"Aria", L"(blank)", L"Brennos"}), Names());
    FrSend(strip, kCharSelectorSelectName, L"Brennos");
    EXPECT_EQ(2, Selected());

    // A 20-character name is kept whole; a lookup with more characters matches no entry and leaves
    // the selection at 2.
    const CharSelectorRenameRecord full = {L"Aria", L"TwentyCharacterNames"};
    FrSend(strip, kCharSelectorRename, &full);
    EXPECT_EQ(L"TwentyCharacterNames", Names()[0]);
    FrSend(strip, kCharSelectorSelectName, L"TwentyCharacterNamesAndMore");
    EXPECT_EQ(2, Selected()) << "a longer name is another name";
}

// The first value notified arrives as the pick's activate and the second as the card index; a
// blank slot is picked with a null name.
TEST_F(UiChSelectorTest, PickTellsTheParentWhichCharacter) {
    Strip();
    const GcApi::CCharacter a = Character(L"Aria");
    Add(&a, nullptr);
    Add(nullptr, nullptr);
    FrNotify(Cards(), kUiCardNotifySelected, 1);
    FrNotify(Cards(), kUiCardNotifySelected, {}, 1);
    ASSERT_EQ(2u, s_picks.size());
    EXPECT_EQ(L"Aria", s_picks[0].name);
    EXPECT_EQ(1u, s_picks[0].activate);
    EXPECT_EQ(0u, s_picks[0].index);
    EXPECT_EQ(L"(blank)", s_picks[1].name);
    EXPECT_EQ(0u, s_picks[1].activate);
    EXPECT_EQ(1u, s_picks[1].index);
}

// While the strip is hidden a frame renders nothing; shown again, the next frame renders its one
// character.
TEST_F(UiChSelectorTest, NothingIsRenderedWhileTheStripCannotTakeFocus) {
    Strip();
    const GcApi::CCharacter a = Character(L"Aria");
    Add(&a, nullptr);
    d.allOnScreen = true;
    FrShow(strip, 0);
    d.calls.clear();
    Frame();
    EXPECT_TRUE(CallsFrom("render").empty());
    FrShow(strip, 1);
    Frame();
    EXPECT_EQ(1u, CallsFrom("render").size());
}

namespace {
// A summary header with only the version and map set.
std::vector<uint8_t> SummaryRecord(uint32_t version, uint32_t map) {
    return SummaryHeader(version, map, 0, 0, 0, 0, 0).bytes;
}
}  // namespace

// Each case checks CharSelectorEntryRegion directly and then through Add, which must load exactly
// one background file. An older version, no data, a length past the stored data, a map without a
// row or past the table, or a region past the texture table all fall back to region 7 and its
// file.
TEST_F(UiChSelectorTest, BackgroundFollowsTheRegionOfTheLastMap) {
    std::vector<ConstMission::CMap> maps(20);
    maps[0].backdrop = 3;
    maps[4].backdrop = 21;
    maps[5].backdrop = 26;
    maps[6].backdrop = 27;
    ConstTableSwap swap(ConstMissionTable(), maps);
    std::vector<uint8_t> tooLong(64, 0);
    const struct {
        const char* name;
        std::vector<uint8_t> data;
        uint32_t dataSize;  // as the account service says
        uint32_t region;
        uint32_t file;
    } kCases[] = {
        {"eight bytes: map 0", kAppearanceOnly, 8, 3, 164418},
        {"map 4", SummaryRecord(6, 4), 37, 21, 293931},
        {"the last region", SummaryRecord(6, 5), 37, 26, 164400},
        {"a region past the table", SummaryRecord(6, 6), 37, 7, 164404},
        {"a map without a row", SummaryRecord(6, 20), 37, 7, 164404},
        {"a map id past every map", SummaryRecord(6, 900), 37, 7, 164404},
        {"no data", {}, 0, 7, 164404},
        {"an older version", SummaryRecord(5, 4), 37, 7, 164404},
        {"a length past the entry's data", tooLong, 200, 7, 164404},
    };
    Strip();
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Empty data is passed as a null pointer, so the region function is exercised with null
        // input.
        EXPECT_EQ(c.region, CharSelectorEntryRegion(c.dataSize, c.data.empty() ? nullptr : c.data.data()));
        GcApi::CCharacter entry = Character(L"Aria", c.data);
        // Set after Character, so an entry can claim more bytes than it holds: 200 against 64
        // stored.
        entry.dataSize = c.dataSize;
        d.files.clear();
        Add(&entry, nullptr);
        ASSERT_EQ(1u, d.files.size());
        EXPECT_EQ(c.file, d.files[0]);
    }
}

// Regions 0 to 26 each have a file, some shared; 27 and beyond fall back to 164404, region 7's
// file.
TEST(UiChSelectorRegion, TextureOfEveryRegion) {
    const uint32_t kFiles[] = {164400, 164406, 164414, 164418, 164410, 164402, 164422, 164404, 164420,
                               164408, 164416, 164412, 256676, 256674, 256670, 256672, 256678, 283980,
                               283986, 283982, 283984, 293931, 256674, 283984, 164412, 164400, 164400};
    for (uint32_t region = 0; region < 27; ++region) {
        SCOPED_TRACE(region);
        EXPECT_EQ(kFiles[region], CharSelectorRegionTexture(region));
    }
    EXPECT_EQ(164404u, CharSelectorRegionTexture(27));
    EXPECT_EQ(164404u, CharSelectorRegionTexture(0xFFFFFFFF));
}
