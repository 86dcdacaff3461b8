/*
 * Tests the item slot in two ways. First it checks the pure rules that turn a slot's options and
 * contents into an image state word, kit flags into a grade and a sound, and a dragged thing into
 * a drop result. Then it drives real slots with simulated mouse input. InvSlotDrag builds an item
 * client with equipment, carried and auxiliary bags; InvSlotMouse adds two slots, A and B, under
 * the test parent and reads the notes each one sends. Every mouse drag follows the same order:
 * press, move past the drag threshold, move onto the target, release.
 */
#include "FrCodes.h"
#include "InvSlot.h"
#include "InvTestSupport.h"
#include "FrCursor.h"
#include "FrRect.h"
#include "ConstSkill.h"
#include "ConstTableSwap.h"
#include "GmCtlSkImageLocal.h"
#include "GmItemHelpers.h"

// The item slot: the state word its image gets, what it takes from each
// drag, and the press, drag and drop rules under real mouse input.

namespace {

using namespace InvTest;

// Several cases show one bit taking precedence over another. Dragging yields 0x1000 instead of the
// dimmed 6. A highlight on an occupied slot yields 0x1000 alone and drops the plate's 3. With no
// item, a background of 14 gives 1 and no background gives 0.
TEST(InvSlotRules, StateWordOfOptionsAndState) {
    static const struct {
        const char* name;
        uint32_t options, background, item, dropHighlight, highlight, word;
    } kCases[] = {
        {"empty, no background", 0, kInvSlotNoBackground, 0, 0, 0, 0},
        {"empty with a background", 0, 14, 0, 0, 0, 1},
        {"plate background", 0, kInvSlotBackgroundPlate, 0, 0, 0, 3},
        {"second plate, mark A", kInvSlotMarkA, kInvSlotBackgroundPlate2, 7, 0, 0, 0x80 | 3},
        {"an item", 0, kInvSlotNoBackground, 7, 0, 0, 0},
        {"dimmed", kInvSlotDimmed, kInvSlotNoBackground, 7, 0, 0, 6},
        {"weapon set", kInvSlotWeaponSet, kInvSlotNoBackground, 7, 0, 0, 0x40},
        {"mark B", kInvSlotMarkB, kInvSlotNoBackground, 7, 0, 0, 0x100},
        {"frame variant", kInvSlotFrameVariant, kInvSlotNoBackground, 7, 0, 0, 0x20},
        {"framed", kInvSlotFramed, kInvSlotNoBackground, 7, 0, 0, 0x800},
        {"drop highlight", 0, kInvSlotNoBackground, 7, 1, 0, 0x800},
        {"dragged wins over dimmed", kInvSlotDragging | kInvSlotDimmed, kInvSlotNoBackground, 7, 0, 0, 0x1000},
        {"highlight wins over the plate", 0, kInvSlotBackgroundPlate, 7, 0, 1, 0x1000},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // The fields are options, background, item, equip mask, drop highlight and highlight; the
        // equip mask is left at 0 because no case here depends on it.
        const InvSlotState s = {c.options, c.background, c.item, 0, c.dropHighlight, c.highlight};
        EXPECT_EQ(c.word, InvSlotStateWord(s));
    }
}

// The grade table shows a precedence order among the flag bits. 0x10000 gives 0 even when 0x100000
// is also set, 0x100000 gives 1 even alongside 0x4000000, 0x4000000 alone gives 2, and no bits
// give 3.
TEST(InvSlotRules, KitGradesAndSounds) {
    static const struct {
        uint32_t flags, grade;
    } kGrades[] = {{0x10000, 0}, {0x110000, 0}, {0x100000, 1}, {0x4100000, 1}, {0x4000000, 2}, {0, 3}};
    for (const auto& c : kGrades) {
        SCOPED_TRACE(c.flags);
        EXPECT_EQ(c.grade, InvSlotKitGrade(c.flags));
    }
    // Kinds 35 and 36 give the same sound at either grade. An unlisted kind such as 7, and grades
    // 2 and 3, all fall back to 144762.
    static const struct {
        uint32_t kind, grade, sound;
    } kSounds[] = {{2, 0, 144763},  {2, 1, 144764},  {5, 0, 144765},  {15, 1, 144768}, {26, 0, 144769},
                   {27, 0, 144771}, {32, 1, 144772}, {35, 0, 144770}, {36, 1, 144770}, {7, 0, 144762},
                   {2, 2, 144762},  {5, 3, 144762}};
    for (const auto& c : kSounds) {
        SCOPED_TRACE(testing::Message() << c.kind << " grade " << c.grade);
        EXPECT_EQ(c.sound, InvSlotKitSound(c.kind, c.grade));
    }
}

// Items of the item client for the drag rules: a weapon (type 2, slot 0),
// a plain item (type 11), bag items installed as bags 1 and 4 (empty) and
// 6 (holding an item), a dye and an item that takes no dye.
class InvSlotDrag : public InvFixture {
protected:
    enum : uint32_t {
        kWeapon = 11, kPlain = 12, kBag1Item = 13, kBag4Item = 14, kLooseBag = 15, kDye = 16, kUndyeable = 17,
        kEquipped = 18, kInBag = 19,
    };
    enum : uint32_t { kBag0 = 70, kBag1 = 71, kBag4 = 74, kLoose = 75, kEquip = 79 };
    void SetUp() override {
        InvFixture::SetUp();
        Item(kWeapon, 2);
        Item(kPlain, 11);
        Item(kBag1Item, 3);
        Item(kBag4Item, 3);
        Item(kLooseBag, 3);
        Item(kDye, 10);
        // Its third argument, 0x200, is the only thing that separates it from kPlain, and it is
        // why the dye case on this item gets 0.
        Item(kUndyeable, 11, 0x200);
        Item(kEquipped, 2);
        Item(kInBag, 11);
        AddBag(kKindEquipment, 0, kEquip, 9);
        AddBag(kKindCarried, 0, kBag0, 10);
        // Bags 1 and 4 are installed from bag items of type 3 and stay empty. Placing kInBag in
        // the auxiliary bag at 253 makes kLooseBag the filled bag item that the empty-bag option
        // refuses.
        AddBag(kKindCarried, 1, kBag1, 5, kBag1Item);
        AddBag(kKindCarried, 4, kBag4, 5, kBag4Item);
        AddBag(kKindAuxiliary, 6, kLoose, 3, kLooseBag);  // a bag item whose bag holds an item
        Place(kInBag, kLoose, 0);
        // kEquipped sits in equipment slot 0; this is the weapon the skill test at the end reads
        // as type 2.
        Place(kEquipped, kEquip, 0);
        Place(kPlain, kBag0, 0);
        Place(kUndyeable, kBag0, 1);
    }
};

// Each case checks the result code together with the item reported as accepted. The two are
// independent: a plain item on bag 4 returns 0 yet still reports kPlain as accepted.
TEST_F(InvSlotDrag, ResultOfEachKind) {
    constexpr uint32_t T = kInvSlotTakesItems;
    static const struct {
        const char* name;
        uint32_t options, held, equipMask, kind, dragged, result, accepted;
    } kCases[] = {
        {"page on an empty slot", 0, 0, 0, kInvDragBookPage.type, 0, 3, 0},
        {"page on an occupied slot", 0, kPlain, 0, kInvDragBookPage.type, 0, 0, 0},
        {"item on its own slot", T, kPlain, 0, kInvDragItem.type, kPlain, 0, 0},
        {"item on another", T, kPlain, 0, kInvDragItem.type, kWeapon, 3, kWeapon},
        {"item without taking items", 0, kPlain, 0, kInvDragItem.type, kWeapon, 0, 0},
        {"equipped item over an occupied slot", T | kInvSlotRefuseEquipped, kPlain, 0, kInvDragItem.type, kEquipped, 0, 0},
        {"equipped item over an empty slot", T | kInvSlotRefuseEquipped, 0, 0, kInvDragItem.type, kEquipped, 3, kEquipped},
        {"item on an installed bag", T, kBag1Item, 0, kInvDragItem.type, kPlain, 3, kPlain},
        {"item on an installed bag, no items taken", 0, kBag1Item, 0, kInvDragItem.type, kPlain, 8, 0},
        {"plain item on bag 4", T, kBag4Item, 0, kInvDragItem.type, kPlain, 0, kPlain},
        {"weapon on bag 4", T, kBag4Item, 0, kInvDragItem.type, kWeapon, 3, kWeapon},
        {"weapon on its equipment slot", 0, 0, 0x1, kInvDragItem.type, kWeapon, 6, 0},
        {"weapon on another equipment slot", 0, 0, 0x2, kInvDragItem.type, kWeapon, 0, 0},
        {"weapon on a locked equipment slot", kInvSlotLocked, 0, 0x1, kInvDragItem.type, kWeapon, 0, 0},
        {"empty bag item where empty ones go", kInvSlotTakesEmptyBag, 0, 0, kInvDragBag.type, kBag1Item, 3, kBag1Item},
        {"filled bag item where empty ones go", kInvSlotTakesEmptyBag, 0, 0, kInvDragBag.type, kLooseBag, 0, 0},
        {"filled bag item where filled ones go", kInvSlotTakesFullBag, 0, 0, kInvDragBag.type, kLooseBag, 3, kLooseBag},
        {"component on an item", 0, kPlain, 0, kInvDragComponent.type, kWeapon, 13, 0},
        {"component on nothing", 0, 0, 0, kInvDragComponent.type, kWeapon, 0, 0},
        {"dye on an own item", 0, kPlain, 0, kInvDragDye.type, kDye, 7, 0},
        {"dye on an item that takes none", 0, kUndyeable, 0, kInvDragDye.type, kDye, 0, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const InvSlotState s = {c.options, kInvSlotNoBackground, c.held, c.equipMask, 0, 0};
        // The value 99 appears in no case. Because every row expects either 0 or an item id, the
        // check proves the function writes the out value on every path, including refusals.
        uint32_t accepted = 99;
        EXPECT_EQ(c.result, InvSlotDragResult(s, c.kind, c.dragged, &accepted));
        EXPECT_EQ(c.accepted, accepted);
    }
}

// Two slots side by side under the parent: A at x 100, B at x 200.
class InvSlotMouse : public InvSlotDrag {
protected:
    HFrame a = 0, b = 0;
    void SetUp() override {
        InvSlotDrag::SetUp();
        // Slot A spans x 100 to 139 and slot B spans 200 to 239, both at y 350 to 398. The ids 2
        // and 3 are what tell the two slots' notes apart.
        a = Put(InvSlotProc, 0, {100, 350, 139, 398}, 2);
        b = Put(InvSlotProc, 0, {200, 350, 239, 398}, 3);
        // Both slots get the option to take items, so an item dragged from one can land on the
        // other.
        for (HFrame s : {a, b})
            FrSend(s, kInvSlotSetOptions, kInvSlotTakesItems);
    }
    // The point (120, 374) sits inside A's rectangle and (220, 374) inside B's. OnScreen converts
    // these parent coordinates to the coordinates the mouse input uses.
    Vec2 Middle(HFrame slot) const { return OnScreen({slot == a ? 120.0f : 220.0f, 374}); }
    // Child -2 of the root frame is the frame that follows the cursor; it exists only while a drag
    // is shown.
    static bool CursorFrameShown() { return FrGetChild(0, -2) != 0; }
};

TEST_F(InvSlotMouse, AReleaseWithinThreeUnitsIsAClickAndThreeIsADrag) {
    FrSend(a, kInvSlotSetItem, kPlain);
    const Vec2 p = Middle(a);
    Down(CtlTest::kLeft, p, CtlTest::kLeftBit);
    // A move of (2, 2) is sqrt(8), about 2.83 units from the press, which is under the threshold
    // of 3. The release therefore counts as a click, not a drag.
    Move({p.x + 2, p.y + 2}, CtlTest::kLeftBit);  // 2.83 units
    EXPECT_FALSE(FrIsDragging());
    Up(CtlTest::kLeft, {p.x + 2, p.y + 2}, 0);
    EXPECT_EQ(std::vector<uint32_t>{kInvSlotNotifyClick.code}, NotesOf(a));

    // The recorded notes are cleared so the second gesture is judged on its own notes.
    notes.clear();
    Down(CtlTest::kLeft, p, CtlTest::kLeftBit);
    Move({p.x + 3, p.y}, CtlTest::kLeftBit);
    EXPECT_TRUE(FrIsDragging());
    EXPECT_TRUE(CursorFrameShown());
    // Released over its own slot: nothing is dropped, the drag just ends.
    Up(CtlTest::kLeft, {p.x + 3, p.y}, 0);
    EXPECT_FALSE(FrIsDragging());
    EXPECT_FALSE(CursorFrameShown());
    EXPECT_EQ(std::vector<uint32_t>{kInvSlotNotifyDragEnded.code}, NotesOf(a));
}

TEST_F(InvSlotMouse, AnItemDroppedOnAnotherSlotIsReportedThere) {
    FrSend(a, kInvSlotSetItem, kPlain);
    FrSend(b, kInvSlotSetItem, kUndyeable);
    const InvSlotDrop* dropped = nullptr;
    InvSlotDrop copy = {};
    // The parent's behaviour hook catches the drop note. It copies the InvSlotDrop inside the
    // hook, so the checks after the release read the values as they stood when the note arrived.
    // It also records the note itself so NotesOf(b) can check it.
    FrTest::s_behaviour[0].hook = [&](const FrMessage* m, uintptr_t w, uintptr_t) {
        auto* r = reinterpret_cast<const FrNotifyRecord*>(w);
        if (m->code == kFrCodeChildNotify.code && r->code == kInvSlotNotifyDrop.code) {
            dropped = reinterpret_cast<const InvSlotDrop*>(r->wparam);
            copy = *dropped;
            notes.push_back({r->frame, r->code, r->wparam, r->lparam});
        }
    };
    Down(CtlTest::kLeft, Middle(a), CtlTest::kLeftBit);
    // The first move of 10 units starts the drag over A. Only the second move brings the dragged
    // item over B.
    Move({Middle(a).x + 10, Middle(a).y}, CtlTest::kLeftBit);
    Move(Middle(b), CtlTest::kLeftBit);
    Up(CtlTest::kLeft, Middle(b), 0);
    ASSERT_TRUE(dropped);
    EXPECT_EQ(kPlain, copy.item);
    EXPECT_EQ(0u, copy.split);
    EXPECT_EQ(std::vector<uint32_t>{kInvSlotNotifyDrop.code}, NotesOf(b));
}

TEST_F(InvSlotMouse, TheItemLeavingItsBagCancelsItsDrag) {
    FrSend(a, kInvSlotSetItem, kPlain);
    const Vec2 p = Middle(a);
    Down(CtlTest::kLeft, p, CtlTest::kLeftBit);
    Move({p.x + 10, p.y}, CtlTest::kLeftBit);
    ASSERT_TRUE(FrIsDragging());
    // Another item leaving changes nothing.
    const uint32_t other[4] = {kInv, kUndyeable, 0, 1};
    FrBroadcast(kItCliEventItemRemoved.code, uintptr_t(other), 0);
    EXPECT_TRUE(FrIsDragging());
    const uint32_t gone[4] = {kInv, kPlain, 0, 0};
    FrBroadcast(kItCliEventItemRemoved.code, uintptr_t(gone), 0);
    EXPECT_FALSE(FrIsDragging());
    EXPECT_FALSE(CursorFrameShown());
}

TEST_F(InvSlotMouse, BagFourRefusesWhatCannotBeWornAndDoesNotSpringOpen) {
    FrSend(a, kInvSlotSetItem, kPlain);
    FrSend(b, kInvSlotSetItem, kBag4Item);
    const Vec2 p = Middle(a);
    Down(CtlTest::kLeft, p, CtlTest::kLeftBit);
    Move({p.x + 10, p.y}, CtlTest::kLeftBit);
    Move(Middle(b), CtlTest::kLeftBit);
    // Eight draws of 100 keep the cursor resting over bag 4. For the plain item this brings
    // neither a hover note nor a drop; for the weapon at 389 it brings a hover note before the
    // drop.
    for (int i = 0; i < 8; ++i)
        Draw(100);
    Up(CtlTest::kLeft, Middle(b), 0);
    EXPECT_TRUE(NotesOf(b).empty()) << "no spring-open, no drop";

    // A weapon is taken, and resting on the bag opens it.
    FrSend(a, kInvSlotSetItem, kWeapon);
    Down(CtlTest::kLeft, p, CtlTest::kLeftBit);
    Move({p.x + 10, p.y}, CtlTest::kLeftBit);
    Move(Middle(b), CtlTest::kLeftBit);
    for (int i = 0; i < 8; ++i)
        Draw(100);
    Up(CtlTest::kLeft, Middle(b), 0);
    EXPECT_EQ((std::vector<uint32_t>{kInvSlotNotifyHover.code, kInvSlotNotifyDrop.code}), NotesOf(b));
}

TEST_F(InvSlotMouse, ALockedSlotNeverStartsADragAndRefusesEquipment) {
    FrSend(a, kInvSlotSetItem, kWeapon);
    FrSend(a, kInvSlotSetOptions, kInvSlotLocked);
    const Vec2 p = Middle(a);
    Down(CtlTest::kLeft, p, CtlTest::kLeftBit);
    Move({p.x + 10, p.y}, CtlTest::kLeftBit);
    EXPECT_FALSE(FrIsDragging());
    Up(CtlTest::kLeft, {p.x + 10, p.y}, 0);

    // The weapon dragged from B onto A as an equipment slot: refused while
    // locked, worn when not.
    FrSend(a, kInvSlotSetItem);
    FrSend(a, kInvSlotSetEquipMask, 0x1);
    FrSend(b, kInvSlotSetItem, kWeapon);
    // The same drag from B to A runs once locked and once unlocked. Only the unlocked pass gives A
    // an equip note.
    for (uint32_t options : {uint32_t(kInvSlotLocked), 0u}) {
        SCOPED_TRACE(options);
        notes.clear();
        FrSend(a, kInvSlotSetOptions, options);
        Down(CtlTest::kLeft, Middle(b), CtlTest::kLeftBit);
        Move({Middle(b).x + 10, Middle(b).y}, CtlTest::kLeftBit);
        Move(Middle(a), CtlTest::kLeftBit);
        Up(CtlTest::kLeft, Middle(a), 0);
        const std::vector<uint32_t> want =
            options ? std::vector<uint32_t>{} : std::vector<uint32_t>{kInvSlotNotifyEquip.code};
        EXPECT_EQ(want, NotesOf(a));
    }
}

TEST_F(InvSlotMouse, UseOnDropsSendTheirRequests) {
    FrSend(b, kInvSlotSetItem, kPlain);
    FrSend(a, kInvSlotSetItem, kWeapon);
    // A component applied to the item in B.
    const InvSlotTargeting component = {kInvDragComponent, 0};
    // Targeting starts a drag with no mouse press. That is why the cursor is first moved over B
    // with no button down before the click.
    FrSend(a, kInvSlotStartTargeting, &component);
    ASSERT_TRUE(FrIsDragging());
    Move(Middle(b), 0);
    Down(CtlTest::kLeft, Middle(b), CtlTest::kLeftBit);
    Up(CtlTest::kLeft, Middle(b), 0);
    EXPECT_FALSE(FrIsDragging());
    ASSERT_EQ(1u, s_sent.size());
    // The request carries 0x72, then the item in A that was used, then the item in B it was used
    // on.
    EXPECT_EQ((std::vector<uint32_t>{0x72, kWeapon, kPlain}), s_sent[0]);
    EXPECT_EQ(std::vector<uint32_t>{91622}, s_sounds);
}

}  // namespace

// The skill picture's weapon check reads the weapon the item client holds
// in the first equipment slot of the agent's item set: the player's item
// of type 2 meets a skill that asks for weapon bit 0x1 and not one that
// asks for bit 0x2.
TEST_F(InvSlotDrag, TheSkillPicturesWeaponCheckReadsTheEquippedWeapon) {
    constexpr uint32_t kPlayerAgent = 7;
    // The controlled agent is set to 7 so the real services look up that agent. It is reset to
    // null at 464 so later tests do not inherit it.
    GmItemHelpersSetControlledAgent([] { return kPlayerAgent; });
    // Skill rows 0 to 3: row 1 asks for weapon bit 0x1, row 2 for bit 0x2, and row 3 sets no bit.
    std::vector<ConstSkill::CSkill> rows(4);
    rows[1].small[0] = 0x1;
    rows[2].small[0] = 0x2;
    // The skill table is swapped for these rows, so the requirement check reads them instead of
    // the real table.
    ConstTableSwap<ConstSkill::CSkill> skills(ConstSkillTable(), rows);
    const GmCtlSkImageServices& real = GmCtlSkImageRealServices();
    EXPECT_EQ(kInv, real.agentItems(kPlayerAgent));
    // The weapon type comes from kEquipped, the type-2 item placed in equipment slot 0 during
    // SetUp.
    EXPECT_EQ(2u, real.weaponType(kPlayerAgent));
    static const struct {
        uint32_t skill, weapon, unmet;
    } kCases[] = {{1, 0, 0}, {2, 1, 1}, {3, kGmSkWeaponNone, 0}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.skill);
        const GmSkRequirement r = GmCtlSkImageWeaponRequirement(c.skill, kPlayerAgent);
        EXPECT_EQ(c.weapon, r.value);
        EXPECT_EQ(c.unmet, r.unmet);
    }
    GmItemHelpersSetControlledAgent(nullptr);
}
