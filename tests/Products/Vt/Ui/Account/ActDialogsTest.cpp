/*
 * Tests the dialogs opened after a login: the game account choice, the agreement and the
 * validation dialog with its change-address form. Each dialog is created under a holder frame
 * whose proc, Holder, records every child notification with code 6 or above into s_heard. SetUp
 * clears s_heard and makes a fresh holder. Open creates, sizes and lays out a dialog and ticks the
 * text cache, so tests can inspect its children and texts at once. Each test drives controls by
 * sending them notifications or messages, then compares the recorded codes, the names carried with
 * them and the fixture's recorded actions.
 */
#include "ActDlgChooseAcct.h"
#include "ActDlgEula.h"
#include "ActDlgValidation.h"
#include "ActTestSupport.h"
#include "ArchiveStreamIo.h"
#include "CtlButton.h"
#include "CtlEdit.h"
#include "CtlFrameList.h"
#include "CtlText.h"
#include "CtlTextMl.h"
#include "CtlView.h"
#include "File.h"
#include "FrCodes.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "ScratchArchive.h"

// The dialogs the login screen opens after a login: the game account
// choice, the agreement, and the validation dialog with its change-address
// form, each under a holder that writes down what it is told.
namespace {

using namespace ActTest;

// One notification the holder heard. The text is filled only for the account choice's chosen
// notification and the form's done notification when their wparam is non-zero; otherwise it stays
// empty.
struct Heard {
    uint32_t code;
    uintptr_t wparam;
    std::wstring text;  // the chosen name of the account choice
};
// Shared by every fixture in the file. It is cleared in SetUp, and again inside loops that open
// several dialogs, so each case compares only its own notifications.
std::vector<Heard> s_heard;
// Records child notifications and reads the carried name only when both the child id and the code
// match: 15 with the chosen code (the account choice opened by Choose), or 13 with the done code
// (the form opened by Form).
uintptr_t Holder(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kFrCodeChildNotify.code) {
        const FrNotifyRecord* n = FrWParam(kFrCodeChildNotify, w);
        // Codes below 6 are not recorded, so tests that expect an empty Codes() see nothing from
        // such notifications.
        if (n->code >= 6) {
            std::wstring text;
            // The wparam check keeps a notification without a payload from being read as a name;
            // it is still recorded, with empty text.
            if (n->childId == 15 && n->code == kActChooseAcctNotifyChosen.code && n->wparam)
                text = FrWParam(kActChooseAcctNotifyChosen, n);
            if (n->childId == 13 && n->code == kActChangeEmailNotifyDone.code && n->wparam)
                text = FrWParam(kActChangeEmailNotifyDone, n)->name;
            s_heard.push_back({n->code, n->wparam, text});
        }
    }
    // Codes from kFrFirstControlCode up are answered with 0; everything else gets the default
    // frame handling.
    return m->code >= kFrFirstControlCode ? 0 : FrDefProc(m, w, l);
}

// Whether a markup text under f (the error dialogs' bodies) shows text.
bool Shows(HFrame f, const std::wstring& text) {
    if (!f)
        return false;
    if (FrHasHandler(f, CtlTextMlProc)) {
        Array<wchar_t> shown;
        FrSend(f, kCtlTextMlGetText, {}, &shown);
        // An empty array counts as showing nothing, so Data() is compared only when there are
        // characters.
        const bool same = shown.Count() && text == shown.Data();
        // The array filled by the send is freed before the result is used, on both the match and
        // the miss path.
        shown.Free();
        if (same)
            return true;
    }
    for (HFrame c = FrGetChildByOrder(f, kFrFirstChild, 0); c; c = FrGetChildByOrder(f, kFrNextChild, c))
        if (Shows(c, text))
            return true;
    return false;
}

// Base fixture for the three dialog groups: it supplies the string table, the recording holder,
// and helpers to open dialogs, read codes, click buttons and list children.
class ActDialogs : public ActLoginFixture {
protected:
    ActDialogs() {
        // String ids the dialogs look up. 1276's %str1% is filled with the refused text: in
        // AddressesTheFormRefusesItself, "no at sign" shows as "Bad no#at#sign".
        texts = {{316, L"The addresses differ"}, {317, L"That is your address already"}, {1276, L"Bad %str1%"}};
    }
    HFrame holder = 0;

    void SetUp() override {
        ActLoginFixture::SetUp();
        s_heard.clear();
        // Every dialog made by Open is a child of this holder, so its notifications reach Holder.
        holder = FrCreate(parent, 0x80, 0, Holder, 0, nullptr);
    }
    // The id becomes the dialog's child id, which Holder matches on (15 choice, 13 form), and
    // value is the create value: a territory for the agreement, a record pointer for validation.
    // The layout pass and the text cache tick let lines and texts exist before the first
    // assertion.
    HFrame Open(FrProc proc, int32_t id, uintptr_t value, Vec2 size = {420, 340}) {
        HFrame f = FrCreate(holder, 0, id, proc, value, nullptr);
        FrSetRect(f, {100, 100}, size);
        FrLayoutAll();
        TextCacheTick(32);
        return f;
    }
    std::vector<uint32_t> Codes() const {
        std::vector<uint32_t> out;
        for (const Heard& h : s_heard)
            out.push_back(h.code);
        return out;
    }
    // Sends the button's clicked notification directly, the same path a press would end in, with
    // no mouse input.
    static void Click(HFrame dialog, int32_t id) {
        FrNotify(FrGetChild(dialog, id), kCtlBtnNotifyClicked);
    }
    // Children already being destroyed are left out, so a list emptied during this step counts as
    // empty.
    static std::vector<HFrame> Items(HFrame list) {
        std::vector<HFrame> out;
        for (HFrame c = FrGetChildByOrder(list, kFrFirstChild, 0); c; c = FrGetChildByOrder(list, kFrNextChild, c))
            if (!FrIsDestroying(c))
                out.push_back(c);
        return out;
    }
};

// ---- The game account choice ----

class ActChooseAccount : public ActDialogs {
protected:
    // Id 15 is the one Holder reads the chosen name for.
    HFrame Choose() { return Open(ActDlgChooseAcctProc, 15, 0); }
    // The item frames are children of the view's content, not of the list child itself.
    static HFrame List(HFrame dialog) { return CtlViewGetContent(FrGetChild(dialog, kActChooseAcctChildList)); }
    static std::vector<std::wstring> Names(HFrame dialog) {
        std::vector<std::wstring> out;
        for (HFrame item : Items(List(dialog))) {
            // Zeroed, so an item that writes no name gives an empty string.
            wchar_t name[64] = {};
            FrSend(item, kActChooseAcctItemGetName, {}, name);
            out.push_back(name);
        }
        return out;
    }
    static std::wstring Selected(HFrame dialog) {
        int32_t id = 0;
        // A recognisable string when nothing is selected, so any comparison with a real name fails
        // visibly.
        if (!CtlFrameListGetSelection(List(dialog), &id))
            return L"(none)";
        wchar_t name[64] = {};
        FrSend(CtlFrameListGetItem(List(dialog), id), kActChooseAcctItemGetName, {}, name);
        return name;
    }
    static bool OkEnabled(HFrame dialog) { return FrIsEnabled(FrGetChild(dialog, kActChooseAcctChildOk)); }
};

// Sorting is by code unit: 'A' comes before 'a', so {"beta", "Alpha", "alpha"} lists as Alpha,
// alpha, beta, and the first of them is selected.
TEST_F(ActChooseAccount, ListedInCodeUnitOrderWithTheFirstSelected) {
    s_gameAccounts = {L"beta", L"Alpha", L"alpha"};
    HFrame dialog = Choose();
    EXPECT_EQ((std::vector<std::wstring>{L"Alpha", L"alpha", L"beta"}), Names(dialog));
    EXPECT_EQ(L"Alpha", Selected(dialog));
    EXPECT_TRUE(OkEnabled(dialog));
    // Item ids are the places in the portal's list.
    int32_t id = -1;
    CtlFrameListGetSelection(List(dialog), &id);
    // "Alpha" was at index 1 in s_gameAccounts, so its item id is 1; ids are not positions in the
    // sorted view.
    EXPECT_EQ(1, id);
    // The names' colours follow the selection.
    FrSendMessage(List(dialog), kCtlFrameListSelect.code, 2, 0);
    EXPECT_EQ(L"alpha", Selected(dialog));
    // OK reports the selected name once: the dialog cannot submit again.
    Click(dialog, kActChooseAcctChildOk);
    ASSERT_EQ(1u, s_heard.size());
    // 6 is the choice's chosen notification, carrying the selected name.
    EXPECT_EQ(6u, s_heard[0].code);
    EXPECT_EQ(L"alpha", s_heard[0].text);
    // OK is disabled after submitting, so the second click below adds no notification.
    EXPECT_FALSE(OkEnabled(dialog));
    Click(dialog, kActChooseAcctChildOk);
    EXPECT_EQ(1u, s_heard.size());
}

// No accounts are set here, so the list is expected to be empty, OK stays disabled, and Cancel
// reports 7.
TEST_F(ActChooseAccount, AnEmptyListLeavesOnlyCancel) {
    HFrame dialog = Choose();
    EXPECT_TRUE(Names(dialog).empty());
    EXPECT_FALSE(OkEnabled(dialog));
    Click(dialog, kActChooseAcctChildCancel);
    EXPECT_EQ(std::vector<uint32_t>{7}, Codes());
}

TEST_F(ActChooseAccount, TheAccountInUseCannotBeChosenAgain) {
    s_gameAccounts = {L"Game1", L"Game2", L"Game3", L"Game4"};
    // Game2 is item id 1. Selecting it disables OK; selecting id 3 enables it again.
    s_gameAccountInUse = L"Game2";
    HFrame dialog = Choose();
    EXPECT_EQ(L"Game1", Selected(dialog));
    EXPECT_TRUE(OkEnabled(dialog));
    FrSendMessage(List(dialog), kCtlFrameListSelect.code, 1, 0);
    EXPECT_FALSE(OkEnabled(dialog));
    FrSendMessage(List(dialog), kCtlFrameListSelect.code, 3, 0);
    EXPECT_TRUE(OkEnabled(dialog));
}

// A double-click on an item submits it as 6 with its name, without OK being pressed.
TEST_F(ActChooseAccount, ADoubleClickSubmitsTheItem) {
    s_gameAccounts = {L"Game1", L"Game2"};
    HFrame dialog = Choose();
    HFrame second = CtlFrameListGetItem(List(dialog), 1);
    FrMouseMsg press = {};
    press.button = 0;
    press.doubleClick = 1;
    // The mouse-down goes straight to the item's frame record with doubleClick set.
    FrSendToFrame(FrGetRecord(second), kFrCodeMouseDown.code, uintptr_t(&press), 0);
    ASSERT_EQ(std::vector<uint32_t>{6}, Codes());
    EXPECT_EQ(L"Game2", s_heard[0].text);
}

// ---- The agreement ----

constexpr uint32_t kShortFile = 0x00E90001, kLongFile = 0x00E90002, kMissingFile = 0x00E90003;

// Writes little-endian UTF-16 with a byte-order mark: each character gives its low byte, then its
// high byte. For example, L"A" (0x41) becomes FF FE 41 00. Only the low 16 bits of each character
// are written.
std::string Utf16(const std::wstring& text) {
    std::string bytes = "\xFF\xFE";
    for (wchar_t c : text) {
        bytes += char(c & 0xFF);
        bytes += char(c >> 8 & 0xFF);
    }
    return bytes;
}

// Puts two texts into a scratch archive and swaps the agreement table for two rows that point at
// them. Territory 0 has version 17 and territory 1 has version 3.
class ActEula : public ActDialogs {
protected:
    // Made before the fixture's contexts are: the default archive is set
    // outside any event context.
    ScratchArchive archive{L"ActEula"};
    // File names for the short, long and missing file ids, filled by FileIdToName in SetUp; the
    // rows point into this member.
    wchar_t names[3][4] = {};
    // While it is held, the agreement table reads the rows built in SetUp. Resetting it puts the
    // shipped rows back (see TheFileOfTheTerritoryAndLanguage).
    std::unique_ptr<ConstTableSwap<ConstEula::CEula>> swap;

    void SetUp() override {
        ActDialogs::SetUp();
        std::wstring paragraph;
        // Forty copies of the sentence, so the long text breaks into many lines in the default
        // 420-wide view.
        for (int i = 0; i < 40; ++i)
            paragraph += L"The player agrees to play fair and to read every word. ";
        ArchiveStreamPut(kShortFile, 0, Utf16(L"Short terms."));
        ArchiveStreamPut(kLongFile, 0, Utf16(paragraph));
        FileIdToName(kShortFile, names[0]);
        FileIdToName(kLongFile, names[1]);
        // The missing id gets a name, but nothing is put into the archive for it, so reading it
        // fails.
        FileIdToName(kMissingFile, names[2]);
        // Territory 0: the short text in language 1, none in language 3,
        // the long one in the others; territory 1's file is missing.
        std::vector<ConstEula::CEula> rows(2);
        rows[0] = {0, 17, {}};
        rows[1] = {1, 3, {}};
        for (uint32_t language = 0; language < ConstEula::kLanguageCount; ++language) {
            // Language 1 shows the short text, language 3 the missing file, and every other
            // language the long text.
            rows[0].files[language] = language == 1 ? names[0] : language == 3 ? names[2] : names[1];
            rows[1].files[language] = names[2];
        }
        swap = std::make_unique<ConstTableSwap<ConstEula::CEula>>(ConstEulaTable(), rows);
    }
    void TearDown() override {
        // The holder, and with it every open dialog, is destroyed before the table swap is undone,
        // so no dialog outlives the rows and names it was built from.
        FrDestroy(holder);
        swap.reset();
        ActDialogs::TearDown();
    }
    HFrame Eula(uint32_t territory, Vec2 size = {420, 340}) { return Open(ActDlgEulaProc, 10, territory, size); }
    static HFrame Lines(HFrame dialog) { return CtlViewGetContent(FrGetChild(dialog, kActEulaChildText)); }
};

TEST_F(ActEula, TheFileOfTheTerritoryAndLanguage) {
    static const struct {
        uint32_t territory, language, file, version;
    } kCases[] = {
        {2, 2, 144743, 23}, {2, 11, 144742, 23}, {2, 9, 276452, 23}, {0, 2, 151419, 17},
        {0, 12, 144741, 17}, {1, 4, 350944, 1},  {4, 0, 144741, 0},
    };
    // Checks ActDlgEulaFile against the shipped table rather than the test rows.
    swap.reset();  // the shipped rows
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.territory << " " << c.language);
        // Starts at 99 so a call that leaves the version unwritten fails the check. Territory 4 is
        // expected to give version 0.
        uint32_t version = 99;
        const wchar_t* name = ActDlgEulaFile(c.territory, c.language, &version);
        ASSERT_TRUE(name);
        EXPECT_EQ(c.file, FileNameToId(name));
        EXPECT_EQ(c.version, version);
    }
}

TEST_F(ActEula, TheTextIsBrokenForTheViewAndFollowsTheLanguage) {
    HFrame dialog = Eula(0);
    // At the default width, the long text makes more than ten line items.
    const size_t narrow = Items(Lines(dialog)).size();
    EXPECT_GT(narrow, 10u);
    EXPECT_TRUE(FrIsEnabled(FrGetChild(dialog, kActEulaChildAccept)));
    // Wider, fewer and longer lines.
    FrSetRect(dialog, {100, 100}, {840, 340});
    FrLayoutAll();
    const size_t wide = Items(Lines(dialog)).size();
    EXPECT_LT(wide, narrow);
    EXPECT_GT(wide, 1u);
    // Another language: its text, laid out at once.
    s_textLanguage = 1;
    FrSetLanguage(1, 1);
    FrLayoutAll();
    // Language 1 has the short text, which fits on one line.
    EXPECT_EQ(1u, Items(Lines(dialog)).size());
    // Language 12 is past the table and falls back to language 0's long text, so the line count
    // matches the wide layout.
    s_textLanguage = 12;  // past the table: language 0
    FrSetLanguage(12, 1);
    FrLayoutAll();
    EXPECT_EQ(wide, Items(Lines(dialog)).size());
}

TEST_F(ActEula, AMissingFileLeavesOnlyDecline) {
    // Every file of territory 1 is missing: no lines, Accept disabled, only Decline usable, and a
    // log line naming territory 1 and language 0.
    HFrame dialog = Eula(1);
    EXPECT_TRUE(Items(Lines(dialog)).empty());
    EXPECT_FALSE(FrIsEnabled(FrGetChild(dialog, kActEulaChildAccept)));
    EXPECT_TRUE(FrIsEnabled(FrGetChild(dialog, kActEulaChildDecline)));
    EXPECT_TRUE(LogSaw(L"ActDlgEulaProc(): the agreement of territory 1 in language 0 cannot be read"));
    Click(dialog, kActEulaChildDecline);
    // Declining reports 7 to the holder.
    EXPECT_EQ(std::vector<uint32_t>{7}, Codes());
}

// A language whose file is missing takes the lines of the old text away
// with it: they pointed into the text that went.
TEST_F(ActEula, ALanguageWithoutItsFileLeavesNoLines) {
    HFrame dialog = Eula(0);
    EXPECT_FALSE(Items(Lines(dialog)).empty());
    // Language 3 points at the missing file, so the long text's lines are removed and Accept is
    // disabled.
    s_textLanguage = 3;
    FrSetLanguage(3, 1);
    FrLayoutAll();
    EXPECT_TRUE(Items(Lines(dialog)).empty());
    EXPECT_FALSE(FrIsEnabled(FrGetChild(dialog, kActEulaChildAccept)));
    // Drawn without them: nothing reads the text that went.
    Draw(16);
}

TEST_F(ActEula, AcceptingTwiceSendsOneAcceptance) {
    HFrame dialog = Eula(0);
    Click(dialog, kActEulaChildAccept);
    ASSERT_EQ(std::vector<uint32_t>{6}, Codes());
    // The acceptance's wparam is the row's version, 17 for territory 0. Both buttons are then
    // disabled, so no second acceptance can be sent.
    EXPECT_EQ(17u, s_heard[0].wparam);
    EXPECT_FALSE(FrIsEnabled(FrGetChild(dialog, kActEulaChildAccept)));
    EXPECT_FALSE(FrIsEnabled(FrGetChild(dialog, kActEulaChildDecline)));
}


// ---- The validation dialog and the change-address form ----

class ActValidation : public ActDialogs {
protected:
    // Carries the account name the validation dialog is built with; Validation fills it before
    // each open.
    LoginReply reply = {};
    HFrame Validation(uint32_t status) {
        wcscpy(reply.accountName, L"player@example.com");
        // The create record gives the reply and the validation status. Its address is passed as
        // Open's create value.
        const ActValidationCreate create = {&reply, status};
        return Open(ActDlgValidationErrorProc, 14, uintptr_t(&create));
    }
    HFrame Form() {
        // The form treats this as the current address, which the first refusal case types again.
        s_sessionAccount = L"player@example.com";
        return Open(ActCtlChangeEmailProc, 13, 0);
    }
    // Each edit gets its text and then a changed notification, as typing would send.
    static void Fill(HFrame form, const wchar_t* first, const wchar_t* second, const wchar_t* password) {
        const struct {
            int32_t id;
            const wchar_t* text;
        } kFields[] = {{kActChangeEmailChildEmail1, first},
                       {kActChangeEmailChildEmail2, second},
                       {kActChangeEmailChildPassword, password}};
        for (const auto& f : kFields) {
            HFrame edit = FrGetChild(form, f.id);
            CtlEditSetText(edit, f.text);
            FrNotify(edit, kCtlEditNotifyChanged);
        }
    }
    static std::wstring Field(HFrame form, int32_t id) {
        wchar_t text[128] = {};
        CtlEditGetText(FrGetChild(form, id), text, 128);
        return text;
    }
};

// Change link gives 6, Continue link gives 8, and the Cancel button gives 7. None of them starts a
// request.
TEST_F(ActValidation, TheChoicesTellTheLoginScreen) {
    static const struct {
        int32_t child;
        uint32_t code;
        uint32_t told;
    } kCases[] = {
        {kActValidChildChange, kCtlTextMlNotifyLink.code, 6},
        {kActValidChildContinue, kCtlTextMlNotifyLink.code, 8},
        {kActValidChildCancel, kCtlBtnNotifyClicked.code, 7},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.child);
        s_heard.clear();
        HFrame dialog = Validation(3);
        // Notifies the dialog as its child would, with wparam 1, so the dialog's own handling
        // runs.
        FrNotifyParent(FrGetChild(dialog, c.child), c.code, 1, 0);
        EXPECT_EQ(std::vector<uint32_t>{c.told}, Codes());
        EXPECT_TRUE(Actions().empty());
        FrDestroy(dialog);
    }
}

// The resend link starts GcResendValidation, disables the dialog and opens a wait. Result 0
// reports 9 and keeps the dialog disabled. Result 1 is silent and makes it usable. Any other
// result, here 42, shows "Error 5 17 42" and keeps it disabled until the error is closed.
TEST_F(ActValidation, TheMailIsSentAgainThroughTheWait) {
    static const struct {
        const char* name;
        uint32_t result;
        std::vector<uint32_t> told;
        bool usable, error;
    } kCases[] = {
        {"sent", 0, {9}, false, false},
        {"cancelled", 1, {}, true, false},
        {"refused", 42, {}, false, true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        s_heard.clear();
        s_calls.clear();
        HFrame dialog = Validation(2);
        FrNotify(FrGetChild(dialog, kActValidChildResend), kCtlTextMlNotifyLink, 1, 0);
        EXPECT_EQ(std::vector<std::string>{"GcResendValidation"}, Actions());
        EXPECT_FALSE(FrIsEnabled(dialog));
        ASSERT_TRUE(FrGetChild(dialog, kActValidChildWait));
        PostWord(kGcEvtValidation, c.result);
        // The wait must be gone or being destroyed once the result has arrived.
        EXPECT_FALSE(FrGetChild(dialog, kActValidChildWait) && !FrIsDestroying(FrGetChild(dialog, kActValidChildWait)));
        EXPECT_EQ(c.told, Codes());
        EXPECT_EQ(c.usable, bool(FrIsEnabled(dialog)));
        EXPECT_EQ(c.error, Called("Error 5 17 42"));
        if (c.error) {
            // Closing the error makes the dialog usable again.
            FrNotify(FrGetChild(dialog, kActValidChildError), kUiErrNotifyOk);
            EXPECT_TRUE(FrIsEnabled(dialog));
        }
        FrDestroy(dialog);
    }
}

TEST_F(ActValidation, TheWaitsCancelCancelsTheMailRequest) {
    HFrame dialog = Validation(2);
    FrNotify(FrGetChild(dialog, kActValidChildResend), kCtlTextMlNotifyLink, 1, 0);
    s_calls.clear();
    // The wait's second button cancels request group 4 and then disables itself.
    FrNotify(FrGetChild(dialog, kActValidChildWait), kDlgMsgNotifyButton2);
    EXPECT_EQ(std::vector<std::string>{"GcCancelRequests 4"}, Actions());
    EXPECT_FALSE(FrIsEnabled(FrGetChild(dialog, kActValidChildWait)));
}

TEST_F(ActValidation, SubmitNeedsAllThreeFields) {
    HFrame form = Form();
    HFrame submit = FrGetChild(form, kActChangeEmailChildSubmit);
    EXPECT_FALSE(FrIsEnabled(submit));
    // A password of spaces only counts as empty, so Submit stays disabled.
    Fill(form, L"new@example.com", L"new@example.com", L"   ");
    EXPECT_FALSE(FrIsEnabled(submit));
    Fill(form, L"new@example.com", L"new@example.com", L"secret");
    EXPECT_TRUE(FrIsEnabled(submit));
}

// Three cases the form refuses locally: no request is made, an error child shows the matching
// string, and the typed password is kept until that error is closed.
TEST_F(ActValidation, AddressesTheFormRefusesItself) {
    static const struct {
        const char* name;
        const wchar_t *first, *second;
        const wchar_t* shown;
    } kCases[] = {
        {"the current address", L"player@example.com", L"player@example.com", L"That is your address already"},
        {"two different addresses", L"new@example.com", L"neu@example.com", L"The addresses differ"},
        {"not an address", L"no at sign", L"no at sign", L"Bad no#at#sign"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        s_calls.clear();
        HFrame form = Form();
        Fill(form, c.first, c.second, L"secret");
        // Submit is called directly. The refusal happens before any request is made.
        ActCtlChangeEmailSubmit(form);
        // Lets the error's text resolve before Shows reads it.
        TextCacheTick(32);
        EXPECT_TRUE(Actions().empty());
        HFrame error = FrGetChild(form, kActChangeEmailChildError);
        ASSERT_TRUE(error);
        EXPECT_TRUE(Shows(error, c.shown));
        // The password stays until the error is closed; then it is
        // emptied and the form is usable again.
        EXPECT_EQ(L"secret", Field(form, kActChangeEmailChildPassword));
        FrNotify(error, kUiErrNotifyOk);
        EXPECT_EQ(L"", Field(form, kActChangeEmailChildPassword));
        EXPECT_TRUE(FrIsEnabled(form));
        FrDestroy(form);
    }
}

// Submitting sends GcChangeEmail with the new address, hands the password over through
// s_changePassword, empties the field, disables the form and opens a wait. Result 0 reports 6 with
// the new address, 1 is silent and makes the form usable, and 77 shows "Error 10 16 77" and leaves
// the form disabled.
TEST_F(ActValidation, TheChangeIsSentAndItsResultHandedOn) {
    static const struct {
        const char* name;
        uint32_t result;
        std::vector<uint32_t> told;
        bool usable, error;
    } kCases[] = {
        {"changed", 0, {6}, false, false},
        {"cancelled: silent", 1, {}, true, false},
        {"refused", 77, {}, false, true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        s_heard.clear();
        s_calls.clear();
        HFrame form = Form();
        Fill(form, L"new@example.com", L"new@example.com", L"secret");
        Click(form, kActChangeEmailChildSubmit);
        EXPECT_EQ(std::vector<std::string>{"GcChangeEmail new@example.com"}, Actions());
        EXPECT_EQ(L"secret", s_changePassword);
        EXPECT_EQ(L"", Field(form, kActChangeEmailChildPassword));  // sent, not kept
        EXPECT_FALSE(FrIsEnabled(form));
        ASSERT_TRUE(FrGetChild(form, kActChangeEmailChildWait));
        ActChangeEmailResult result = {c.result, L"new@example.com", L"note"};
        Post(kGcEvtChangeAccountName, &result, sizeof result);
        EXPECT_EQ(c.told, Codes());
        if (c.result == 0) {
            EXPECT_EQ(L"new@example.com", s_heard[0].text);
        }
        EXPECT_EQ(c.usable, bool(FrIsEnabled(form)));
        EXPECT_EQ(c.error, Called("Error 10 16 77"));
        FrDestroy(form);
    }
    // Across all three cases, the password never appears in the log.
    EXPECT_EQ(0, log.Count(L"secret"));
}

TEST_F(ActValidation, TheWaitsCancelReenablesTheForm) {
    HFrame form = Form();
    Fill(form, L"new@example.com", L"new@example.com", L"secret");
    Click(form, kActChangeEmailChildSubmit);
    s_calls.clear();
    // The wait's second button cancels request group 2 and makes the form usable again.
    FrNotify(FrGetChild(form, kActChangeEmailChildWait), kDlgMsgNotifyButton2);
    EXPECT_EQ(std::vector<std::string>{"GcCancelRequests 2"}, Actions());
    EXPECT_TRUE(FrIsEnabled(form));
}

}  // namespace
