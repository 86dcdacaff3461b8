#include "FrCodes.h"
#include "CtlButton.h"
#include "GmSocialTestSupport.h"
#include "CtlText.h"
#include "CtlTextMl.h"
#include "FrTip.h"
#include "FrLocal.h"
#include "GmCtlItemImage.h"
#include "GmDoll.h"
#include "GmDye.h"
#include <map>
#include <vector>

// The dye window over items of the test's own: dyes (type 10) with their
// colour words and stack sizes, targets with their equipment slot's type,
// class flags and current colours, all in the player's set 500 unless said
// otherwise. The preview's doll is the real one; it is read back through
// its view.
namespace {

using namespace GmSocialTest;

constexpr uint32_t kPlayer = 5, kOwnSet = 500, kOtherSet = 600;
constexpr uint32_t kHelmType = 30, kHelmSlot = 2;  // preset 9 on the preview
constexpr uint32_t kTarget = 50;
constexpr uint32_t kOwnHelm = 60;  // worn in the helm's slot

struct Item {
    uint32_t type;
    uint32_t colours;   // a dye's colour word
    uint32_t quantity;
    uint32_t flags;     // class flags
    uint32_t dyeWord;   // the target's current colours
    uint32_t set = kOwnSet;
};
struct Fake {
    std::map<uint32_t, Item> items;
    std::vector<std::vector<uint32_t>> used;
    std::vector<uint32_t> sounds;
};
Fake* s_fake = nullptr;

const Item* Find(uint32_t id) {
    auto it = s_fake->items.find(id);
    return it == s_fake->items.end() ? nullptr : &it->second;
}

const GmDyeServices kDoubles = {
    [](uint32_t item) { return Find(item) ? Find(item)->colours : 0u; },
    [](uint32_t item) {
        ItemClient::CItemModel m = {};
        if (const Item* i = Find(item)) {
            m.typeCode = uint8_t(i->type);
            m.dyeWord = uint16_t(i->dyeWord);
            m.flags = i->flags;
        }
        return m;
    },
    [](uint32_t item) { return Find(item) ? Find(item)->quantity : 0u; },
    [](uint32_t item) { return Find(item) ? Find(item)->set : 0u; },
    [](uint32_t set) { return set == kOwnSet ? kPlayer : 0u; },
    [] { return kPlayer; },
    [](uint32_t target, uint32_t count, const uint32_t* dyes) {
        std::vector<uint32_t> record = {target, count};
        record.insert(record.end(), dyes, dyes + 4);
        s_fake->used.push_back(record);
    },
    [] { return kOwnSet; },
    [](uint32_t set, uint32_t slot, uint32_t* shown) {
        *shown = 1;
        return set == kOwnSet && slot == kHelmSlot ? kOwnHelm : 0u;
    },
    [](uint32_t type) { return type == kHelmType ? kHelmSlot : 9u; },
    [] { return 0xFFu; },
    [] { return 0u; },
    [](uint32_t file) { s_fake->sounds.push_back(file); },
};

class GmDye : public GmTextControls {
protected:
    Fake fake;
    HFrame window = 0;

    void SetUp() override {
        GmTextControls::SetUp();
        s_fake = &fake;
        fake.items[kTarget] = {kHelmType, 0, 1, 0, 0};
        GmDyeSetServices(&kDoubles);
    }
    void TearDown() override {
        GmTextControls::TearDown();
        EXPECT_EQ(0u, GmDollLiveCount());
        GmDyeSetServices(nullptr);
        s_fake = nullptr;
    }
    void PutDye(uint32_t id, uint32_t colours, uint32_t quantity = 1) { fake.items[id] = {10, colours, quantity, 0, 0}; }
    HFrame Open(uint32_t dye, uint32_t target = kTarget) {
        const DyeRequest request = {dye, target};
        window = FrCreate(parent, 0x20, 3, GmDyeProc, uintptr_t(&request), nullptr);
        FrSetRect(window, {100, 100}, {400, 500});
        FrLayoutAll();
        return window;
    }
    HFrame Slot(uint32_t i) const { return FrGetChild(window, kGmDyeChildSlot1 + int32_t(i)); }
    HFrame Preview() const { return FrGetChild(window, kGmDyeChildPreview); }
    uint32_t SlotItem(uint32_t i) const {
        uint32_t item = 0;
        FrSend(Slot(i), kItemImageGetItem, {}, &item);
        return item;
    }
    std::vector<uint32_t> SlotItems() const { return {SlotItem(0), SlotItem(1), SlotItem(2), SlotItem(3)}; }
    // A drop as the frame routing delivers it, after the drag-over asked.
    static uint32_t DropOn(HFrame target, uint32_t kind, uint32_t item) {
        uint32_t answer = 0;
        FrDragMsg drag = {0, 0, kind, reinterpret_cast<const void*>(uintptr_t(item)), uintptr_t(&answer), 0, 0};
        FrSendToFrame(FrGetRecord(target), kFrCodeDragOver.code, uintptr_t(&drag), 0);
        if (answer) {
            drag.answer = answer;
            FrSendToFrame(FrGetRecord(target), kFrCodeDrop.code, uintptr_t(&drag), 0);
        }
        return answer;
    }
    Words Warning() const { return SourceOf(FrGetChild(window, kGmDyeChildWarning), kCtlTextGetSource.code); }
    static Words Text(uint32_t id) { return WordsOf(TextEncodeString(id)); }
    bool ApplyEnabled() const { return FrIsEnabled(FrGetChild(window, kGmDyeChildApply)) != 0; }
    GmDollView Doll() const {
        GmDollView v = {};
        EXPECT_EQ(1u, GmDollGetView(Preview(), &v));
        return v;
    }
};

// A one-item stack already in "Dye1" dragged again from the inventory onto
// "Dye3" moves there; a two-item stack in "Dye1" and "Dye2" dragged onto
// "Dye3" gives up "Dye2".
TEST_F(GmDye, AStackFillsAtMostItsItemCountOfSlots) {
    PutDye(21, 0x3);
    Open(21);
    EXPECT_EQ((std::vector<uint32_t>{21, 0, 0, 0}), SlotItems());
    EXPECT_EQ(3u, DropOn(Slot(2), 5, 21));
    EXPECT_EQ((std::vector<uint32_t>{0, 0, 21, 0}), SlotItems());
    FrDestroy(window);

    PutDye(22, 0x4, 2);
    Open(22);
    DropOn(Slot(1), 5, 22);
    EXPECT_EQ((std::vector<uint32_t>{22, 22, 0, 0}), SlotItems());
    DropOn(Slot(2), 5, 22);
    EXPECT_EQ((std::vector<uint32_t>{22, 0, 22, 0}), SlotItems());
}

// Only dyes with colours are taken, from an inventory slot or another dye
// slot; a plain item is refused.
TEST_F(GmDye, SlotsTakeOnlyDyes) {
    PutDye(21, 0x3);
    PutDye(23, 0);  // a dye without colours
    Open(0);
    EXPECT_EQ(0u, DropOn(Slot(0), 5, kTarget));
    EXPECT_EQ(0u, DropOn(Slot(0), 5, 23));
    EXPECT_EQ(0u, DropOn(Slot(0), 6, 21));
    EXPECT_EQ(3u, DropOn(Slot(0), 2, 21));
    EXPECT_EQ(21u, SlotItem(0));
}

// A dye picked out of a slot leaves the mix at once; dropped anywhere but
// a dye slot it stays out.
TEST_F(GmDye, ADyeDraggedOutLeavesTheMix) {
    PutDye(21, 0x3);
    Open(21);
    EXPECT_EQ(0x3u, Doll().dyes[kHelmSlot]);
    EXPECT_EQ(Text(1), Warning());
    const FrMouseMsg press = {0, 0, 10, 10, 1, 1, 0};
    FrSendToFrame(FrGetRecord(Slot(0)), kFrCodeMouseDown.code, uintptr_t(&press), 0);
    EXPECT_EQ(1, FrIsDragging());
    FrDragCancel();
    EXPECT_EQ(0u, SlotItem(0));
    EXPECT_EQ(0u, Doll().dyes[kHelmSlot]);
    EXPECT_EQ(Text(56450), Warning());
    EXPECT_FALSE(ApplyEnabled());
}

// The first rule that holds gives the warning; Apply only without one.
TEST_F(GmDye, WarningsInTheirOrder) {
    static const struct {
        const char* name;
        uint32_t target;
        std::vector<uint32_t> colours;  // one dye per slot, 0 for none
        uint32_t targetFlags, targetColours;
        uint32_t warning;  // 0: none
    } kCases[] = {
        {"no target and no mix", 0, {0}, 0, 0, 56451},
        {"no target", 0, {0x3, 0x4}, 0, 0, 56451},
        {"empty mix", kTarget, {0}, 0, 0, 56450},
        {"one colour twice", kTarget, {0x3, 0x3}, 0, 0, 56453},
        {"one colour beside two", kTarget, {0x3, 0x45}, 0, 0, 56400},
        {"varied", kTarget, {0x3, 0x4}, 0, 0, 0},
        {"target has these colours", kTarget, {0x3, 0x4}, 0x20000000, 0x34, 56452},
        {"in another order", kTarget, {0x3, 0x4}, 0x20000000, 0x43, 56452},
        {"without coloured-by-codes flag", kTarget, {0x3, 0x4}, 0, 0x43, 0},
        {"other colours", kTarget, {0x3, 0x4}, 0x20000000, 0x35, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        fake.items[kTarget].flags = c.targetFlags;
        fake.items[kTarget].dyeWord = c.targetColours;
        Open(0, c.target);
        for (uint32_t i = 0; i < c.colours.size(); ++i) {
            if (!c.colours[i])
                continue;
            PutDye(30 + i, c.colours[i]);
            ASSERT_EQ(3u, DropOn(Slot(i), 5, 30 + i));
        }
        EXPECT_EQ(Text(c.warning ? c.warning : 1), Warning());
        EXPECT_EQ(c.warning == 0, ApplyEnabled());
        FrDestroy(window);
    }
}

// Three two-colour dyes give six codes; the mix keeps the last four, the
// last in the lowest group, and the preview dyes the target with it.
TEST_F(GmDye, TheMixKeepsTheLastFourCodes) {
    PutDye(31, 0x21);
    PutDye(32, 0x43);
    PutDye(33, 0x65);
    Open(31);
    DropOn(Slot(1), 5, 32);
    DropOn(Slot(2), 5, 33);
    // Codes in order 1 2 3 4 5 6: the last four are 3 4 5 6.
    EXPECT_EQ(0x3456u, Doll().dyes[kHelmSlot]);
    EXPECT_EQ(kTarget, Doll().items[kHelmSlot]);
}

// An empty mix glows grey; a mix glows in the mixed colour.
TEST_F(GmDye, EmptyMixGlowsGrey) {
    Open(0);
    const GmDollView v = Doll();
    EXPECT_EQ(128u, v.glow[0]);
    EXPECT_EQ(128u, v.glow[1]);
    EXPECT_EQ(128u, v.glow[2]);
    EXPECT_EQ(255u, v.glow[3]);
}

// The target leaving the inventory hands its slot back to the own
// equipment, brings the no-target warning and disables Apply.
TEST_F(GmDye, TargetLeavingClearsThePreview) {
    PutDye(21, 0x3);
    PutDye(22, 0x4);
    Open(21);
    DropOn(Slot(1), 5, 22);
    EXPECT_TRUE(ApplyEnabled());
    EXPECT_EQ(kTarget, Doll().items[kHelmSlot]);
    // Showing the target turned the doll's camera and kept the preview a
    // drop target.
    EXPECT_EQ(9u, Doll().preset);
    EXPECT_EQ(0x8u, FrMouseGetFlags(Preview()) & 0x8);
    const uint32_t removed[4] = {kOwnSet, kTarget, 0, 3};
    FrBroadcast(kItCliEventItemRemoved.code, uintptr_t(removed), 0);
    EXPECT_EQ(kOwnHelm, Doll().items[kHelmSlot]);
    EXPECT_EQ(Text(56451), Warning());
    EXPECT_FALSE(ApplyEnabled());
    // A dye leaving empties its slot too.
    const uint32_t dyeGone[4] = {kOwnSet, 22, 0, 4};
    FrBroadcast(kItCliEventItemRemoved.code, uintptr_t(dyeGone), 0);
    EXPECT_EQ((std::vector<uint32_t>{21, 0, 0, 0}), SlotItems());
}

// A dyeable item dropped on the preview becomes the target.
TEST_F(GmDye, PreviewTakesADyeableTarget) {
    PutDye(21, 0x3);
    PutDye(22, 0x4);
    fake.items[51] = {kHelmType, 0, 1, 0x200, 0};        // takes no dye
    fake.items[52] = {kHelmType, 0, 1, 0, 0, kOtherSet};  // someone else's
    Open(21, 0);
    DropOn(Slot(1), 5, 22);
    EXPECT_EQ(Text(56451), Warning());
    EXPECT_EQ(0u, DropOn(Preview(), 5, 51));
    EXPECT_EQ(0u, DropOn(Preview(), 5, 52));
    EXPECT_EQ(0u, DropOn(Preview(), 5, 21));
    EXPECT_EQ(3u, DropOn(Preview(), 5, kTarget));
    EXPECT_EQ(Text(1), Warning());
    EXPECT_TRUE(ApplyEnabled());
}

// Apply sends the target and the filled slots' dyes in slot order, plays
// its sound and closes the window.
TEST_F(GmDye, ApplySendsTheDyesAndCloses) {
    PutDye(21, 0x3);
    PutDye(22, 0x4);
    Open(21);
    DropOn(Slot(3), 5, 22);
    FrNotifyParent(FrGetChild(window, kGmDyeChildApply), kCtlBtnNotifyClicked.code, 0, 0);
    EXPECT_EQ((std::vector<std::vector<uint32_t>>{{kTarget, 2, 21, 22, 0, 0}}), fake.used);
    EXPECT_EQ(std::vector<uint32_t>{91632}, fake.sounds);
    EXPECT_EQ(0, FrIsValid(window));
}

// A slot's tooltip names its dye's colours from the lowest group upward,
// text 9 between two names; an empty slot has none.
TEST_F(GmDye, SlotTipNamesTheColours) {
    PutDye(21, 0xB2);  // codes 2 then 11
    Open(21);
    FrShowTip(Slot(0));
    HFrame tip = FrGetChild(0, -1);
    ASSERT_NE(0u, tip);
    Array<wchar_t> text;
    CtlTextMlGetSource(FrGetChild(tip, 0), &text);
    Words shown(text.Data(), text.Data() + text.Count());
    Array<uint16_t> expected(16);
    TextEncodeIdToBuffer(&expected, 1);
    TextAppendIdToBuffer(&expected, 2158);
    TextAppendIdToBuffer(&expected, 9);
    TextAppendIdToBuffer(&expected, 53231);
    EXPECT_EQ(Words(expected.Data(), expected.Data() + expected.Count()), shown);
    FrShowTip(0);
    EXPECT_EQ(1, FrHasTip(Slot(0)));
    EXPECT_EQ(0, FrHasTip(Slot(1)));
}

TEST_F(GmDye, ItemCanDye) {
    PutDye(21, 0x3);
    fake.items[51] = {kHelmType, 0, 1, 0x200, 0};
    fake.items[52] = {kHelmType, 0, 1, 0, 0, kOtherSet};
    fake.items[53] = {kHelmType, 0, 1, 0, 0, 0};
    EXPECT_EQ(1u, GmItemCanDye(kTarget));
    for (uint32_t item : {0u, 21u, 51u, 52u, 53u}) {
        SCOPED_TRACE(item);
        EXPECT_EQ(0u, GmItemCanDye(item));
    }
}

TEST_F(GmDye, ColourNames) {
    EXPECT_EQ(2156u, GmDyeColourNameId(0));
    EXPECT_EQ(2166u, GmDyeColourNameId(10));
    EXPECT_EQ(53231u, GmDyeColourNameId(11));
    EXPECT_EQ(92318u, GmDyeColourNameId(13));
    EXPECT_EQ(0u, GmDyeColourNameId(14));
}

}  // namespace
