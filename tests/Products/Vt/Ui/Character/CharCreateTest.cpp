/*
 * Drives the character creation wizard through the CrRootTest fixture. The tests cover page moves
 * with Next, Back, Cancel and the step bar, and when Create is enabled. They cover the creation
 * request and its name-length limit, the server's refusal and its result, the play that follows,
 * and the item and profession events that fill the wizard's context. Requests leaving the wizard
 * are read back by letter with SentOf, and notifications to the parent by code with ParentNotes.
 * The order of characters is checked directly through CharCreateInsertOrder.
 */
#include "CharCreate.h"
#include "CrContext.h"
#include "CrPages.h"
#include "CrRootTestSupport.h"
#include "CtlEdit.h"
#include "FrBroadcast.h"
#include "FrKey.h"
#include "FrLocal.h"
#include "FrTime.h"
#include "LogLines.h"
#include "ItemMsgRecord.h"
#include "MissionMsgLocal.h"
#include "MsCli.h"
#include "Prop.h"
#include "UiCardSelect.h"
#include "UiLocal.h"
#include "UiLooksAllTexts.h"
#include "UiName.h"
#include "UiRootLocal.h"
#include <cwchar>
#include <string>

namespace {

using namespace CrTest;
using namespace UiTest;

using CharCreateTest = CrRootTest;

// Every TEST_P below runs once for each of the two start values.
INSTANTIATE_TEST_SUITE_P(Starts, CharCreateTest, testing::Values(kStartBelowHalf, kStartBelowWrap));

TEST(CharCreate, TheScreenManagerCreatesTheWizardAsItsChild3) {
    EXPECT_EQ(FrProc(CharCreateProc), UiShellRealServices().procs.charCreate);
}

// Each code unit of an order string is a 1-based place for the name at the same index; the names
// here are listed in name order. The new name is put at its sorted position with place slot + 1,
// so slot 3 gives \x4. Names the order does not cover, or whose place repeats an earlier one, get
// the lowest free places in name order: Ann, Cid with \x1\x1 and Bea at slot 4 gives \x1\x5\x2.
TEST(CharCreate, TheNewCharacterTakesItsPlaceInTheOrderByName) {
    static const struct {
        const wchar_t* what;
        std::vector<std::wstring> names;
        const wchar_t* order;
        const wchar_t* name;
        uint32_t slot;
        const wchar_t* expected;
    } kCases[] = {
        {L"between", {L"Ann", L"Cid"}, L"\x2\x1", L"Bea", 3, L"\x2\x4\x1"},
        {L"first", {L"Ann", L"Cid"}, L"\x2\x1", L"Aaron", 3, L"\x4\x2\x1"},
        {L"last", {L"Ann", L"Cid"}, L"\x2\x1", L"Zed", 0, L"\x2\x1\x1"},
        // The select screen's order, by code units: capitals before small
        // letters, so "DeVito" comes before "Dean" and "Deb" after both.
        {L"code units", {L"DeVito", L"Dean"}, L"\x1\x2", L"Deb", 2, L"\x1\x2\x3"},
        {L"capital first", {L"CID", L"ann"}, L"\x1\x2", L"Dot", 4, L"\x1\x5\x2"},
        {L"alone", {}, L"", L"Bea", 2, L"\x3"},
        // Characters the stored order does not cover keep the places the
        // select screen gives them: the lowest free ones, in name order.
        {L"no stored order", {L"Ann"}, L"", L"Bea", 1, L"\x1\x2"},
        {L"no stored order, the new name between", {L"Ann", L"Cid"}, L"", L"Bea", 2, L"\x1\x3\x2"},
        {L"a stored order shorter than the list", {L"Ann", L"Cid"}, L"\x2", L"Dot", 3, L"\x2\x1\x4"},
        {L"a stored place twice", {L"Ann", L"Cid"}, L"\x1\x1", L"Bea", 4, L"\x1\x5\x2"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << std::string(c.what, c.what + wcslen(c.what)));
        wchar_t names[8][20] = {};
        // Each name is copied with at most 19 characters, so its zero-filled row stays terminated.
        for (size_t i = 0; i < c.names.size(); ++i)
            wcsncpy(names[i], c.names[i].c_str(), 19);
        wchar_t out[16] = {};
        CharCreateInsertOrder(c.order, names, uint32_t(c.names.size()), c.name, c.slot, out);
        EXPECT_EQ(std::wstring(c.expected), std::wstring(out));
    }
}

TEST_P(CharCreateTest, EachPageShowsItsChildrenAndLayout) {
    Open();
    for (uint32_t page = 0; page < kCrPageCount; ++page) {
        SCOPED_TRACE(page);
        GoTo(page);
        EXPECT_EQ(kShown[page], ShownMask());
    }
}

TEST_P(CharCreateTest, NextBackAndCancelMoveOnlyWhereThePageAllows) {
    Open();
    // The chapter page is page 0, where the wizard opens.
    ASSERT_EQ(uint32_t(kCrPageChapter), Context()->page);
    Click(kCharCreateNext);
    EXPECT_EQ(1u, Context()->page);
    Click(kCharCreatePrev);
    EXPECT_EQ(0u, Context()->page);
    // Back on page 0 does nothing, though its hidden button is told.
    Click(kCharCreatePrev);
    EXPECT_EQ(0u, Context()->page);
    for (uint32_t page = 1; page <= 5; ++page) {
        Click(kCharCreateNext);
        EXPECT_EQ(page, Context()->page);
    }
    // Next does nothing on the last page, and Cancel nothing off the first.
    Click(kCharCreateNext);
    EXPECT_EQ(5u, Context()->page);
    Click(kCharCreateCancel);
    // Cancel off the first page neither notifies the parent with code 7 nor changes the count that
    // Query reports.
    EXPECT_TRUE(ParentNotes(7).empty());
    EXPECT_EQ(0u, Query(kUiEvtCharCreateOpen.code));
    GoTo(kCrPageChapter);
    Click(kCharCreateCancel);
    ASSERT_EQ(1u, ParentNotes(7).size());
    EXPECT_EQ(1u, Query(kUiEvtCharCreateOpen.code));
    // Cancel on page 0 notifies the parent once, raises the count to 1, and sends an 'S' request.
    EXPECT_FALSE(SentOf('S').empty());
}

TEST_P(CharCreateTest, TheStepBarJumpsToAPageAndFramesTheCamera) {
    Open();
    // Chapter page before the appearance pages: no framing.
    ASSERT_FALSE(s_framings.empty());
    EXPECT_EQ(0u, s_framings.back());
    static const struct {
        uint32_t page, framing;
    } kCases[] = {{1, 0}, {3, 2}, {4, 1}, {5, 3}, {0, 3}, {2, 3}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.page);
        // The step bar's child for a page passes that page as the notification's last argument.
        FrNotifyParent(FrGetChild(Child(kCharCreateState), int32_t(c.page)), kCrStepNotifyPick.code, 0, c.page);
        EXPECT_EQ(c.page, Context()->page);
        EXPECT_EQ(c.framing, s_framings.back());
        EXPECT_EQ(kShown[c.page], ShownMask());
    }
}

TEST_P(CharCreateTest, CreateTurnsOnOnceANameIsTypedAndNothingIsPending) {
    Open();
    GoTo(kCrPageName);
    EXPECT_FALSE(FrIsEnabled(Child(kCharCreateCreate)));
    TypeName(L"B");
    EXPECT_EQ(1u, Context()->nameTyped);
    EXPECT_TRUE(FrIsEnabled(Child(kCharCreateCreate)));
    // A colour request outstanding turns it off until the dyed item comes.
    CrContextSetColour(Context(), 1, 3);
    EXPECT_FALSE(FrIsEnabled(Child(kCharCreateCreate)));
    const uint32_t dyed = kItemBase + 2;
    FrBroadcast(kItCliEventDeleteOther, &dyed);
    EXPECT_TRUE(FrIsEnabled(Child(kCharCreateCreate)));
    EXPECT_EQ(kItemBase + 2, Context()->slotItems[1]);
}

TEST_P(CharCreateTest, CreateSendsTheNameAndLookAndOrdersTheNewCharacter) {
    Open();
    // The second value marks "Old", which the order leaves out. Ann and Cid are given out of name
    // order, yet the result matches the "between" case, so the wizard sorts the names itself.
    s_characters = {{L"Cid", 0}, {L"Old", 1}, {L"Ann", 0}};
    s_strings[1] = L"\x2\x1";
    s_chosenSlot = 3;
    ReadyToCreate(L"Bea");
    const uint32_t look = CrContextGetAppearance(Context());
    Click(kCharCreateCreate);
    const std::vector<Sent> c = SentOf('C');
    ASSERT_EQ(1u, c.size());
    EXPECT_EQ(L"Bea", c[0].text);
    EXPECT_EQ(look, c[0].a);
    EXPECT_EQ(0u, c[0].b);
    EXPECT_EQ(std::wstring(L"\x2\x4\x1"), s_strings[1]);
    // Once the request has been sent, both the name edit and Create stay disabled until an answer
    // arrives.
    EXPECT_FALSE(FrIsEnabled(Child(kCharCreateCreate)));
    EXPECT_FALSE(FrIsEnabled(Child(kCharCreateName)));
}

// A name past the 19 characters a character's name holds is refused in
// the wizard with the text of a name that cannot be used, nothing sent;
// one of 19 goes out whole.
TEST_P(CharCreateTest, ANamePastNineteenCharactersIsRefusedNotCut) {
    Open();
    // Ten letters, a space and nine letters make 20 characters.
    ReadyToCreate(L"Abcdefghij Klmnopqrs");
    Click(kCharCreateCreate);
    EXPECT_TRUE(SentOf('C').empty());
    ASSERT_TRUE(Child(kCharCreateNameError));
    EXPECT_FALSE(FrIsEnabled(Child(kCharCreateCreate)));
    // Its answer gives the wizard back.
    FrNotifyParent(Child(kCharCreateNameError), kUiErrNotifyOk.code, 0, 0);
    EXPECT_TRUE(FrIsEnabled(Child(kCharCreateName)));
    EXPECT_TRUE(FrIsEnabled(Child(kCharCreateCreate)));
}

TEST_P(CharCreateTest, ANameOfNineteenCharactersGoesOutWhole) {
    Open();
    // Nine letters, a space and nine letters make 19 characters.
    ReadyToCreate(L"Abcdefghi Klmnopqrs");
    Click(kCharCreateCreate);
    const std::vector<Sent> c = SentOf('C');
    ASSERT_EQ(1u, c.size());
    EXPECT_EQ(L"Abcdefghi Klmnopqrs", c[0].text);
    EXPECT_FALSE(Child(kCharCreateNameError));
}

TEST_P(CharCreateTest, ARefusedCreationCanBeSentAgainFromTheErrorDialog) {
    Open();
    ReadyToCreate(L"Bea");
    Click(kCharCreateCreate);
    ASSERT_EQ(1u, SentOf('C').size());
    // Refusal code 17 re-enables the name edit and opens the name error dialog.
    FrBroadcast(kMsCliEventCreateRefused.code, 17, 0);
    EXPECT_TRUE(FrIsEnabled(Child(kCharCreateName)));
    ASSERT_TRUE(Child(kCharCreateNameError));
    // The dialog's second answer sends the same creation again.
    FrNotifyParent(Child(kCharCreateNameError), kUiErrNotifyCancel.code, 0, 0);
    const std::vector<Sent> c = SentOf('C');
    ASSERT_EQ(2u, c.size());
    EXPECT_EQ(L"Bea", c[1].text);
    // The resent request carries the same appearance as the first one.
    EXPECT_EQ(c[0].a, c[1].a);
    // Its first answer gives the wizard back.
    FrBroadcast(kMsCliEventCreateRefused.code, 17, 0);
    FrNotifyParent(Child(kCharCreateNameError), kUiErrNotifyOk.code, 0, 0);
    EXPECT_TRUE(FrIsEnabled(Child(kCharCreateName)));
    EXPECT_TRUE(FrIsEnabled(Child(kCharCreateCreate)));
}

TEST_P(CharCreateTest, ACreatedCharacterIsPlayedAndHandedToTheParent) {
    Open();
    ReadyToCreate(L"Bea");
    Click(kCharCreateCreate);
    const uint8_t data[10] = {6, 0, 1, 2, 3, 4, 5, 6, 7, 8};
    // The event holds four created words, the name, the created word 99, and ten bytes of summary
    // data.
    const MsCliBlockEvent created = {{11, 12, 13, 14}, L"Bea", 99, sizeof data, data};
    FrBroadcast(kMsCliEventBlock.code, uintptr_t(&created), 0);
    EXPECT_EQ(L"Bea", s_strings[2]);
    ASSERT_EQ(1u, SentOf('L').size());
    EXPECT_EQ(L"Bea", SentOf('L')[0].text);
    EXPECT_TRUE(Child(kCharCreateNetWait));
    EXPECT_EQ(1u, Context()->finished);
    // The 'L' request is sent, a wait frame is shown, and the wizard is marked finished.
    EXPECT_EQ(1u, Query(kUiEvtDisconnectTaken.code));
    // No request leaves any more.
    CrContextSetColour(Context(), 2, 1);
    // After finishing, a frame update sends no colour request, even with one queued.
    FrSendToFrame(FrGetRecord(root), kFrCodeDrawStart, 0, 0);
    EXPECT_TRUE(SentOf('D').empty());

    uint32_t result = 0;
    // Result 0 from the account play removes the wait frame and hands the parent note 8. Its
    // record copies the created words, the name, the created word and the data.
    const FrPostedRecord posted = {kCharCreateAccountPlay, 0, 4, &result};
    FrSendToFrame(FrGetRecord(root), kFrCodePosted, uintptr_t(&posted), 0);
    EXPECT_EQ(0u, Query(kUiEvtDisconnectTaken.code));
    EXPECT_FALSE(Child(kCharCreateNetWait));
    const std::vector<Note> played = ParentNotes(8);
    ASSERT_EQ(1u, played.size());
    const auto* record = reinterpret_cast<const CharCreatePlayRecord*>(played[0].wparam);
    ASSERT_TRUE(record);
    EXPECT_EQ(13u, record->createdWords[2]);
    EXPECT_EQ(std::wstring(L"Bea"), std::wstring(record->name));
    EXPECT_EQ(99u, record->createdWord);
    EXPECT_EQ(10u, record->dataLength);
    EXPECT_EQ(8u, record->data[9]);
}

// The created character's name comes from the server (0x18D) through the
// map client's own receive routine: one a plain text argument can carry is
// the name kept and played; one with a character below U+000A is refused
// with a line and creation goes on under the name typed.
TEST_P(CharCreateTest, TheServersCreatedNameIsPlayedOnlyWhenATextArgumentCanCarryIt) {
    static const struct {
        const char* what;
        std::u16string name;
        const wchar_t* played;
        int lines;
    } kCases[] = {
        {"the server's spelling", u"Bee", L"Bee", 0},
        {"U+0001 inside", {u'B', 1, u'e'}, L"Bea", 1},
        {"U+0009 first", {9, u'B', u'e', u'a'}, L"Bea", 1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        Open();
        ReadyToCreate(L"Bea");
        Click(kCharCreateCreate);
        LogLines log;
        const auto* name = reinterpret_cast<const uint16_t*>(c.name.c_str());
        // The record carries 11 in field 0, the name as text in field 2, and 99 in field 3.
        MsCliOnMsg18D(ItemMsgRecord(MissionMsg::k18D, {11}).Text(2, name).Set(3, 99).Data(), nullptr);
        EXPECT_EQ(c.lines,
                  log.Count(L"MsCliOnMsg18D(): the created character's name holds a character below U+000A", 2));
        EXPECT_EQ(c.played, s_strings[2]);
        ASSERT_EQ(1u, SentOf('L').size());
        EXPECT_EQ(c.played, SentOf('L')[0].text);
        EXPECT_EQ(1u, Context()->finished);
        // Each case opens a fresh wizard, so the root and the recorded notes are cleared before
        // the next case.
        FrDestroy(root);
        root = 0;
        notes.clear();
    }
}

TEST_P(CharCreateTest, AFailedPlayShowsTheErrorThenReturnsToCharacterSelect) {
    static const struct {
        uint32_t result;
        bool error;
    } kCases[] = {{1, false}, {7, true}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.result);
        Open();
        ReadyToCreate(L"Bea");
        Click(kCharCreateCreate);
        const MsCliBlockEvent created = {{1, 2, 3, 4}, L"Bea", 5, 0, nullptr};
        FrBroadcast(kMsCliEventBlock.code, uintptr_t(&created), 0);
        const FrPostedRecord posted = {kCharCreateAccountPlay, 0, 4, &c.result};
        FrSendToFrame(FrGetRecord(root), kFrCodePosted, uintptr_t(&posted), 0);
        EXPECT_TRUE(ParentNotes(8).empty());
        if (c.error) {
            EXPECT_TRUE(ParentNotes(6).empty());
            ASSERT_TRUE(Child(kCharCreatePlayError));
            FrNotifyParent(Child(kCharCreatePlayError), kUiErrNotifyOk.code, 0, 0);
        }
        EXPECT_EQ(1u, ParentNotes(6).size());
        FrDestroy(root);
        root = 0;
        notes.clear();
    }
}

TEST_P(CharCreateTest, SummaryDataBeyond64BytesFailsTheCreationWithALogLine) {
    Open();
    ReadyToCreate(L"Bea");
    Click(kCharCreateCreate);
    // 65 bytes is one past the 64 that summary data may hold.
    uint8_t data[65] = {};
    const MsCliBlockEvent created = {{1, 2, 3, 4}, L"Bea", 5, sizeof data, data};
    LogLines log;
    FrBroadcast(kMsCliEventBlock.code, uintptr_t(&created), 0);
    EXPECT_EQ(1, log.Count(L"CharCreateOnCreated(): summary data longer than 64 bytes", 2));
    EXPECT_TRUE(SentOf('L').empty());
    EXPECT_EQ(0u, Context()->finished);
    EXPECT_EQ(0u, Query(kUiEvtDisconnectTaken.code));
    EXPECT_TRUE(Child(kCharCreateNameError));
    EXPECT_TRUE(FrIsEnabled(Child(kCharCreateName)));
    // The creation fails without being finished: no 'L' request, the name error dialog shown, and
    // the name edit and Create enabled again.
    EXPECT_TRUE(FrIsEnabled(Child(kCharCreateCreate)));
}

TEST_P(CharCreateTest, TheServersProfessionReachesTheContextOnlyForThePlayer) {
    Open();
    Click(kCharCreateNext);  // the profession page
    CrContextQueueProfession(Context(), 4);
    ASSERT_EQ(1u, Context()->waiting);
    // The record is {player, profession, 0}. An event for another player leaves the profession at
    // 1 and the request still waiting.
    const uint32_t other[3] = {s_player + 1, 6, 0};
    FrBroadcast(kChCliEventProfessions.code, uintptr_t(other), 0);
    EXPECT_EQ(1u, Context()->profession);
    EXPECT_EQ(1u, Context()->waiting);
    const uint32_t mine[3] = {s_player, 4, 0};
    FrBroadcast(kChCliEventProfessions.code, uintptr_t(mine), 0);
    EXPECT_EQ(4u, Context()->profession);
    EXPECT_EQ(0u, Context()->waiting);
    LogLines log;
    // An event with no record is logged and otherwise ignored.
    FrBroadcast(kChCliEventProfessions.code, 0, 0);
    EXPECT_EQ(1, log.Count(L"CharCreateProc(): profession event without its record", 2));
}

// The item client's own messages: 0x161 {a, 0} adds a, {0, b} deletes the
// item b the client holds, {a, a} and 0x15F {a, a} replace a. Each reaches
// the creation's slots with the item's id.
TEST_P(CharCreateTest, TheItemClientsEventsFillAndEmptyTheSlots) {
    Open();
    // The item client's own state, for the item it deletes.
    ItCliContext* items = PropGet(kPropSlotItem) ? nullptr : ItCliContextCreate();
    if (items)
        PropSet(kPropSlotItem, items);
    // Message 0x162 gives the client item kItemBase + 4, so the later {0, b} deletion has an item
    // it holds.
    ItCliOnMsg162(ItemMsgRecord(ItemMsgFormat::kRecv162, {kItemBase + 4, 100, 1, 0, 0, 0, 0, 0, 0}).Data(), nullptr);
    ItCliOnMsg161(ItemMsgRecord(ItemMsgFormat::kRecv161, {kItemBase + 4, 0}).Data(), nullptr);
    EXPECT_EQ(kItemBase + 4, Context()->slotItems[0]);
    ItCliOnMsg161(ItemMsgRecord(ItemMsgFormat::kRecv161, {0, kItemBase + 4}).Data(), nullptr);
    EXPECT_EQ(0u, Context()->slotItems[0]);
    ItCliOnMsg161(ItemMsgRecord(ItemMsgFormat::kRecv161, {kItemBase + 3, kItemBase + 3}).Data(), nullptr);
    EXPECT_EQ(kItemBase + 3, Context()->slotItems[2]);
    // Emptying slot 2 first lets the 0x15F replace be seen filling it again.
    CrContextOnItemRemoved(Context(), kItemBase + 3);
    ASSERT_EQ(0u, Context()->slotItems[2]);
    ItCliOnMsg15F(ItemMsgRecord(ItemMsgFormat::kRecv15F, {kItemBase + 3, kItemBase + 3}).Data(), nullptr);
    EXPECT_EQ(kItemBase + 3, Context()->slotItems[2]);
    if (items) {
        PropSet(kPropSlotItem, nullptr);
        ItCliContextDestroy(items);
    }
}

TEST_P(CharCreateTest, AFrameUpdateSendsWhatWaited) {
    Open();
    Click(kCharCreateNext);
    CrContextQueueProfession(Context(), 2);
    CrContextOnProfession(Context(), 2);
    CrContextQueueProfession(Context(), 3);
    // The second profession request waits while the first is counted as sent, so only one 'P' has
    // left so far.
    ASSERT_EQ(1u, SentOf('P').size());
    Advance(50);
    // After 50 time units, a frame update sends the waiting request with profession 3.
    FrSendToFrame(FrGetRecord(root), kFrCodeDrawStart, 0, 0);
    ASSERT_EQ(2u, SentOf('P').size());
    EXPECT_EQ(3u, SentOf('P')[1].b);
}

TEST_P(CharCreateTest, APvpCreationStartsInPvpMode) {
    // An argument of 1 opens the wizard in PvP mode, still on the chapter page.
    Open(1);
    EXPECT_EQ(uint32_t(kCrModePvp), Context()->mode & kCrModePvp);
    EXPECT_EQ(uint32_t(kCrPageChapter), Context()->page);
}

}  // namespace
