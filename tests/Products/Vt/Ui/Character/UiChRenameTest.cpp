/*
 * Tests the character rename and delete dialogs. Each dialog is created under a host frame whose
 * procedure records the outcomes the dialog notifies. Service doubles record each rename or cancel
 * request. The fixture's helpers type into edit boxes and click buttons by sending the same
 * notifications the controls would. Rename answers are built by hand as fixed 84-byte payloads, so
 * the tests can vary the result, the names and the claimed size.
 */
#include "FrCodes.h"
#include "CtlButton.h"
#include "UiChDelete.h"
#include "UiChRename.h"
#include "CtlEdit.h"
#include "CtlIme.h"
#include "EvtApi.h"
#include "FrBroadcast.h"
#include "FrTime.h"
#include "LogLines.h"
#include "UiAllStrings.h"
#include <string>
#include <vector>

// The dialogs on the control fixture, their requests going to doubles that
// write them down, the account service's answers posted as the account
// client posts them.
namespace {

using namespace UiTest;

// Each request the dialogs send through the doubles, in order; cleared in SetUp.
std::vector<std::wstring> s_requests;

// The rename double writes "rename <old> -> <new>"; the cancel double writes "cancel <kind>", e.g.
// "cancel 19" from the wait dialog test.
const CharRenameServices kDoubles = {
    [](const wchar_t* oldName, const wchar_t* newName) {
        s_requests.push_back(std::wstring(L"rename ") + oldName + L" -> " + newName);
    },
    [](uint32_t kind) { s_requests.push_back(L"cancel " + std::to_wstring(kind)); },
};

// The edit boxes' input-method traffic goes nowhere.
const CtlEditImeOps kQuietIme = {
    [](uint32_t, uint32_t) {},          [](const wchar_t*, uint32_t) {}, [](uint32_t, uint32_t, uint32_t) {},
    [](int32_t, int32_t, int32_t, int32_t) {}, [](uint32_t, uint32_t) {},    [](uint32_t) {},
};

// One notification the parent heard: its code, plus up to two names copied out of the
// notification's data.
struct Heard {
    uint32_t code;
    std::wstring a, b;
};
std::vector<Heard> s_heard;

// The parent: hears the dialogs' outcomes, with the names they carry.
uintptr_t Parent(const FrMessage* m, uintptr_t w, uintptr_t l) {
    // Notifications with codes below 6 are not recorded, so only dialog outcomes reach s_heard.
    if (m->code == kFrCodeChildNotify.code) {
        const auto* n = reinterpret_cast<const FrNotifyRecord*>(w);
        if (n->code >= 6) {
            Heard h = {n->code, L"", L""};
            // Names are read with wcsnlen bounded at 20, so a name filling its whole 20-character
            // field without a terminator still gives at most 20 characters.
            if (n->childId == 20 && n->code == kCharRenameNotifyDone.code) {
                const auto* r = reinterpret_cast<const CharRenameResult*>(n->wparam);
                h.a.assign(r->oldName, wcsnlen(r->oldName, 20));
                h.b.assign(r->newName, wcsnlen(r->newName, 20));
            } else if (n->childId == 15 && n->code == kCharDeleteNotifyConfirmed.code) {
                // A delete confirmation carries its name as a plain terminated string in wparam
                // rather than as a result record.
                h.a = reinterpret_cast<const wchar_t*>(n->wparam);
            }
            s_heard.push_back(h);
        }
    }
    return FrDefProc(m, w, l);
}

// The 84-byte layout is a 4-byte result at offset 0, then two 20-character name fields at offsets
// 4 and 44 (40 bytes each, 4 + 40 = 44 and 44 + 40 = 84).
void PostAnswer(uint32_t result, const wchar_t* oldName, const wchar_t* newName, uint32_t size = 84) {
    uint8_t payload[84] = {};
    memcpy(payload, &result, 4);
    // wcsncpy pads each field with zeros, but a 20-character name leaves no terminator.
    wcsncpy(reinterpret_cast<wchar_t*>(payload + 4), oldName, 20);
    wcsncpy(reinterpret_cast<wchar_t*>(payload + 44), newName, 20);
    // The size is recorded separately from the buffer, so a call with size 40 still passes the
    // full 84 bytes while claiming fewer.
    FrPostedRecord posted = {kCharRenameEvent, 0, size, payload};
    FrBroadcastFramework(66, uintptr_t(&posted), 0);
}

class UiChDialogs : public UiAllTexts {
protected:
    HFrame host = 0, dialog = 0;

    // Services and IME ops are installed before the host exists, so the dialogs created later find
    // the doubles.
    void SetUp() override {
        UiAllTexts::SetUp();
        s_requests.clear();
        s_heard.clear();
        CharRenameSetServices(&kDoubles);
        CtlEditSetImeOps(&kQuietIme);
        // The host gets Parent as its procedure; the dialogs are created under it, so their
        // notifications reach Parent.
        host = FrCreate(parent, 0, 5, Parent, 0, nullptr);
        FrSetRect(host, {0, 0}, {1024, 768});
    }
    void TearDown() override {
        // The host is destroyed first, taking any dialog still open with it, before the services
        // it may use are removed.
        FrDestroy(host);
        CtlEditSetImeOps(nullptr);
        EvtSetImeMode(0, 0);
        CharRenameSetServices(nullptr);
        UiAllTexts::TearDown();
    }
    HFrame Rename(const wchar_t* name) {
        // Child id 20 is the id Parent expects for rename results. The create parameter is the
        // address of the name pointer, unlike Delete, which passes the pointer itself.
        dialog = FrCreate(host, 48, 20, CharRenameProc, uintptr_t(&name), nullptr);
        FrSetRect(dialog, {100, 100}, {450, 200});
        // Laying out now gives the children their positions before the test looks up or queries
        // them.
        FrLayoutAll();
        return dialog;
    }
    HFrame Delete(const wchar_t* name) {
        // Child id 15 is the id Parent expects for delete confirmations.
        dialog = FrCreate(host, 48, 15, CharDeleteProc, uintptr_t(name), nullptr);
        FrSetRect(dialog, {100, 100}, {300, 200});
        FrLayoutAll();
        return dialog;
    }
    HFrame Child(int32_t id) const { return FrGetChild(dialog, id); }
    void Type(int32_t editId, const wchar_t* text) {
        HFrame edit = Child(editId);
        // Setting the text is followed by the change notification the edit box would send, so the
        // dialog re-checks its buttons as after real typing.
        FrSend(edit, kCtlEditSetTextCode, text);
        FrNotify(edit, kCtlEditNotifyChanged);
    }
    // Sends the button's clicked notification to its parent, the dialog, without any mouse input.
    void Click(int32_t id) { FrNotifyParent(Child(id), kCtlBtnNotifyClicked.code, 0, 0); }
    bool Enabled(int32_t id) const { return FrIsEnabled(Child(id)) != 0; }
};

}  // namespace

// The rename check is case-sensitive: "aria vale" enables Confirm against "Aria Vale". The delete
// dialog, by contrast, ignores case.
TEST_F(UiChDialogs, RenameConfirmNeedsANewName) {
    const struct {
        const wchar_t* typed;
        bool enabled;
    } kCases[] = {
        {L"", false}, {L"Aria Vale", false}, {L"aria vale", true}, {L"Aria Valen", true}, {L"X", true},
    };
    Rename(L"Aria Vale");
    EXPECT_FALSE(Enabled(kCharRenameChildConfirm)) << "nothing typed yet";
    EXPECT_TRUE(Enabled(kCharRenameChildCancel));
    EXPECT_EQ(Child(kCharRenameChildEdit), FrGetFocus());
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << '"' << std::string(c.typed, c.typed + wcslen(c.typed)) << '"');
        Type(kCharRenameChildEdit, c.typed);
        EXPECT_EQ(c.enabled, Enabled(kCharRenameChildConfirm));
    }
}

TEST_F(UiChDialogs, RenameSendsAndClosesOnSuccess) {
    Rename(L"Aria");
    Type(kCharRenameChildEdit, L"Ariadne");
    Click(kCharRenameChildConfirm);
    EXPECT_EQ(std::vector<std::wstring>({L"rename Aria -> Ariadne"}), s_requests);
    // While the request is out, the dialog itself is disabled and shows a wait child.
    EXPECT_FALSE(FrIsEnabled(dialog)) << "disabled while the request is out";
    EXPECT_NE(0u, Child(kCharRenameChildWait));

    PostAnswer(0, L"Aria", L"Ariadne");
    ASSERT_EQ(1u, s_heard.size());
    EXPECT_EQ(uint32_t(kCharRenameNotifyDone.code), s_heard[0].code);
    EXPECT_EQ(L"Aria", s_heard[0].a);
    EXPECT_EQ(L"Ariadne", s_heard[0].b);
    // A successful answer matching the request both notifies Done with both names and destroys the
    // dialog, so child 20 is gone from the host.
    EXPECT_EQ(0u, FrGetChild(host, 20)) << "the dialog closes itself";
}

TEST_F(UiChDialogs, RenameAnswersOtherThanSuccess) {
    const struct {
        const char* name;
        uint32_t result;
        const wchar_t* oldName;
        const wchar_t* newName;
        bool error;
        const wchar_t* log;
    } kCases[] = {
        {"cancelled from the wait dialog", 1, L"Aria", L"Ariadne", false, nullptr},
        {"refused", 23, L"Aria", L"Ariadne", true, nullptr},
        {"success for another rename", 0, L"Aria", L"Someone", true,
         L"CharRenameOnResult(): the answer names another rename than the one asked for"},
    };
    // Each case opens a fresh dialog and destroys it at the end, so the next Rename gets a new
    // child 20.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        s_heard.clear();
        Rename(L"Aria");
        Type(kCharRenameChildEdit, L"Ariadne");
        Click(kCharRenameChildConfirm);
        // The log capture starts after the click, so only lines logged while handling the answer
        // are counted.
        LogLines log;
        PostAnswer(c.result, c.oldName, c.newName);
        // For every non-success answer, including a success naming another new name, nothing is
        // notified and the dialog is re-enabled with its wait child removed.
        EXPECT_TRUE(s_heard.empty()) << "the dialog stays open";
        ASSERT_EQ(dialog, FrGetChild(host, 20));
        EXPECT_TRUE(FrIsEnabled(dialog)) << "ready for another try";
        EXPECT_EQ(0u, Child(kCharRenameChildWait));
        EXPECT_EQ(c.error, Child(kCharRenameChildError) != 0);
        if (c.log)
            EXPECT_EQ(1, log.Count(c.log, 2));
        FrDestroy(dialog);
    }
}

TEST_F(UiChDialogs, RenameWaitDialogCancelsTheRequest) {
    Rename(L"Aria");
    Type(kCharRenameChildEdit, L"Ariadne");
    Click(kCharRenameChildConfirm);
    // Notification 6 from the wait child makes the dialog send a cancel request; the service's
    // answer with result 1 is then posted as it would arrive.
    FrNotifyParent(Child(kCharRenameChildWait), 6, 0, 0);
    EXPECT_EQ(L"cancel 19", s_requests.back());
    PostAnswer(1, L"Aria", L"Ariadne");
    EXPECT_TRUE(FrIsEnabled(dialog));
    EXPECT_EQ(0u, Child(kCharRenameChildError)) << "a cancelled request shows no error";
}

TEST_F(UiChDialogs, RenameIgnoresShortAndForeignAnswers) {
    Rename(L"Aria");
    LogLines log;
    // An answer arriving before the dialog has asked for anything is dropped without notifying.
    PostAnswer(0, L"Aria", L"Ariadne");  // no request of its own out
    EXPECT_TRUE(s_heard.empty());
    Type(kCharRenameChildEdit, L"Ariadne");
    Click(kCharRenameChildConfirm);
    // The claimed 40 bytes are fewer than the 84 the answer needs, so the answer is logged with
    // its size and ignored, leaving the wait child in place.
    PostAnswer(0, L"Aria", L"Ariadne", 40);
    EXPECT_EQ(1, log.Count(L"CharRenameOnResult(): an answer of 40 bytes", 2));
    EXPECT_TRUE(s_heard.empty());
    EXPECT_NE(0u, Child(kCharRenameChildWait)) << "still waiting for the real answer";
}

TEST_F(UiChDialogs, RenameCancelTellsTheParent) {
    Rename(L"Aria");
    Click(kCharRenameChildCancel);
    ASSERT_EQ(1u, s_heard.size());
    EXPECT_EQ(uint32_t(kCharRenameNotifyCancelled.code), s_heard[0].code);
    EXPECT_EQ(0u, FrGetChild(host, 20));
    // Cancelling before confirming notifies the parent and closes, without any request to the
    // service.
    EXPECT_TRUE(s_requests.empty());
}

// Delete enables only when the typed text matches the name after normalising: case and extra
// spaces are ignored, but a prefix or an extra letter is not accepted.
TEST_F(UiChDialogs, DeleteNeedsTheNameTyped) {
    const struct {
        const wchar_t* typed;
        bool enabled;
    } kCases[] = {
        {L"", false},
        {L"Aria Va", false},
        {L"Aria Vale", true},
        {L"aria vale", true},      // normalised as names are
        {L"  aria   vale ", true},
        {L"Aria Vales", false},
    };
    Delete(L"Aria Vale");
    EXPECT_FALSE(Enabled(kCharDeleteChildDelete)) << "disabled on create";
    EXPECT_EQ(Child(kCharDeleteChildEdit), FrGetFocus());
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << '"' << std::string(c.typed, c.typed + wcslen(c.typed)) << '"');
        Type(kCharDeleteChildEdit, c.typed);
        EXPECT_EQ(c.enabled, Enabled(kCharDeleteChildDelete));
    }
}

TEST_F(UiChDialogs, DeleteConfirmAndCancel) {
    std::wstring name = L"Aria";
    Delete(name.c_str());
    // Reassigning the string may move or overwrite its buffer. The later confirmation still
    // carrying "Aria" shows the dialog copied the name at creation.
    name = L"Other";  // the dialog keeps its own copy
    Type(kCharDeleteChildEdit, L"Aria");
    Click(kCharDeleteChildDelete);
    ASSERT_EQ(1u, s_heard.size());
    EXPECT_EQ(uint32_t(kCharDeleteNotifyConfirmed.code), s_heard[0].code);
    EXPECT_EQ(L"Aria", s_heard[0].a);
    EXPECT_EQ(0u, FrGetChild(host, 15));

    // A second dialog may reuse id 15 because the first closed itself on confirmation.
    Delete(L"Brenn");
    Click(kCharDeleteChildCancel);
    ASSERT_EQ(2u, s_heard.size());
    EXPECT_EQ(uint32_t(kCharDeleteNotifyCancelled.code), s_heard[1].code);
    EXPECT_EQ(0u, FrGetChild(host, 15));
}
