#include "ActTestSupport.h"
#include "FrForm.h"
#include "Str.h"
#include <algorithm>
#include "UiPregame.h"
#include "ActMatrixCard.h"
#include "ActDlgChooseAcct.h"
#include "ActDlgEula.h"
#include "UiCtlDialog.h"
#include "FrNonclient.h"
#include "FrBroadcast.h"
#include "TextApi.h"

namespace {

using namespace ActTest;

bool s_options;
void HearOptions(uint32_t, uintptr_t, uintptr_t) { s_options = true; }

class ActFrLogin : public ActLoginFixture {
protected:
    // The dialogs' captions read as their ids.
    ActFrLogin() { texts = {{292, L"T292"}, {173, L"T173"}, {58760, L"T58760"}, {311, L"T311"}, {333, L"T333"}}; }
    HFrame Screen() { return FrCreate(parent, 0x80, 0, ActFrLoginProc, 0, nullptr); }
    static HFrame Login(HFrame screen) { return FrGetChild(screen, kActFrLoginFirstDialog + kActRowLogin); }
    static HFrame Row(HFrame screen, uint32_t row) { return ActFrLoginGetDialog(screen, row); }
    // The ids of the children in creation order.
    static std::vector<int32_t> Children(HFrame frame) {
        std::vector<int32_t> ids;
        for (HFrame c = FrGetChildByOrder(frame, kFrFirstChild, 0); c; c = FrGetChildByOrder(frame, kFrNextChild, c))
            ids.push_back(FrGetChildId(c));
        return ids;
    }
    // What the screen told the fixture's parent.
    std::vector<uint32_t> Heard(HFrame screen) const {
        std::vector<uint32_t> out;
        for (const CtlTest::Note& n : notes)
            if (n.frame == screen && n.code >= 6)
                out.push_back(n.code);
        return out;
    }
    // The login dialog reports a successful login.
    static void LoggedIn(HFrame screen, const LoginReply& reply, uint32_t status) {
        ActLoginSuccess success = {&reply, status};
        FrNotify(Login(screen), kActDlgLoginNotifyDone, &success);
    }
    static LoginReply Reply(uint32_t accepted, uint32_t card, uint32_t a = 0, uint32_t b = 0, uint32_t c = 0) {
        LoginReply r = {};
        wcscpy(r.accountName, L"player@example.com");
        wcscpy(r.characterName, L"Kestrel Vane");
        r.eulaVersion = accepted;
        r.cardFlag = card;
        r.cardChallenge[0] = a;
        r.cardChallenge[1] = b;
        r.cardChallenge[2] = c;
        return r;
    }
    // Agreement rows 0 to 3 with the versions given, by territory.
    static std::vector<ConstEula::CEula> Eulas(uint32_t v0, uint32_t v1, uint32_t v2, uint32_t v3) {
        std::vector<ConstEula::CEula> rows(4);
        const uint32_t versions[4] = {v0, v1, v2, v3};
        for (uint32_t t = 0; t < 4; ++t) {
            rows[t].territory = t;
            rows[t].version = versions[t];
        }
        return rows;
    }
};

TEST_F(ActFrLogin, CreateBuildsItsChildrenInOrder) {
    static const struct {
        const char* name;
        int32_t locale;
        uint32_t hideUi;
        std::vector<int32_t> children;
    } kCases[] = {
        {"region 0", 0, 0, {1, 11, 5, 0, 4}},
        {"no locale region counts as 0", -1, 1, {1, 11, 5, 0, 4}},
        {"region 1 adds the rating notice", 1, 0, {1, 11, 5, 0, 2, 3, 9, 4}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        s_calls.clear();
        s_locale = c.locale;
        PrSetFlag(20, c.hideUi);
        HFrame screen = Screen();
        EXPECT_EQ(c.children, Children(screen));
        // The login dialog (step 2) asks for the region for its territory;
        // then the locale is read before the screen asks the server.
        std::vector<std::string> calls = Calls();
        ASSERT_GE(calls.size(), 2u);
        EXPECT_EQ((std::vector<std::string>{"OsGetLocaleRegion", "GcQueryRegion"}),
                  std::vector<std::string>(calls.end() - 2, calls.end()));
        const LoginScreenState* st = ActFrLoginGetState(screen);
        ASSERT_TRUE(st);
        EXPECT_EQ(-1, st->serverRegion);
        EXPECT_EQ(c.locale == 1 ? 1 : 0, st->localRegion);
        EXPECT_EQ(0u, st->validationStatus);
        static const struct {
            int32_t id;
            const wchar_t* layout;
        } kNames[] = {{0, L"BottomBar"}, {1, L"HideUi"}, {4, L"Motd"}, {5, L"OptionsBtn"}, {11, L"Login"}};
        for (const auto& n : kNames) {
            SCOPED_TRACE(n.id);
            EXPECT_EQ(FrGetChild(screen, n.id), FrFindChildByName(screen, StrHashNoCaseW(n.layout)));
        }
        if (c.locale == 1) {
            EXPECT_EQ(FrGetChild(screen, 2), FrFindChildByName(screen, StrHashNoCaseW(L"RatingKorea")));
            EXPECT_EQ(FrGetChild(screen, 3), FrFindChildByName(screen, StrHashNoCaseW(L"RatingKoreaReason")));
            EXPECT_EQ(FrGetChild(screen, 9), FrFindChildByName(screen, StrHashNoCaseW(L"RatingKoreaTxt")));
            EXPECT_EQ(1u, FrGetUserData(FrGetChild(screen, 2)));
        }
        EXPECT_EQ(-1, FrGetPriority(FrGetChild(screen, 0)));
        uint32_t checked = 2;
        FrSendMessage(FrGetChild(screen, kActFrLoginChildHideUi), kCtlBtnGetChecked.code, 0, uintptr_t(&checked));
        EXPECT_EQ(c.hideUi, checked);
        EXPECT_TRUE(FrIsShown(Login(screen)));
        EXPECT_TRUE(FrIsEnabled(Login(screen)));
        FrDestroy(screen);
    }
}

// The rating reason's border goes round the whole image frame, grown by 3
// left and right, 12 down and 5 up: drawn from the client's corner, it is
// placed back by the frame's insets (9 left, 10 below).
TEST_F(ActFrLogin, RatingReasonBorderGoesRoundTheWholeFrame) {
    s_locale = 1;
    HFrame screen = Screen();
    HFrame reason = FrGetChild(screen, 3);
    ASSERT_TRUE(reason);
    FrSetRect(reason, {100, 100}, {200, 150});
    FrLayoutAll();
    Paint();
    const Array<HHandle>& layer = Layer(reason, 0);
    const HHandle* border = std::find_if(layer.begin(), layer.end(), [](HHandle m) {
        return CtlTest::Corners(m).size() == 16;
    });
    ASSERT_NE(layer.end(), border);
    const FrRect r = CtlTest::Bounds(CtlTest::Corners(*border), false);
    EXPECT_FLOAT_EQ(-9 - 3, r.x0);
    EXPECT_FLOAT_EQ(-10 - 12, r.y0);
    EXPECT_FLOAT_EQ(200 - 9 + 3, r.x1);
    EXPECT_NEAR(150 - 10 + 5, r.y1, 1);
    FrDestroy(screen);
}

TEST_F(ActFrLogin, ServerRegionWinsOverTheLocale) {
    s_locale = 1;
    s_queryResult = 0;
    s_region = 0;
    HFrame screen = Screen();
    EXPECT_EQ(0, ActFrLoginGetState(screen)->serverRegion);
    EXPECT_FALSE(FrGetChild(screen, 2));
}

TEST_F(ActFrLogin, DialogTableRows) {
    static const struct {
        const wchar_t* layout;
        uint32_t caption;
    } kRows[] = {{L"Eula", 292},          {L"Login", 173},          {L"MatrixCard", 58760}, {L"Rename", 311},
                 {L"ValidationError", 333}, {L"ChooseAccount", 1}, {nullptr, 1}};
    HFrame screen = Screen();
    for (uint32_t i = 0; i < kActRowCount; ++i) {
        SCOPED_TRACE(i);
        ActLoginDialogRow row = ActFrLoginGetRow(i);
        if (kRows[i].layout) {
            EXPECT_STREQ(kRows[i].layout, row.layout);
        } else {
            EXPECT_EQ(nullptr, row.layout);
        }
        EXPECT_EQ(kRows[i].caption, row.captionId);
        EXPECT_EQ(0u, row.handlerData);
        if (i == kActRowLogin)
            continue;
        HFrame dialog = ActFrLoginOpenDialog(screen, i, 0, 40 + i);
        EXPECT_EQ(int32_t(10 + i), FrGetChildId(dialog));
        EXPECT_EQ(dialog, ActFrLoginGetDialog(screen, i));
        EXPECT_EQ(uintptr_t(40 + i), s_created[int32_t(10 + i)]);
        EXPECT_TRUE(FrHasHandler(dialog, UiCtlDialogProc));
        if (kRows[i].caption != 1) {
            TextCacheTick(32);
            EXPECT_EQ(L"T" + std::to_wstring(kRows[i].caption), std::wstring(FrGetCaption(dialog)));
        }
        if (kRows[i].layout) {
            EXPECT_EQ(dialog, FrFindChildByName(screen, StrHashNoCaseW(kRows[i].layout)));
        }
    }
    EXPECT_EQ(0u, ActFrLoginGetDialog(screen, 7));
}

// Every row of the table opens the real dialog.
TEST_F(ActFrLogin, RowsAreTheRealDialogs) {
    const FrProc kProcs[kActRowCount] = {ActDlgEulaProc,       ActDlgLoginProc,           ActMatrixCardProc,
                                         ActCtlChangeEmailProc, ActDlgValidationErrorProc, ActDlgChooseAcctProc,
                                         ActFrLoginCodeEntryProc};
    for (uint32_t row = 0; row < kActRowCount; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(kProcs[row], ActRealServices().rows[row]);
    }
}

TEST_F(ActFrLogin, LogoByLanguage) {
    static const struct {
        uint32_t text, user, logo;
    } kCases[] = {{0, 0, 0}, {6, 0, 1}, {0, 6, 1}, {7, 0, 2}, {0, 7, 2}, {6, 7, 1}, {7, 6, 1}, {2, 8, 0}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.text << " " << c.user);
        EXPECT_EQ(c.logo, ActFrLoginLogoIndex(c.text, c.user));
    }
    static const struct {
        uint32_t file, w, h;
        float offset;
    } kLogos[] = {{134737, 512, 128, -18}, {164309, 512, 256, 0}, {199311, 512, 256, 26}};
    for (uint32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ActLoginLogo logo = ActFrLoginGetLogo(i);
        EXPECT_EQ(kLogos[i].file, logo.fileId);
        EXPECT_EQ(kLogos[i].w, logo.width);
        EXPECT_EQ(kLogos[i].h, logo.height);
        EXPECT_EQ(kLogos[i].offset, logo.offset);
    }
    // W 1000 by H 700: x 244 to 756; y from H - h + offset to H + offset.
    FrRect r = ActFrLoginLogoRect(ActFrLoginGetLogo(0), 1000, 700);
    EXPECT_EQ(244.0f, r.x0);
    EXPECT_EQ(756.0f, r.x1);
    EXPECT_EQ(554.0f, r.y0);
    EXPECT_EQ(682.0f, r.y1);
    r = ActFrLoginLogoRect(ActFrLoginGetLogo(2), 800, 600);
    EXPECT_EQ(144.0f, r.x0);
    EXPECT_EQ(656.0f, r.x1);
    EXPECT_EQ(370.0f, r.y0);
    EXPECT_EQ(626.0f, r.y1);
}

TEST_F(ActFrLogin, RatingNoticeFollowsTheServerRegion) {
    s_locale = 1;  // country code 82
    HFrame screen = Screen();
    HFrame notice = FrGetChild(screen, 2);
    ASSERT_TRUE(notice);
    // Region 1 again: the same notice stays.
    PostWord(kGcEvtServerValue, 1);
    EXPECT_EQ(notice, FrGetChild(screen, 2));
    EXPECT_FALSE(FrIsDestroying(notice));
    EXPECT_EQ(1, ActFrLoginGetState(screen)->serverRegion);
    // Another region removes it.
    PostWord(kGcEvtServerValue, 0);
    EXPECT_EQ(0, ActFrLoginGetState(screen)->serverRegion);
    for (int32_t id : {2, 3, 9}) {
        HFrame child = FrGetChild(screen, id);
        EXPECT_TRUE(!child || FrIsDestroying(child)) << id;
    }
}

TEST_F(ActFrLogin, ShortRegionEventIsRefusedAndLogged) {
    s_locale = 1;
    HFrame screen = Screen();
    uint16_t half = 0;
    Post(kGcEvtServerValue, &half, 2);
    EXPECT_EQ(-1, ActFrLoginGetState(screen)->serverRegion);
    EXPECT_TRUE(FrGetChild(screen, 2));
    EXPECT_TRUE(LogSaw(L"ActFrLoginProc(): event 10 has 2 bytes"));
}

TEST_F(ActFrLogin, LoginRoad) {
    static const struct {
        const char* name;
        uint32_t status;
        int32_t territory;
        uint32_t accepted;
        uint32_t card;
        int32_t opened;  // the row opened, -1 for done
    } kCases[] = {
        {"validation 2", 2, 1, 0, 1, kActRowValidationError},
        {"validation 3", 3, -1, 0, 0, kActRowValidationError},
        {"agreement newer than accepted", 0, 1, 4, 1, kActRowEula},
        {"agreement accepted, card", 0, 1, 5, 1, kActRowMatrixCard},
        {"version 0 never asks", 0, 2, 0, 0, -1},
        {"no territory, card", 1, -1, 0, 7, kActRowMatrixCard},
        {"all passed", 0, 1, 5, 0, -1},
        {"territory without a row", 0, 9, 0, 0, -1},
    };
    ConstTableSwap eulas(ConstEulaTable(), Eulas(3, 5, 0, 2));
    s_readValidation = true;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        notes.clear();
        s_created.clear();
        s_validation = {};
        s_territory = c.territory;
        HFrame screen = Screen();
        HFrame code = ActFrLoginOpenDialog(screen, kActRowCodeEntry, 0, 0);
        LoginReply reply = Reply(c.accepted, c.card, 0, 80, 40);
        LoggedIn(screen, reply, c.status);
        EXPECT_TRUE(!FrIsValid(code) || FrIsDestroying(code));
        const LoginScreenState* st = ActFrLoginGetState(screen);
        EXPECT_EQ(c.status, st->validationStatus);
        EXPECT_EQ(0, memcmp(&reply, &st->reply, sizeof reply));
        if (c.opened < 0) {
            EXPECT_EQ(std::vector<uint32_t>{6}, Heard(screen));
            EXPECT_FALSE(FrIsEnabled(screen));
            for (const CtlTest::Note& n : notes)
                if (n.frame == screen && n.code == kActFrLoginNotifyDone.code) {
                    EXPECT_EQ(&st->reply, *FrWParam(kActFrLoginNotifyDone, &n));
                }
        } else {
            EXPECT_TRUE(Heard(screen).empty());
            HFrame dialog = Row(screen, uint32_t(c.opened));
            ASSERT_TRUE(dialog);
            EXPECT_FALSE(FrIsShown(Login(screen)));
            uintptr_t value = s_created[kActFrLoginFirstDialog + c.opened];
            if (c.opened == kActRowEula) {
                EXPECT_EQ(uintptr_t(c.territory), value);
            } else if (c.opened == kActRowMatrixCard) {
                const uint32_t* cells = reinterpret_cast<const uint32_t*>(value);
                EXPECT_EQ(0u, cells[0]);
                EXPECT_EQ(80u, cells[1]);
                EXPECT_EQ(40u, cells[2]);
            } else if (c.opened == kActRowValidationError) {
                EXPECT_EQ(&st->reply, s_validation.reply);
                EXPECT_EQ(c.status, s_validation.status);
            } else {
                EXPECT_EQ(uintptr_t(&st->reply), value);
            }
            if (c.opened != kActRowValidationError) {
                EXPECT_FALSE(FrIsShown(FrGetChild(screen, kActFrLoginChildMotd)));
            }
        }
        FrDestroy(screen);
    }
    EXPECT_TRUE(LogSaw(L"ConstEulaGet(): territory 9 has no agreement"));
}

// Every child notification, with what it calls and where it leaves the screen.
TEST_F(ActFrLogin, ChildNotifications) {
    static const struct {
        const char* name;
        uint32_t openRow;  // opened first (7: none)
        int32_t child;
        uint32_t code;
        std::vector<std::string> calls;
        bool backToLogin;
        int32_t opened;  // a row open afterwards, or -1
    } kCases[] = {
        {"eula accepted", kActRowEula, 10, 6, {"GcEulaAccept 3"}, false, -1},
        {"eula declined", kActRowEula, 10, 7, {"GcSessionReset"}, true, -1},
        {"card submitted", kActRowMatrixCard, 12, 7, {"GcCardAnswer 123"}, false, kActRowMatrixCard},
        {"card cancelled", kActRowMatrixCard, 12, 6, {"GcSessionReset"}, true, -1},
        {"address changed", kActRowChangeEmail, 13, 6, {"GcSessionReset"}, true, -1},
        {"address change cancelled", kActRowChangeEmail, 13, 7, {"GcSessionReset"}, true, -1},
        {"validation: change address", kActRowValidationError, 14, 6, {}, false, kActRowChangeEmail},
        {"validation: cancel", kActRowValidationError, 14, 7, {"GcSessionReset"}, true, -1},
        {"validation: go on", kActRowValidationError, 14, 8, {}, false, -1},
        {"validation: mail sent", kActRowValidationError, 14, 9, {}, true, -1},
        {"account chosen", kActRowChooseAccount, 15, 6, {"GcChooseGameAccount Game2"}, true, -1},
        {"account choice cancelled", kActRowChooseAccount, 15, 7, {"GcCancelRequests 1"}, true, -1},
        {"code entry closed", kActRowCodeEntry, 16, 6, {"GcCancelRequests 1"}, true, -1},
        {"login: choose account", 7, 11, 9, {}, false, kActRowChooseAccount},
        {"login: code entry", 7, 11, 10, {}, false, kActRowCodeEntry},
    };
    static const wchar_t kAnswer[] = L"123";
    static const wchar_t kGame[] = L"Game2";
    static const ActChangeEmailResult kChanged = {0, L"new@example.com", L"server text"};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        HFrame screen = Screen();
        s_territory = -1;
        if (c.openRow < 7) {
            FrShow(Login(screen), 0);
            ActFrLoginOpenDialog(screen, c.openRow, 0, 0);
        }
        s_calls.clear();
        uintptr_t value = c.child == 10 ? 3 : c.child == 12 ? uintptr_t(kAnswer) : c.child == 15 ? uintptr_t(kGame)
                          : c.child == 13 ? uintptr_t(&kChanged) : 0;
        FrNotifyParent(FrGetChild(screen, c.child), c.code, value, 0);
        EXPECT_EQ(c.calls, Actions());
        EXPECT_EQ(c.backToLogin, bool(FrIsShown(Login(screen))));
        if (c.opened >= 0) {
            EXPECT_TRUE(Row(screen, uint32_t(c.opened)));
        }
        if (c.child != 11 && c.opened != int32_t(c.openRow)) {
            EXPECT_FALSE(Row(screen, c.openRow));
        }
        if (c.child == 12 && c.code == 7) {
            EXPECT_FALSE(FrIsEnabled(Row(screen, kActRowMatrixCard)));
        }
        if (c.child == 14 && c.code == 8) {
            // With no agreement and no card the attempt is done.
            EXPECT_EQ(std::vector<uint32_t>{6}, Heard(screen));
        }
        if ((c.child == 14 && c.code == 9) || (c.child == 13 && c.code == 6)) {
            HFrame info = FrGetChild(screen, c.child == 14 ? kActFrLoginChildInfo : kActFrLoginChildAddressChanged);
            ASSERT_TRUE(info);
            // The bottom bar stays what it was.
            EXPECT_TRUE(FrHasHandler(FrGetChild(screen, kActFrLoginChildBottomBar), ActFrLoginBottomBarProc));
            if (c.child == 13) {
                // Closing it closes it and nothing more.
                s_calls.clear();
                FrNotify(info, kUiErrNotifyOk);
                EXPECT_FALSE(FrGetChild(screen, kActFrLoginChildAddressChanged));
                EXPECT_TRUE(Actions().empty());
            }
        }
        notes.clear();
        FrDestroy(screen);
    }
}

TEST_F(ActFrLogin, SimpleChildrenAndParentNotifications) {
    HFrame screen = Screen();
    PrSetFlag(20, 0);
    FrNotify(FrGetChild(screen, 1), kCtlBtnNotifyChecked);
    EXPECT_EQ(1u, PrGetFlag(20));
    FrNotify(FrGetChild(screen, 1), kCtlBtnNotifyUnchecked);
    EXPECT_EQ(0u, PrGetFlag(20));
    // The options button opens the options.
    s_options = false;
    FrRegisterBroadcast(HearOptions, 0x1000016D);
    FrNotify(FrGetChild(screen, kActFrLoginChildOptions), kCtlBtnNotifyClicked);
    FrUnregisterBroadcast(HearOptions, 0x1000016D);
    EXPECT_TRUE(s_options);
    // Closing the screen's information dialog goes on with the agreement
    // step: with no territory and no card the login is done.
    s_territory = 3;  // a row of version 0 in the swapped table
    ConstTableSwap eulas(ConstEulaTable(), Eulas(1, 1, 1, 0));
    LoggedIn(screen, Reply(0, 0), 2);
    ASSERT_TRUE(Row(screen, kActRowValidationError));
    FrNotify(Row(screen, kActRowValidationError), kActValidNotifyMailSent);
    ASSERT_TRUE(FrGetChild(screen, kActFrLoginChildInfo));
    EXPECT_TRUE(Heard(screen).empty());
    FrNotify(FrGetChild(screen, kActFrLoginChildInfo), kUiErrNotifyOk);
    EXPECT_EQ(std::vector<uint32_t>{6}, Heard(screen));
    // The login dialog's 7 and 8 go to the parent: 7 with the region.
    s_locale = 1;
    HFrame other = Screen();
    FrNotify(Login(other), kActDlgLoginNotifyCreate);
    FrNotify(Login(other), kActDlgLoginNotifyManage);
    EXPECT_EQ((std::vector<uint32_t>{7, 8}), Heard(other));
    FrDestroy(other);
}

TEST_F(ActFrLogin, CardAnswerEvent) {
    HFrame screen = Screen();
    LoggedIn(screen, Reply(0, 1, 1, 2, 3), 0);
    HFrame card = Row(screen, kActRowMatrixCard);
    ASSERT_TRUE(card);
    FrNotify(card, kActCardNotifyAnswer, L"99");
    EXPECT_FALSE(FrIsEnabled(card));
    // A refused answer: the card dialog is usable again, the error in front.
    s_calls.clear();
    PostWord(kGcEvtLoginCode, 41);
    EXPECT_TRUE(FrIsEnabled(card));
    EXPECT_EQ(std::vector<std::string>{"Error 7 191 41"}, Calls());
    // Closing the error goes back to the login dialog with a fresh session.
    s_calls.clear();
    FrNotify(FrGetChild(screen, kActFrLoginChildError), kUiErrNotifyOk);
    EXPECT_EQ(std::vector<std::string>{"GcSessionReset"}, Calls());
    EXPECT_FALSE(Row(screen, kActRowMatrixCard));
    EXPECT_TRUE(FrIsShown(Login(screen)));
    // An accepted answer finishes the login.
    LoggedIn(screen, Reply(0, 1, 1, 2, 3), 0);
    PostWord(kGcEvtLoginCode, 0);
    EXPECT_FALSE(Row(screen, kActRowMatrixCard));
    EXPECT_EQ(std::vector<uint32_t>{6}, Heard(screen));
}

// A challenged cell past the card's 81 comes from the server: the screen
// refuses the step itself, as the card dialog's cancel would, with an error
// in front.
TEST_F(ActFrLogin, CardCellPastTheCardIsRefused) {
    HFrame screen = Screen();
    s_calls.clear();
    LoggedIn(screen, Reply(0, 1, 3, 81, 7), 0);
    EXPECT_FALSE(Row(screen, kActRowMatrixCard));
    EXPECT_EQ((std::vector<std::string>{"GcSessionReset", "Error 7 191 4294967295"}), Actions());
    EXPECT_TRUE(FrIsShown(Login(screen)));
    EXPECT_TRUE(Heard(screen).empty());
    EXPECT_TRUE(LogSaw(L"ActFrLoginProc(): matrix card cell 81 is past the card's 81"));
}

TEST_F(ActFrLogin, MotdPanelOnEvent51) {
    HFrame screen = Screen();
    HFrame panel = FrGetChild(screen, kActFrLoginChildMotd);
    ASSERT_TRUE(panel);
    // The panel exists: nothing changes.
    PostWord(kGcEvtDataFile, 0);
    EXPECT_EQ(panel, FrGetChild(screen, kActFrLoginChildMotd));
    // Gone, with the code entry open: made again, hidden.
    FrDestroy(panel);
    FrNotify(Login(screen), kActDlgLoginNotifyCodeEntry, 4u);
    ASSERT_TRUE(Row(screen, kActRowCodeEntry));
    EXPECT_EQ(4u, s_created[16]);
    PostWord(kGcEvtDataFile, 0);
    HFrame made = FrGetChild(screen, kActFrLoginChildMotd);
    ASSERT_TRUE(made);
    EXPECT_FALSE(FrIsShown(made));
}

TEST_F(ActFrLogin, PregameSceneCreatesTheLoginScreen) {
    EXPECT_EQ(ActFrLoginProc, UiPregameGetServices()->loginFrame);
}

TEST_F(ActFrLogin, SendToLoginLogsInWithThePassword) {
    ParamSetString(kParamEmail, L"mail@example.com");
    HFrame screen = Screen();
    ActFrLoginSendToLogin(screen, L"hunter22");
    EXPECT_TRUE(Called("GcPortalLoginStart"));
    EXPECT_EQ(L"mail@example.com", s_account);
    EXPECT_EQ(L"hunter22", s_password);
}

class ActFrLoginDeathTest : public CtlTest::CtlControls {
protected:
    ActLoginServices saved{};
    void SetUp() override {
        CtlControls::SetUp();
        saved = *ActGetServices();
        ActLoginServices d = ActTest::Double();
        *ActGetServices() = d;
    }
    void TearDown() override {
        *ActGetServices() = saved;
        CtlControls::TearDown();
    }
};

TEST_F(ActFrLoginDeathTest, RowAboveSixAsserts) { EXPECT_DEATH(ActFrLoginGetRow(7), "ActFrLogin"); }

// The same row opened twice on one frame; the caption's text needs a
// text context with the one string it names.
void OpenCodeEntryTwice(HFrame parent) {
    PropSet(kPropSlotText, new (MEM_ALLOC(sizeof(TextContext), kMemZero)) TextContext);
    StringFileWriter writer;
    writer.Empty(2);
    TestTextFile::s_file = {writer.Bytes(), true};
    TestTextFile::ServeOneFile(7102, 2);
    HFrame host = FrCreate(parent, 0, 0, ActTest::Dialog, 0, nullptr);
    ActFrLoginOpenDialog(host, kActRowCodeEntry, 0, 0);
    ActFrLoginOpenDialog(host, kActRowCodeEntry, 0, 0);
}

TEST_F(ActFrLoginDeathTest, OpeningAnOpenRowAsserts) { EXPECT_DEATH(OpenCodeEntryTwice(parent), "ActFrLogin"); }

}  // namespace
