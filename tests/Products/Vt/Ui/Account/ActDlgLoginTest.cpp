/*
 * Tests the login dialog, its re-authentication variant, and the code-entry dialog on
 * ActLoginFixture's recording doubles. Calls are read back through Called and Actions, the values
 * handed to the login start through s_account, s_password and related globals, posted events
 * through Post and PostWord, and notifications to the parent through notes. The ActDlgLogin
 * fixture creates the dialog and reaches its fields through the host's current page. Type sends
 * one char message per character, so fields react as if to keys. Pure helpers such as the suffix
 * kind, the account mark and the territory choice are checked against tables of cases.
 */
#include "ActTestSupport.h"
#include "CtlButton.h"
#include "CtlEdit.h"
#include "FrCodes.h"
#include "FrKey.h"
#include "FrLocal.h"
#include "CtlTextMl.h"
#include "UiCtlSmall.h"
#include "UiError.h"

namespace {

using namespace ActTest;

class ActDlgLogin : public ActLoginFixture {
protected:
    // The dialog the helpers act on. Tests that loop destroy it and create a new one for each
    // case.
    HFrame dialog = 0;

    HFrame Dialog() {
        // Created under the fixture's parent with the login row's id, so the parent's notes record
        // what it reports.
        dialog = FrCreate(parent, 0, kActFrLoginFirstDialog + kActRowLogin, ActDlgLoginProc, 0, L"Login");
        return dialog;
    }
    HFrame Host() const { return FrGetChild(dialog, kActDlgLoginChildHost); }
    // The fields live on the page held by the host child, not on the dialog itself, so Field
    // always goes through the current page.
    HFrame Page() const { return ActCtlLoginHostGetPage(Host()); }
    HFrame Field(int32_t id) const { return FrGetChild(Page(), id); }
    // Sends each character as its own char message, in order, so the field handles it like a key
    // press.
    static void Type(HFrame f, const std::wstring& chars) {
        for (wchar_t c : chars) {
            FrCharMsg msg = {uint32_t(c), 0, 0};
            FrSendToFrame(FrGetRecord(f), kFrCodeChar.code, uintptr_t(&msg), 0);
        }
    }
    static std::wstring Text(HFrame f) {
        wchar_t buffer[512];
        CtlEditGetText(f, buffer, 512);
        return buffer;
    }
    // Asks the field for its account text, which includes the suffix; Text would give only the
    // typed characters.
    std::wstring Account() const {
        wchar_t buffer[64];
        FrSend(Field(kActLoginChildAccount), kActAccountGetText, 64, buffer);
        return buffer;
    }
    // The suffix kind the account field shows, 0 without a label.
    uint32_t Suffix() const {
        // The label, when present, is child 0 of the account field, and its user data holds the
        // kind. A label being destroyed counts as none.
        HFrame label = FrGetChild(Field(kActLoginChildAccount), 0);
        return label && !FrIsDestroying(label) ? uint32_t(FrGetUserData(label)) : 0;
    }
    // Notifies the dialog as the button would, with wparam and lparam 0.
    void Click(int32_t id) { FrNotifyParent(FrGetChild(dialog, id), kCtlBtnNotifyClicked.code, 0, 0); }
    // Builds a login reply with the result and names and posts it as the login event, which is how
    // every login outcome reaches the dialogs.
    void Result(uint32_t result, const wchar_t* account = L"player@example.com",
                const wchar_t* character = L"Kestrel Vane") {
        LoginReply r = {};
        r.result = result;
        wcscpy(r.accountName, account);
        wcscpy(r.characterName, character);
        Post(kGcEvtLogin, &r, sizeof r);
    }
    void LogIn(const std::wstring& account, const std::wstring& password) {
        Type(Field(kActLoginChildAccount), account);
        Type(Field(kActLoginChildPassword), password);
        Click(kActDlgLoginChildLogin);
    }
    HFrame Focus() const { return FrGetFocus(); }
};

// Kind 0 means no suffix. A single field can change it: mode 0, language 0 gives 1 with region 1
// but 0 with region 2.
TEST_F(ActDlgLogin, SuffixKinds) {
    static const struct {
        uint32_t mode, language;
        int32_t region;
        uint32_t kind;
    } kCases[] = {
        {2, 1, 1, 6}, {1, 8, 3, 5}, {0, 1, -1, 1}, {3, 6, -1, 3}, {0, 8, 0, 4}, {0, 0, 1, 1},
        {0, 2, 3, 3}, {3, 0, 4, 4}, {0, 0, 2, 0}, {0, 7, 0, 0}, {3, 0, -1, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.language << " " << c.region);
        EXPECT_EQ(c.kind, ActLoginSuffixKind(c.mode, c.language, c.region));
    }
    // Each listed kind has a text that starts with '@' and has more than three characters.
    for (uint32_t kind : {1u, 3u, 4u, 5u, 6u}) {
        SCOPED_TRACE(kind);
        const wchar_t* text = ActLoginSuffixText(kind);
        ASSERT_TRUE(text);
        EXPECT_EQ(L'@', text[0]);
        EXPECT_GT(wcslen(text), 3u);
    }
}

TEST_F(ActDlgLogin, AccountMarks) {
    static const struct {
        wchar_t c;
        uint32_t mark;
    } kCases[] = {{L'a', 0}, {L'Z', 0}, {L'Q', 0}, {L'7', 0}, {L'@', 0}, {L'.', 0}, {L'_', 0}, {L'+', 0},
                  {L'-', 0}, {L';', 0}, {L'\\', 0}, {L' ', 1}, {L'!', 1}, {0xE9, 1}, {0x4E2D, 1}, {0x80, 1}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(int(c.c));
        EXPECT_EQ(c.mark, ActLoginAccountMark(c.c));
    }
}

TEST_F(ActDlgLogin, KoreanSuffixFollowsTheTypedText) {
    // Language 1 gives the account field suffix kind 1 once text is typed.
    s_textLanguage = 1;
    Dialog();
    HFrame account = Field(kActLoginChildAccount);
    ASSERT_TRUE(account);
    Type(account, L"kim");
    EXPECT_EQ(1u, Suffix());
    EXPECT_EQ(std::wstring(L"kim") + ActLoginSuffixText(1), Account());
    // The account sent is the typed text with the suffix.
    Type(Field(kActLoginChildPassword), L"pw");
    Click(kActDlgLoginChildLogin);
    ASSERT_TRUE(Called("GcPortalLoginStart"));
    // The account handed to the login start is the typed text with the suffix appended.
    EXPECT_EQ(std::wstring(L"kim") + ActLoginSuffixText(1), s_account);
    // An "@" takes the label away.
    Type(account, L"@x.kr");
    EXPECT_EQ(0u, Suffix());
    EXPECT_EQ(L"kim@x.kr", Account());
}

TEST_F(ActDlgLogin, TerritoryChoice) {
    static const struct {
        uint32_t language;
        int32_t region;
        uint32_t territory, item;
    } kCases[] = {{7, 6, 5, 1}, {0, 5, 5, 1}, {0, 6, 6, 2}, {2, 1, 7, 0}, {0, -1, 7, 0}};
    // Each (language, region) gives a territory, and each territory gives a list item: 5 gives 1,
    // 6 gives 2, and 7 or 3 gives 0.
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.language << " " << c.region);
        EXPECT_EQ(c.territory, ActDlgLoginTerritoryFor(c.language, c.region));
        EXPECT_EQ(c.item, ActDlgLoginTerritoryItem(c.territory));
    }
    EXPECT_EQ(0u, ActDlgLoginTerritoryItem(3));
    // Shown for an install of territory 5 or 6, or in simplified Chinese.
    static const struct {
        int32_t install;
        uint32_t language;
        bool shown;
    } kShown[] = {{5, 0, true}, {6, 0, true}, {-1, 7, true}, {-1, 0, false}, {4, 2, false}};
    for (const auto& c : kShown) {
        SCOPED_TRACE(testing::Message() << c.install << " " << c.language);
        // The install and language are read when the dialog is made, so each case creates its own.
        s_install = c.install;
        s_textLanguage = c.language;
        Dialog();
        EXPECT_EQ(c.shown, bool(FrIsShown(FrGetChild(dialog, kActDlgLoginChildTerritory))));
        EXPECT_EQ(c.shown, bool(FrIsShown(FrGetChild(dialog, kActDlgLoginChildTerritoryText))));
        FrDestroy(dialog);
    }
}

TEST_F(ActDlgLogin, EnterMovesThroughTheFields) {
    Dialog();
    HFrame account = Field(kActLoginChildAccount), password = Field(kActLoginChildPassword);
    HFrame security = Field(kActLoginChildSecurity);
    // Enter moves account to password, password to security, and security back to account.
    FrNotify(account, kCtlEditNotifyEnter);
    EXPECT_EQ(password, Focus());
    FrNotify(password, kCtlEditNotifyEnter);
    EXPECT_EQ(security, Focus());
    FrNotify(security, kCtlEditNotifyEnter);
    EXPECT_EQ(account, Focus());
    // The security field disabled: from the password back to the account.
    FrEnable(security, 0);
    FrNotify(password, kCtlEditNotifyEnter);
    EXPECT_EQ(account, Focus());
}

TEST_F(ActDlgLogin, EmailSwitchFillsTheAccountAndFocusesThePassword) {
    ParamSetString(kParamEmail, L"switch@example.com");
    // Flag 45 is off, so no remembered account competes with the switch.
    PrSetFlag(45, 0);
    // The login screen shows the dialog by giving it the focus.
    Dialog();
    // The dialog fills its fields and moves the focus when it is given the focus.
    FrSetFocus(dialog);
    EXPECT_EQ(L"switch@example.com", Text(Field(kActLoginChildAccount)));
    EXPECT_EQ(Field(kActLoginChildPassword), Focus());
    FrDestroy(dialog);
    // Without it and nothing remembered: an empty account with the focus.
    ParamSetString(kParamEmail, L"");
    Dialog();
    FrSetFocus(dialog);
    EXPECT_EQ(L"", Text(Field(kActLoginChildAccount)));
    EXPECT_EQ(Field(kActLoginChildAccount), Focus());
}

// With flag 45 set, stored strings 0 and 2 give the account and security defaults. A non-empty
// switch overrides them. Without the flag and without an email switch, the account is null, but a
// character switch still sets the security default.
TEST_F(ActDlgLogin, DefaultsFromPreferencesAndSwitches) {
    static const struct {
        uint32_t remember;
        const wchar_t* email;
        const wchar_t* character;
        const wchar_t* account;
        const wchar_t* security;
    } kCases[] = {
        {1, L"", L"", L"kept@example.com", L"Kept Name"},
        {0, L"", L"", nullptr, nullptr},
        {1, L"mail@example.com", L"Other", L"mail@example.com", L"Other"},
        {0, L"", L"Other", nullptr, L"Other"},
    };
    PrSetString(0, L"kept@example.com");
    PrSetString(2, L"Kept Name");
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.remember << " " << Narrow(c.email) << " " << Narrow(c.character));
        PrSetFlag(45, c.remember);
        ParamSetString(kParamEmail, c.email);
        ParamSetString(kParamCharacter, c.character);
        LoginDefaults d = LoginDefaultsLoad();
        // A null default is compared as "(null)", so null and empty stay distinct.
        EXPECT_EQ(c.account ? std::wstring(c.account) : L"(null)", d.account ? std::wstring(d.account) : L"(null)");
        EXPECT_EQ(c.security ? std::wstring(c.security) : L"(null)", d.security ? std::wstring(d.security) : L"(null)");
    }
}

TEST_F(ActDlgLogin, LoginStartsWithTheRecordAndWipesTheDialogsCopy) {
    ParamSetString(kParamCharacter, L"Rurik Ashe");
    Dialog();
    const std::wstring longPassword(150, L'p');
    LogIn(L"Mixed@Example.com", longPassword);
    ASSERT_TRUE(Called("GcPortalLoginStart"));
    EXPECT_EQ(L"Mixed@Example.com", s_account);
    // The account client hears the whole typed length; 100 characters go.
    EXPECT_EQ(150u, s_passwordLength);
    EXPECT_EQ(std::wstring(100, L'p'), s_password);
    EXPECT_EQ(L"Rurik Ashe", s_character);
    // The character switch fills both the character and the security value.
    EXPECT_EQ(L"Rurik Ashe", s_security);
    EXPECT_TRUE(Called("FriendClear"));
    // While the login runs, the dialog is disabled and shows a wait child.
    EXPECT_FALSE(FrIsEnabled(dialog));
    EXPECT_TRUE(FrGetChild(dialog, kActDlgLoginChildWait));
    // No run of the password's characters reaches the log.
    EXPECT_EQ(0, log.Count(L"pppp"));
    // The wait dialog's cancel cancels the login requests.
    s_calls.clear();
    FrNotify(FrGetChild(dialog, kActDlgLoginChildWait), kDlgMsgNotifyButton2);
    // The wait's second button cancels request group 1.
    EXPECT_EQ(std::vector<std::string>{"GcCancelRequests 1"}, Actions());
}

TEST_F(ActDlgLogin, MalformedAccountIsRefusedBeforeAnythingIsSent) {
    Dialog();
    // An account without '@' is refused locally: no login start, an error child, and the dialog
    // disabled.
    LogIn(L"no at sign", L"secret");
    EXPECT_FALSE(Called("GcPortalLoginStart"));
    HFrame error = FrGetChild(dialog, kActDlgLoginChildError12);
    ASSERT_TRUE(error);
    EXPECT_FALSE(FrIsEnabled(dialog));
    // Closing it makes the dialog usable with the password cleared.
    FrNotify(error, kUiErrNotifyOk);
    EXPECT_TRUE(FrIsEnabled(dialog));
    EXPECT_EQ(L"", Text(Field(kActLoginChildPassword)));
}

TEST_F(ActDlgLogin, Results) {
    static const struct {
        const char* name;
        uint32_t result;
        std::vector<std::string> calls;
        bool usable;
    } kCases[] = {
        {"cancelled: silent", 1, {}, true},
        {"3039 shows 247 and stays usable", 3039, {"Error 10 14 247"}, true},
        {"session gone", 8, {"GcSessionReset", "Error 12 14 8"}, false},
        {"refused", 42, {"Error 12 14 42"}, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        Dialog();
        LogIn(L"player@example.com", L"secret");
        s_calls.clear();
        Result(c.result);
        EXPECT_EQ(c.calls, Actions());
        EXPECT_EQ(c.usable, bool(FrIsEnabled(dialog)));
        EXPECT_FALSE(FrGetChild(dialog, kActDlgLoginChildWait));
        EXPECT_TRUE(LogSaw((L"OnAccountLogin err=" + std::to_wstring(c.result)).c_str()));
        if (c.usable) {
            // When the dialog is usable again, the password field has been emptied.
            EXPECT_EQ(L"", Text(Field(kActLoginChildPassword)));
        }
        // A later login event is not this dialog's any more.
        s_calls.clear();
        // A second login event after the first was handled must not make the dialog report 6.
        Result(0);
        EXPECT_TRUE(NotesWith(6).empty() || NotesWith(6).back().frame != dialog);
        FrDestroy(dialog);
        notes.clear();
    }
}

TEST_F(ActDlgLogin, SuccessStoresTheNamesOnlyWhenRemembered) {
    for (uint32_t remember : {1u, 0u}) {
        SCOPED_TRACE(remember);
        // Flag 45 is off at the start and set only afterwards, so the test shows that storing
        // follows the flag at the time of success.
        PrSetFlag(45, 0);
        Dialog();
        LogIn(L"player@example.com", L"secret");
        // What is remembered is decided when the login succeeds.
        PrSetFlag(45, remember);
        PrSetString(0, L"old@example.com");
        PrSetString(2, L"Old Name");
        // Account status 2, posted before the result, comes back as the done notification's
        // validationStatus.
        PostWord(kGcEvtAccountStatus, 2);
        s_calls.clear();
        Result(0, L"player@example.com", L"Kestrel Vane");
        // When remembered, the reply's names replace stored strings 0 and 2. Otherwise both are
        // emptied, even though old values were stored.
        EXPECT_EQ(remember ? L"player@example.com" : L"", std::wstring(PrGetString(0)));
        EXPECT_EQ(remember ? L"Kestrel Vane" : L"", std::wstring(PrGetString(2)));
        EXPECT_EQ(std::vector<std::string>{"MsCliResetChapterMasks"}, Actions());
        bool heard = false;
        for (const CtlTest::Note& n : notes)
            if (n.frame == dialog && n.code == kActDlgLoginNotifyDone.code) {
                heard = true;
                EXPECT_EQ(2u, FrWParam(kActDlgLoginNotifyDone, &n)->validationStatus);
            }
        EXPECT_TRUE(heard);
        FrDestroy(dialog);
        notes.clear();
    }
}

TEST_F(ActDlgLogin, SecondStepAndButtons) {
    Dialog();
    LogIn(L"player@example.com", L"secret");
    // The second-step event makes the dialog notify 10 with the event's word, here 4.
    PostWord(kGcEvtPortalSecondStep, 4);
    bool heard = false;
    for (const CtlTest::Note& n : notes)
        if (n.frame == dialog && n.code == 10) {
            heard = true;
            EXPECT_EQ(4u, n.wparam);
        }
    EXPECT_TRUE(heard);
    // A cancel result makes the dialog usable, so the buttons below can act.
    Result(1);
    s_calls.clear();
    Click(kActDlgLoginChildForgot);
    Click(kActDlgLoginChildNetDiag);
    // Forgot opens URL 11. NetDiag stops all sounds with 100, then runs the diagnostic.
    EXPECT_EQ((std::vector<std::string>{"UiOpenUrl 11", "SndStopAll 100", "DiagRun"}), Actions());
    // Create is reported to the parent as 7.
    Click(kActDlgLoginChildCreate);
    EXPECT_EQ(7u, NotesWith(7).back().code);
    EXPECT_EQ(dialog, NotesWith(7).back().frame);
}

TEST_F(ActDlgLogin, LoginButtonFollowsCompleteness) {
    Dialog();
    HFrame button = FrGetChild(dialog, kActDlgLoginChildLogin);
    // The login button is enabled only with both an account and a password, and clearing the
    // password disables it again.
    EXPECT_FALSE(FrIsEnabled(button));
    Type(Field(kActLoginChildAccount), L"a@b.c");
    EXPECT_FALSE(FrIsEnabled(button));
    Type(Field(kActLoginChildPassword), L"x");
    EXPECT_TRUE(FrIsEnabled(button));
    FrSend(dialog, kActDlgLoginClearPassword);
    EXPECT_FALSE(FrIsEnabled(button));
}

// The same helpers with dialog set to the re-authentication dialog. Its page sits under
// kActDlgAuthChildLogin.
class ActDlgAuth : public ActDlgLogin {
protected:
    HFrame Auth() {
        dialog = FrCreate(parent, 0x30, 0, ActDlgAuthProc, 0, nullptr);
        return dialog;
    }
    HFrame AuthPage() const { return ActCtlLoginHostGetPage(FrGetChild(dialog, kActDlgAuthChildLogin)); }
};

TEST_F(ActDlgAuth, FixedAccountAndCharacter) {
    static const struct {
        const wchar_t* character;
        bool securityEnabled;
    } kCases[] = {{L"Kestrel Vane", false}, {L"", true}};
    s_sessionAccount = L"player@example.com";
    for (const auto& c : kCases) {
        SCOPED_TRACE(Narrow(c.character));
        // The account comes from s_sessionAccount and is disabled, and the remember box is absent.
        // The security field holds s_current and is disabled when that is non-empty.
        s_current = c.character;
        Auth();
        HFrame page = AuthPage();
        ASSERT_TRUE(page);
        HFrame account = FrGetChild(page, kActLoginChildAccount);
        EXPECT_EQ(L"player@example.com", Text(account));
        EXPECT_FALSE(FrIsEnabled(account));
        EXPECT_FALSE(FrGetChild(page, kActLoginChildRemember));
        EXPECT_EQ(c.securityEnabled, bool(FrIsEnabled(FrGetChild(page, kActLoginChildSecurity))));
        EXPECT_EQ(std::wstring(c.character), Text(FrGetChild(page, kActLoginChildSecurity)));
        FrDestroy(dialog);
    }
}

TEST_F(ActDlgAuth, Results) {
    static const struct {
        uint32_t result;
        std::vector<std::string> calls;
        int32_t errorChild;  // -1 none
        uint32_t heard;      // 0 none
    } kCases[] = {
        {0, {"MsCliResetChapterMasks"}, -1, 6}, {1, {}, -1, 0},     {11, {"Error 5 14 11"}, 5, 0},
        {3039, {"Error 6 14 247"}, 6, 0},       {8, {"GcSessionReset", "Error 7 14 8"}, 7, 0},
        {42, {"Error 7 14 42"}, 7, 0},
    };
    s_sessionAccount = L"player@example.com";
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.result);
        Auth();
        Type(FrGetChild(AuthPage(), kActLoginChildPassword), L"secret");
        FrNotify(FrGetChild(dialog, kActDlgAuthChildOk), kCtlBtnNotifyClicked);
        EXPECT_TRUE(Called("GcPortalLoginStart"));
        EXPECT_EQ(L"player@example.com", s_account);
        EXPECT_EQ(L"secret", s_password);
        // The re-authentication sends no character.
        EXPECT_EQ(L"(null)", s_character);
        EXPECT_FALSE(FrIsEnabled(dialog));
        s_calls.clear();
        Result(c.result);
        EXPECT_EQ(c.calls, Actions());
        EXPECT_FALSE(FrGetChild(dialog, kActDlgAuthChildWait));
        if (c.errorChild >= 0) {
            ASSERT_TRUE(FrGetChild(dialog, c.errorChild));
            FrNotify(FrGetChild(dialog, c.errorChild), kUiErrNotifyOk);
        }
        // After any error is closed, the dialog is usable exactly when it did not report success.
        EXPECT_EQ(c.heard == 0, bool(FrIsEnabled(dialog)));
        bool heard = false;
        for (const CtlTest::Note& n : notes)
            heard = heard || (n.frame == dialog && n.code == 6);
        EXPECT_EQ(c.heard == 6, heard);
        FrDestroy(dialog);
        notes.clear();
        s_calls.clear();
    }
    // Cancel goes to the parent as 7.
    Auth();
    FrNotify(FrGetChild(dialog, kActDlgAuthChildCancel), kCtlBtnNotifyClicked);
    // Cancel is reported to the parent as 7.
    EXPECT_EQ(dialog, NotesWith(7).back().frame);
}

// The error screen's real services use this dialog as their login form.
TEST_F(ActDlgAuth, ReloginDialogHoldsIt) { EXPECT_EQ(ActDlgAuthProc, UiErrorRealServices().loginForm); }

// The friends window's re-login panel, the error screen's re-login dialog
// and this dialog inside it, all three real: the dialog's cancel (its 7)
// reaches the panel as the re-login dialog's 6, which makes the panel's
// button usable again; a login (its 6) reaches it as 7, and the button
// stays off. Either way the re-login dialog is gone.
TEST_F(ActDlgAuth, ThePanelHearsTheAnswerThroughTheReloginDialog) {
    // The panel builds its re-login dialog from the services' form, so this must hold for the
    // dialog found below to be the real one.
    ASSERT_EQ(ActDlgAuthProc, UiErrorGetServices()->loginForm);
    static const struct {
        const char* name;
        bool login;
        bool buttonBack;
    } kCases[] = {{"cancelled", false, true}, {"logged in", true, false}};
    s_sessionAccount = L"player@example.com";
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        HFrame panel = FrCreate(parent, 0, 7, UiReauthProc, 0, nullptr);
        HFrame button = FrGetChild(panel, kUiReauthChildButton);
        FrSend(button, kCtlBtnClick);
        // Clicking the panel's button disables it and opens the re-login dialog, with the auth
        // dialog as its child 0.
        EXPECT_FALSE(FrIsEnabled(button));
        HFrame relogin = FrGetChild(panel, kUiReauthChildDialog);
        ASSERT_TRUE(relogin);
        dialog = FrGetChild(relogin, 0);
        ASSERT_TRUE(dialog && FrHasHandler(dialog, ActDlgAuthProc));
        if (c.login) {
            Type(FrGetChild(AuthPage(), kActLoginChildPassword), L"secret");
            FrSend(FrGetChild(dialog, kActDlgAuthChildOk), kCtlBtnClick);
            ASSERT_TRUE(Called("GcPortalLoginStart"));
            Result(0);
        } else {
            FrSend(FrGetChild(dialog, kActDlgAuthChildCancel), kCtlBtnClick);
        }
        HFrame left = FrGetChild(panel, kUiReauthChildDialog);
        // After either answer, the re-login dialog is gone or being destroyed.
        EXPECT_TRUE(!left || FrIsDestroying(left));
        EXPECT_EQ(c.buttonBack, bool(FrIsEnabled(button)));
        FrDestroy(panel);
        dialog = 0;
        s_calls.clear();
    }
}

// The code-entry dialog, driven with the login fixture's helpers.
class ActCodeEntry : public ActDlgLogin {};

TEST_F(ActCodeEntry, SubmitCancelAndTheLoginResult) {
    // The create word is 4 in one pass and 1 in the other, and the same behaviour is expected from
    // both.
    for (uint32_t word : {4u, 1u}) {
        SCOPED_TRACE(word);
        dialog = FrCreate(parent, 0, 16, ActFrLoginCodeEntryProc, word, nullptr);
        uint32_t checked = 0;
        FrSend(FrGetChild(dialog, kActCodeChildRemember), kCtlBtnGetChecked, {}, &checked);
        // The remember box starts checked.
        EXPECT_EQ(1u, checked);
        Type(FrGetChild(dialog, kActCodeChildEdit), L"123456789");
        HFrame submit = FrGetChild(dialog, kActCodeChildSubmit);
        FrNotify(submit, kCtlBtnNotifyClicked);
        EXPECT_FALSE(FrIsEnabled(submit));
        // Seven characters and the terminator fit the field.
        EXPECT_EQ(std::vector<std::string>{"GcSubmitCode 1234567 1"}, Actions());
        // Starts non-empty, so a read that writes nothing fails the empty check.
        wchar_t left[16] = {L'#'};
        CtlEditGetText(FrGetChild(dialog, kActCodeChildEdit), left, 16);
        EXPECT_EQ(std::wstring(), left);  // the sent code is not kept
        s_calls.clear();
        Result(0);
        // A success result makes the dialog notify 6.
        EXPECT_EQ(dialog, NotesWith(6).back().frame);
        notes.clear();
        HFrame cancel = FrGetChild(dialog, kActCodeChildCancel);
        FrNotify(cancel, kCtlBtnNotifyClicked);
        // Cancel also reports 6, and then disables itself.
        EXPECT_FALSE(FrIsEnabled(cancel));
        EXPECT_EQ(dialog, NotesWith(6).back().frame);
        FrNotify(FrGetChild(dialog, kActCodeChildLink), kCtlTextMlNotifyLink, 1);
        // The help link opens URL 10.
        EXPECT_EQ(std::vector<std::string>{"UiOpenUrl 10"}, Actions());
        FrDestroy(dialog);
        notes.clear();
        s_calls.clear();
    }
}

}  // namespace
