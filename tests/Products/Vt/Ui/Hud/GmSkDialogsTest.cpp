/*
 * Drives the tome, placing and capture dialogs through their window procedures and checks what
 * each one lists, enables and sends. The fixture swaps in a 26-row skill table from DialogRows and
 * creates mission and account contexts. It unlocks five skills on the account, puts one copy of
 * kOwned in the inventory and installs kRecorder, so the dialogs' requests are appended to s_sent.
 * Each test opens a window with Window, drives it by selecting rows, notifying buttons, pressing
 * slots or broadcasting events, then reads s_sent and whether the frame still exists. TearDown
 * undoes SetUp in reverse order.
 */
#include "GmCtlSkListTestSupport.h"
#include "AcctCliApi.h"
#include "ChCliSkillBar.h"
#include "CtlButton.h"
#include "CtlTextMl.h"
#include "EncodedWords.h"
#include "FrBroadcast.h"
#include "FrTip.h"
#include "GmSkDialogs.h"
#include "MsCliLocal.h"
#include "TextApi.h"

namespace {

using namespace GmSkListTest;

// Skills of profession 2: 20 owned, 21 not, 22 elite, 23 of chapter 3;
// 24 of profession 4.
constexpr uint32_t kProfession = 2, kOwned = 20, kNew = 21, kElite = 22, kLateChapter = 23, kOther = 24;

// Rows come from Row and are indexed by skill id; only the fields the dialogs filter on are
// overridden: profession, the 0x4 flag on kElite and small[1] on kLateChapter.
std::vector<ConstSkill::CSkill> DialogRows() {
    std::vector<ConstSkill::CSkill> r;
    for (uint32_t i = 0; i < 26; ++i)
        r.push_back(Row(i));
    for (uint32_t s : {kOwned, kNew, kElite, kLateChapter})
        r[s].profession = kProfession;
    r[kElite].flags = 0x4;
    // Chapter 3 lies outside the chapter mask set in SetUp, which is what makes capture refuse
    // kLateChapter.
    r[kLateChapter].small[1] = 3;
    r[kOther].profession = 4;
    return r;
}

// What the dialogs asked the services to do, in call order: tome requests as (item, skill) pairs,
// placements by slot, captured skills and a count of declines.
struct Sent {
    std::vector<std::pair<uint32_t, uint32_t>> tomes;
    std::vector<uint32_t> places, captures;
    uint32_t declines = 0;
};
Sent s_sent;
// Given to GmSkDialogsSetServices in the order tome, place, capture, decline; each lambda records
// its arguments, and the comma expressions push first and then yield 1u as the result.
const GmSkDialogServices kRecorder = {
    [](uint32_t item, uint32_t skill) { s_sent.tomes.push_back({item, skill}); },
    [](uint32_t slot) { return s_sent.places.push_back(slot), 1u; },
    [](uint32_t skill) { return s_sent.captures.push_back(skill), 1u; },
    [] { return ++s_sent.declines, 1u; },
};

class GmSkDialogs : public GmSkLists {
protected:
    // A member, so the table is swapped when the fixture is constructed, before SetUp, and
    // restored when it is destroyed, after TearDown.
    ConstTableSwap<ConstSkill::CSkill> dialogSkills{ConstSkillTable(), DialogRows()};
    MsCli::CContext* mission = nullptr;
    AcctCliContext* account = nullptr;

    void SetUp() override {
        GmSkLists::SetUp();
        mission = MsCliContextCreate();
        PropSet(kPropSlotMission, mission);
        // Chapters 0 to 2 are the account's.
        for (int32_t& m : mission->chapterMasks)
            m = 0;
        mission->chapterMasks[0] = 0x7;
        account = AcctCliContextCreate();
        PropSet(kPropSlotAccount, account);
        // Every test skill is unlocked, kOther included, so a skill a list leaves out is left out
        // by the dialog's own rules rather than by being locked.
        for (uint32_t s : {kOwned, kNew, kElite, kLateChapter, kOther})
            AcctCliRecvSetSkill(s, 1);
        // kOwned is the only skill held, the case the lists mark with flags 3.
        ASSERT_TRUE(SkillInventoryAddCopies(kOwned, 1));
        // s_sent is a file static shared by all tests, so it is emptied before each one.
        s_sent = {};
        GmSkDialogsSetServices(&kRecorder);
    }
    void TearDown() override {
        // Dialogs still open are destroyed first, while their services and contexts are still
        // installed.
        FrDestroyChildren(parent);
        GmSkDialogsSetServices(nullptr);
        PropSet(kPropSlotAccount, nullptr);
        AcctCliContextDestroy(account);
        PropSet(kPropSlotMission, nullptr);
        MsCliContextDestroy(mission);
        GmSkLists::TearDown();
    }
    HFrame Window(FrProc proc, const void* record, Vec2 size) {
        // The record's address is the creation value, so the procedure reads the caller's record;
        // layout runs at once so child positions exist before tests query them.
        HFrame f = FrCreate(parent, 0x20, 9, proc, uintptr_t(record), nullptr);
        FrSetRect(f, {100, 100}, size);
        FrLayoutAll();
        return f;
    }
    // Probes ids 1 to 25 with kGmSkListCount and keeps those with a nonzero count, so the result
    // is in ascending id order whatever the display order; id 0 is never probed.
    static std::vector<uint32_t> Listed(HFrame list) {
        std::vector<uint32_t> out;
        for (uint32_t s = 1; s < 26; ++s) {
            uint32_t n = 0;
            FrSend(list, kGmSkListCount, s, &n);
            if (n)
                out.push_back(s);
        }
        return out;
    }
    // Each wchar_t of the multiline text's source is narrowed to 16 bits so it compares with
    // encoded strings as Words.
    static Words MlWords(HFrame text) {
        Array<wchar_t> source;
        CtlTextMlGetSource(text, &source);
        Words w;
        for (wchar_t c : source)
            w.push_back(uint16_t(c));
        return w;
    }
    // Takes the centre of the frame's own size, converts it with FrScreenToFrame, then moves the
    // pointer there before clicking.
    void Press(HFrame f) {
        Vec2 size = {}, at = {};
        FrGetPlacementInfo(f, nullptr, &size, nullptr, nullptr);
        FrScreenToFrame(&at, f, {size.x / 2, size.y / 2}, 0);
        Move(at);
        Click(at);
    }
};

// ---- Tome --------------------------------------------------------------------

TEST_F(GmSkDialogs, TheTomeListsItsProfessionsUnlockedSkillsOfItsKind) {
    // The third field picks the kind: 0 lists only non-elite skills and 1 only elite ones, as the
    // two halves of this test show.
    const GmSkTomeRecord plain = {77, kProfession, 0};
    HFrame tome = Window(GmSkTomeProc, &plain, {360, 420});
    HFrame list = FrGetChild(tome, kGmSkTomeChildList);
    EXPECT_EQ((std::vector<uint32_t>{kOwned, kNew}), Listed(list)) << "not the elite, the late chapter or another profession";
    FrDestroy(tome);
    const GmSkTomeRecord elite = {77, kProfession, 1};
    tome = Window(GmSkTomeProc, &elite, {360, 420});
    EXPECT_EQ((std::vector<uint32_t>{kElite}), Listed(FrGetChild(tome, kGmSkTomeChildList)));
}

TEST_F(GmSkDialogs, OwnedTomeSkillsAreMarkedAndCannotBeLearned) {
    const GmSkTomeRecord record = {77, kProfession, 0};
    HFrame tome = Window(GmSkTomeProc, &record, {360, 420});
    HFrame list = FrGetChild(tome, kGmSkTomeChildList);
    HFrame learn = FrGetChild(tome, kGmSkTomeChildLearn);
    FrSend(list, kGmSkListSelect, kOwned);
    EXPECT_EQ(3u, Selection(list).flags) << "owned";
    EXPECT_FALSE(FrIsEnabled(learn));
    FrSend(list, kGmSkListSelect, kNew);
    EXPECT_EQ(0u, Selection(list).flags);
    EXPECT_TRUE(FrIsEnabled(learn));
    // The request pairs item 77 from the record with kNew from the selection.
    FrNotify(learn, kCtlBtnNotifyClicked);
    EXPECT_EQ((std::vector<std::pair<uint32_t, uint32_t>>{{77, kNew}}), s_sent.tomes);
    EXPECT_FALSE(FrIsValid(tome)) << "the choice ends the window";
}

TEST_F(GmSkDialogs, AProfessionChangeThatRulesTheTomeOutClosesIt) {
    // Nothing is checked when the tome opens: profession 7 is neither.
    const GmSkTomeRecord foreign = {77, 7, 0};
    HFrame odd = Window(GmSkTomeProc, &foreign, {360, 420});
    EXPECT_TRUE(FrIsValid(odd));
    FrDestroy(odd);
    const GmSkTomeRecord record = {77, kProfession, 0};
    HFrame tome = Window(GmSkTomeProc, &record, {360, 420});
    // Each array is the professions payload: an agent, then two professions. kOwn still holding
    // kProfession keeps the tome, another agent's change is ignored, and kOwn holding neither
    // closes it.
    const uint32_t keeps[3] = {kOwn, 5, kProfession}, other[3] = {kOwn + 1, 4, 5}, drops[3] = {kOwn, 4, 5};
    FrBroadcast(kChCliEventProfessions.code, uintptr_t(keeps), 0);
    EXPECT_TRUE(FrIsValid(tome)) << "still the secondary";
    FrBroadcast(kChCliEventProfessions.code, uintptr_t(other), 0);
    EXPECT_TRUE(FrIsValid(tome)) << "another agent";
    FrBroadcast(kChCliEventProfessions.code, uintptr_t(drops), 0);
    EXPECT_FALSE(FrIsValid(tome));
}

// ---- Placing ------------------------------------------------------------------

TEST_F(GmSkDialogs, PickingASlotMovesThePreviewAboveIt) {
    const GmSkPlaceRecord record = {kNew, 0, 1};
    HFrame dialog = Window(GmSkPlaceProc, &record, {360, 340});
    HFrame preview = FrGetChild(dialog, kGmSkPlaceChildPreview);
    HFrame equip = FrGetChild(dialog, kGmSkPlaceChildEquip);
    EXPECT_FALSE(FrIsShown(preview));
    EXPECT_FALSE(FrIsEnabled(equip));
    // True when the preview's top-left is at the icon's x and 2 units past the icon's bottom edge
    // (at.y + size.y + 2), within 0.01 because positions are floats.
    auto above = [&](int32_t slot) {
        HFrame icon = FrGetChild(dialog, kGmSkPlaceChildFirstSlot + slot);
        Vec2 at = {}, size = {}, shown = {};
        FrGetPlacementInfo(icon, &at, &size, nullptr, nullptr);
        FrGetPlacementInfo(preview, &shown, nullptr, nullptr, nullptr);
        return std::abs(shown.x - at.x) < 0.01f && std::abs(shown.y - (at.y + size.y + 2)) < 0.01f;
    };
    Press(FrGetChild(dialog, kGmSkPlaceChildFirstSlot + 2));
    // Positions are read only after a layout pass.
    FrLayoutAll();
    EXPECT_TRUE(FrIsShown(preview));
    EXPECT_TRUE(above(2));
    EXPECT_TRUE(FrIsEnabled(equip));
    Press(FrGetChild(dialog, kGmSkPlaceChildFirstSlot + 2));
    FrLayoutAll();
    EXPECT_TRUE(above(2)) << "the same slot again changes nothing";
    Press(FrGetChild(dialog, kGmSkPlaceChildFirstSlot + 5));
    FrLayoutAll();
    EXPECT_TRUE(above(5));
    FrNotify(equip, kCtlBtnNotifyClicked);
    // The slot sent is 5, the last one pressed, not the first.
    EXPECT_EQ(std::vector<uint32_t>{5}, s_sent.places) << "equip sends the slot alone";
    EXPECT_FALSE(FrIsValid(dialog));
}

TEST_F(GmSkDialogs, ClosingThePlacingDialogOtherwiseDeclines) {
    for (bool cancel : {true, false}) {
        SCOPED_TRACE(cancel ? "cancel" : "close");
        s_sent = {};
        // With the third field set the dialog has the later text and is left by cancel; with it
        // clear there is no later text and the window is closed directly.
        const GmSkPlaceRecord record = {kNew, 0, cancel ? 1u : 0u};
        HFrame dialog = Window(GmSkPlaceProc, &record, {360, 340});
        EXPECT_EQ(cancel, FrGetChild(dialog, kGmSkPlaceChildLater) != 0) << "the later text only when owned";
        if (cancel)
            FrNotify(FrGetChild(dialog, kGmSkPlaceChildCancel), kCtlBtnNotifyClicked);
        else
            FrClose(dialog);
        // Both ways out make one place request carrying 0xFFFFFFFF in place of a slot.
        EXPECT_EQ(std::vector<uint32_t>{0xFFFFFFFFu}, s_sent.places);
        EXPECT_FALSE(FrIsValid(dialog));
    }
}

// ---- Capture ------------------------------------------------------------------

TEST_F(GmSkDialogs, TheCaptureTextSaysWhetherAnythingIsNew) {
    static const struct {
        std::vector<uint32_t> skills;
        uint32_t text;
    } kCases[] = {{{kOwned, kNew}, 865}, {{kOwned}, 866}, {{}, 867}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        // The record points into the static case vector, which outlives the dialog.
        const GmSkCaptureRecord record = {0, nullptr, uint32_t(c.skills.size()), c.skills.data()};
        HFrame dialog = Window(GmSkCaptureProc, &record, {360, 420});
        EXPECT_EQ(WordsOf(TextEncodeString(c.text)), MlWords(FrGetChild(dialog, kGmSkCaptureChildState)));
        FrDestroy(dialog);
    }
}

TEST_F(GmSkDialogs, CaptureTakesANewSkillOfAnOwnedChapter) {
    const uint32_t skills[3] = {kOwned, kLateChapter, kNew};
    const GmSkCaptureRecord record = {0, nullptr, 3, skills};
    HFrame dialog = Window(GmSkCaptureProc, &record, {360, 420});
    HFrame list = FrGetChild(dialog, kGmSkCaptureChildList);
    HFrame capture = FrGetChild(dialog, kGmSkCaptureChildCapture);
    FrSend(list, kGmSkListSelect, kOwned);
    EXPECT_FALSE(FrIsEnabled(capture)) << "owned";
    FrSend(list, kGmSkListSelect, kLateChapter);
    EXPECT_FALSE(FrIsEnabled(capture)) << "a chapter the account lacks";
    // The chapter refusal carries a tip, and the tip is gone once a capturable skill is selected.
    EXPECT_TRUE(FrHasTip(capture));
    FrSend(list, kGmSkListSelect, kNew);
    EXPECT_TRUE(FrIsEnabled(capture));
    EXPECT_FALSE(FrHasTip(capture));
    // Learned meanwhile: shown owned, no longer capturable.
    ASSERT_TRUE(SkillInventoryAddCopies(kNew, 1));
    // Selecting the row again makes the dialog show kNew as owned with flags 3, now that a copy is
    // held.
    FrSend(list, kGmSkListSelect, kNew);
    EXPECT_EQ(3u, Selection(list).flags);
    EXPECT_FALSE(FrIsEnabled(capture));
    FrSend(list, kGmSkListSelect, kOwned);
    FrNotify(FrGetChild(dialog, kGmSkCaptureChildDecline), kCtlBtnNotifyClicked);
    EXPECT_EQ(1u, s_sent.declines);
    EXPECT_FALSE(FrIsValid(dialog));
    // A new offer: capture sends the skill; 0x10000053 ends another.
    dialog = Window(GmSkCaptureProc, &record, {360, 420});
    list = FrGetChild(dialog, kGmSkCaptureChildList);
    // kNew is removed again so that it is capturable in the new dialog.
    ASSERT_TRUE(SkillInventoryRemove(kNew));
    FrSend(list, kGmSkListSelect, kNew);
    FrNotify(FrGetChild(dialog, kGmSkCaptureChildCapture), kCtlBtnNotifyClicked);
    EXPECT_EQ(std::vector<uint32_t>{kNew}, s_sent.captures);
    EXPECT_FALSE(FrIsValid(dialog));
    dialog = Window(GmSkCaptureProc, &record, {360, 420});
    FrBroadcast(kChCliEventCaptureEnded);
    EXPECT_FALSE(FrIsValid(dialog));
    EXPECT_EQ(1u, s_sent.declines) << "ended by the server, not declined";
}

}  // namespace
