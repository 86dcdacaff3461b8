/*
 * Tests of the item colour group on the body page, where each equipment slot has a picker of
 * colour swatches. The fixture finds the group under the creation root, a slot's picker by its
 * child index and the swatches inside the picker. It reads layout names, empty when a frame has
 * none, so they compare as strings. It mimics the server setting a profession and the player
 * picking a swatch. Each test opens the root and goes to the body page before it acts.
 */
#include "CrItemColor.h"
#include "CrRootTestSupport.h"
#include "FrContent.h"
#include "FrLocal.h"
#include "GmCtlColorPick.h"
#include <string>

namespace {

using namespace CrTest;

class CrItemColor : public CrRootTest {
protected:
    HFrame Group() const { return Child(kCharCreateItemColour); }
    // A picker's child id is its slot, so slot 0 is the head picker.
    HFrame Pick(uint32_t slot) const { return FrGetChild(Group(), int32_t(slot)); }
    HFrame Colours(uint32_t slot) const { return FrGetChild(Pick(slot), kCrItemColorColours); }
    static std::wstring Layout(HFrame f) {
        const wchar_t* name = CrItemColorLayoutOf(f);
        return name ? name : L"";
    }
    // The server sets a profession.
    void Profession(uint32_t p) {
        Advance(100);
        // The profession is queued as a request and then confirmed, the same order in which a
        // request and its answer arrive.
        CrContextQueueProfession(Context(), p);
        CrContextOnProfession(Context(), p);
    }
    // The player picks a colour of a slot's picker by its index.
    void PickColour(uint32_t slot, uint32_t index) { FrNotify(Colours(slot), kColorPickNotifyPicked, index); }
};

// Every test runs once for each start value.
INSTANTIATE_TEST_SUITE_P(Starts, CrItemColor, testing::Values(kStartBelowHalf, kStartBelowWrap));

// The cases alternate between professions with and without helm colours, so each change of
// profession switches both the group's layout and the head picker's layout. The other pickers keep
// the plain layout in every case.
TEST_P(CrItemColor, ProfessionsWithoutHelmColoursTakeTheirOwnLayouts) {
    Open();
    GoTo(kCrPageBody);
    static const struct {
        uint32_t profession;
        const wchar_t* group;
        const wchar_t* head;
    } kCases[] = {
        {6, L"CharCreate-ItemColorGroupNoHelmColor", L"CharCreate-ItemColorNoHelmColor"},
        {4, L"CharCreate-ItemColorGroup", L"CharCreate-ItemColorPickHead"},
        {9, L"CharCreate-ItemColorGroupNoHelmColor", L"CharCreate-ItemColorNoHelmColor"},
        {1, L"CharCreate-ItemColorGroup", L"CharCreate-ItemColorPickHead"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.profession);
        Profession(c.profession);
        EXPECT_EQ(c.group, Layout(Group()));
        EXPECT_EQ(c.head, Layout(Pick(0)));
        EXPECT_EQ(L"CharCreate-ItemColorPick", Layout(Pick(1)));
    }
}

TEST_P(CrItemColor, AHeadItemThatTakesNoColourHidesTheHeadColours) {
    Open();
    GoTo(kCrPageBody);
    EXPECT_TRUE(FrIsShown(Colours(0)));
    // kHelm in equipment slot 4 is a head item whose type takes no colour, so the broadcast hides
    // the head swatches.
    s_equipped[4] = kHelm;
    const uint32_t added = kHelm;
    FrBroadcast(kItCliEventDeleteOther, &added);
    EXPECT_FALSE(FrIsShown(Colours(0)));
    EXPECT_EQ(L"CharCreate-ItemColorNoHelmColor", Layout(Pick(0)));
    // Another head item takes colours again.
    s_equipped[4] = 0;
    const uint32_t deleted = kHelm;
    FrBroadcast(kItCliEventItemDeleted, &deleted);
    EXPECT_TRUE(FrIsShown(Colours(0)));
    EXPECT_EQ(L"CharCreate-ItemColorPickHead", Layout(Pick(0)));
}

TEST_P(CrItemColor, PickingAHeadColourShowsTheHeadgearAndDyesTheHead) {
    Open();
    GoTo(kCrPageBody);
    ASSERT_EQ(0u, Context()->mode & kCrModeShowHeadgear);
    uint32_t count = 0;
    const uint32_t* colours = CrItemColorList(&count);
    ASSERT_GE(count, 3u);
    // The index avoids the head's current colour: if the head already has colours[2], index 1 is
    // picked, otherwise index 2. Either way the pick is a real change.
    const uint32_t index = CrContextGetSlotColour(Context(), 0) == colours[2] ? 1 : 2;
    PickColour(0, index);
    // Picking a head colour turns the headgear mode bit on, and the last 'D' record sent carries
    // equipment slot 4 and the picked colour.
    EXPECT_EQ(uint32_t(kCrModeShowHeadgear), Context()->mode & kCrModeShowHeadgear);
    EXPECT_EQ(colours[index], CrContextGetSlotColour(Context(), 0));
    const std::vector<Sent> d = SentOf('D');
    ASSERT_FALSE(d.empty());
    EXPECT_EQ(4u, d.back().a) << "the head's equipment slot";
    EXPECT_EQ(colours[index], d.back().b);
}

TEST_P(CrItemColor, OtherSlotsDyeWithoutTouchingTheHeadgear) {
    Open();
    GoTo(kCrPageBody);
    uint32_t count = 0;
    const uint32_t* colours = CrItemColorList(&count);
    for (uint32_t slot = 1; slot < 5; ++slot) {
        SCOPED_TRACE(slot);
        Advance(600);
        // Index 3 or 4 is chosen the same way, so each pick differs from the slot's current
        // colour.
        const uint32_t index = CrContextGetSlotColour(Context(), slot) == colours[3] ? 4 : 3;
        PickColour(slot, index);
        EXPECT_EQ(colours[index], CrContextGetSlotColour(Context(), slot));
        // Reporting the slot's item as added completes the pick before the next slot is tried.
        CrContextOnItemAdded(Context(), kItemBase + CrSlotEquipSlot(slot));
    }
    EXPECT_EQ(0u, Context()->mode & kCrModeShowHeadgear);
}

// The group goes with its pickers, the last first. The picker the mouse
// was over hands the hover on (to no frame) as it goes, which the group
// hears with the pickers after it gone already: it fades only those left.
TEST_P(CrItemColor, TheHoverAsThePickersGoFadesOnlyThoseLeft) {
    Open();
    GoTo(kCrPageBody);
    const auto hover = [&](HFrame under) { FrSendToFrame(FrGetRecord(Group()), kFrCodeHoverChanged, uintptr_t(under), 0); };
    // The pickers are destroyed from slot 4 down to slot 1, and slot 0 stays. Hovering to no frame
    // and back to slot 0 must leave the head picker's layout intact.
    hover(Pick(0));
    for (uint32_t slot = 4; slot >= 1; --slot)
        FrDestroy(Pick(slot));
    hover(0);
    hover(Pick(0));
    EXPECT_EQ(L"CharCreate-ItemColorPickHead", Layout(Pick(0)));
    EXPECT_EQ(0u, FrGetChild(Group(), 1));
}

// The mouse over a picker or any of its parts (its icon, its swatches)
// brings that picker into full view and lets the others rest faded.
TEST_P(CrItemColor, TheMouseOverAPickersPartsBringsItIntoView) {
    Open();
    GoTo(kCrPageBody);
    const auto hover = [&](HFrame under) { FrSendToFrame(FrGetRecord(Group()), kFrCodeHoverChanged, uintptr_t(under), 0); };
    const auto settle = [] { FrContentUpdate(1.0f); };
    const struct {
        const char* what;
        int32_t child;  // of the legs' picker; -1 the picker itself
    } kCases[] = {{"the picker", -1}, {"its icon", kCrItemColorIcon}, {"its swatches", kCrItemColorColours}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        // Each case first hovers the group off the pickers, which rests the legs' picker at alpha
        // 0.1. Hovering the case's frame then brings that picker to 1 and keeps the head picker at
        // 0.1.
        hover(Group());
        settle();
        EXPECT_FLOAT_EQ(0.1f, FrGetAlpha(Pick(2))) << "the mouse over the group off the pickers";
        hover(c.child < 0 ? Pick(2) : FrGetChild(Pick(2), c.child));
        settle();
        EXPECT_FLOAT_EQ(1.0f, FrGetAlpha(Pick(2)));
        EXPECT_FLOAT_EQ(0.1f, FrGetAlpha(Pick(0)));
    }
}

}  // namespace
