/*
 * Tests the pregame scene procedure with doubles for the frames it creates. The service table is
 * swapped for LoginFrame and three Screen procedures, so the scene builds only these doubles. A
 * scene made with an email opens the login frame and state 1; one made without an email opens the
 * select list and state 2. Tests then drive the scene by notifying from its children and sending
 * it messages, and check its state, which children are present, the camera mode and what it passes
 * on. Heard reads the notes kept by the CtlControls base to see the codes the scene reports
 * upward.
 */
#include "UiCardPage.h"
#include "FrContent.h"
#include "UiPregame.h"
#include "MdlTex.h"
#include "UiRootLocal.h"
#include "../../../Engine/Controls/CtlTestSupport.h"
#include <vector>

namespace {

using namespace CtlTest;

// What the login form double was asked to log in with.
std::vector<uintptr_t> s_logins;

// Records the value of each login request and answers control codes with 0, leaving all other
// messages to the default procedure.
uintptr_t LoginForm(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kUiLoginFrameLogin)
        s_logins.push_back(w);
    return m->code >= kFrFirstControlCode ? 0 : FrDefProc(m, w, l);
}
// The login frame double: its login form as child 11.
uintptr_t LoginFrame(const FrMessage* m, uintptr_t w, uintptr_t l) {
    // The form is created as soon as the frame is, so the scene can reach it through the login
    // frame as child kUiPregameLoginChildForm.
    if (m->code == kFrCodeCreate)
        FrCreate(m->frame, 0, kUiPregameLoginChildForm, LoginForm, 0, nullptr);
    return m->code >= kFrFirstControlCode ? 0 : FrDefProc(m, w, l);
}
// Stands in for every other screen and creates no children.
uintptr_t Screen(const FrMessage* m, uintptr_t w, uintptr_t l) {
    return m->code >= kFrFirstControlCode ? 0 : FrDefProc(m, w, l);
}

class UiPregame : public CtlControls {
protected:
    // The real table, saved so TearDown can restore it and tests can compare against its entries.
    UiPregameServices saved{};
    void SetUp() override {
        CtlControls::SetUp();
        saved = *UiPregameGetServices();
        *UiPregameGetServices() = {LoginFrame, Screen, Screen, Screen};
        s_logins.clear();
    }
    void TearDown() override {
        *UiPregameGetServices() = saved;
        CtlControls::TearDown();
    }
    // The email is passed as the creation value; a null email takes the select path.
    HFrame Scene(const wchar_t* email) { return FrCreate(parent, 0, 5, UiPregameProc, uintptr_t(email), nullptr); }
    static uint32_t State(HFrame scene) { return uint32_t(FrSendMessage(scene, kUiPregameGetState, 0, 0)); }
    // Only notes from the scene itself with codes 6 and up count; codes below 6 are left out.
    std::vector<std::pair<uint32_t, uintptr_t>> Heard(HFrame scene) const {
        std::vector<std::pair<uint32_t, uintptr_t>> out;
        for (const Note& n : notes)
            if (n.frame == scene && n.code >= 6)
                out.push_back({n.code, n.wparam});
        return out;
    }
};

TEST_F(UiPregame, EmailOpensLoginElseSelect) {
    HFrame withMail = Scene(L"a@b.c");
    EXPECT_TRUE(FrGetChild(withMail, kUiPregameChildLogin));
    EXPECT_FALSE(FrGetChild(withMail, kUiPregameChildSelect));
    EXPECT_TRUE(FrGetChild(withMail, kUiPregameChildIndicator));
    EXPECT_EQ(1u, State(withMail));
    EXPECT_EQ(0u, UiPregameGetCamera(withMail)->mode);
    // The style bit 0x40 on the scene's record is set on the email path.
    EXPECT_TRUE(FrGetRecord(withMail)->style & 0x40);
    // The scene's lighting halves the light of models lit under it.
    EXPECT_EQ(1u, ModelGetLightingMode());
    FrDestroy(withMail);
    // Destroying the scene puts the lighting mode back to 0.
    EXPECT_EQ(0u, ModelGetLightingMode());
    HFrame without = Scene(nullptr);
    EXPECT_FALSE(FrGetChild(without, kUiPregameChildLogin));
    EXPECT_TRUE(FrGetChild(without, kUiPregameChildSelect));
    EXPECT_EQ(2u, State(without));
    EXPECT_EQ(3u, UiPregameGetCamera(without)->mode);
}

TEST_F(UiPregame, PreviewStateWinsOverTheSelectList) {
    HFrame scene = Scene(nullptr);
    // Notification 8 from the select list opens the creation view and state 3, hiding the list
    // rather than destroying it.
    FrNotifyParent(FrGetChild(scene, kUiPregameChildSelect), 8, 0, 0);
    ASSERT_TRUE(FrGetChild(scene, kUiPregameChildSelect));
    EXPECT_TRUE(FrGetChild(scene, kUiPregameChildCreate));
    EXPECT_EQ(3u, State(scene));
    EXPECT_FALSE(FrIsShown(FrGetChild(scene, kUiPregameChildSelect)));
    // The preview's back: select again.
    FrNotifyParent(FrGetChild(scene, kUiPregameChildCreate), 6, 0, 0);
    EXPECT_EQ(2u, State(scene));
    EXPECT_TRUE(FrIsShown(FrGetChild(scene, kUiPregameChildSelect)));
    // Going back also restores the select camera mode 3.
    EXPECT_EQ(3u, UiPregameGetCamera(scene)->mode);
}

// Character creation starts on the character-type card page.
TEST_F(UiPregame, TheCreationViewIsTheCardPage) { EXPECT_EQ(FrProc(UiCardPageProc), saved.createPreview); }

TEST_F(UiPregame, AutoLoginGoesToTheLoginForm) {
    HFrame scene = Scene(L"a@b.c");
    // Email, password and name; the form receives only the password, as its wparam.
    UiLoginRecord record = {L"a@b.c", L"secret", L"Rurik"};
    FrSendMessage(scene, kUiPregameAutoLogin, uintptr_t(&record), 0);
    // The form logs in with its own account field and the switches'
    // password: the password alone goes.
    ASSERT_EQ(1u, s_logins.size());
    EXPECT_STREQ(L"secret", reinterpret_cast<const wchar_t*>(s_logins[0]));
}

TEST_F(UiPregame, ChildNotifications) {
    struct Case {
        int32_t child;
        uint32_t code;
        uintptr_t value;
        uint32_t heard;  // 0: nothing for the screen manager
    };
    // In the first case, login notification 6 with value 41 reaches the screen manager as code 11
    // with wparam 41; in the last, select notification 9 passes nothing on.
    static const Case kCases[] = {
        {kUiPregameChildLogin, 6, 41, 11}, {kUiPregameChildLogin, 7, 42, 6},  {kUiPregameChildLogin, 8, 0, 9},
        {kUiPregameChildSelect, 6, 0, 7},  {kUiPregameChildSelect, 12, 43, 10}, {kUiPregameChildSelect, 14, 44, 12},
        {kUiPregameChildSelect, 16, 45, 13}, {kUiPregameChildCreate, 7, 46, 14}, {kUiPregameChildSelect, 9, 0, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << "child " << c.child << " notification " << c.code);
        // A fresh scene for each case keeps earlier state changes out. The select and create
        // children are added by hand because a scene made with an email starts with only the login
        // frame.
        HFrame scene = Scene(L"a@b.c");
        FrCreate(scene, 0x80, kUiPregameChildSelect, Screen, 0, nullptr);
        FrCreate(scene, 0x80, kUiPregameChildCreate, Screen, 0, nullptr);
        // Notes from building the scene are cleared so only the effects of the notification are
        // heard.
        notes.clear();
        FrNotifyParent(FrGetChild(scene, c.child), c.code, c.value, 0);
        auto heard = Heard(scene);
        if (c.heard) {
            ASSERT_EQ(1u, heard.size());
            EXPECT_EQ(c.heard, heard[0].first);
            EXPECT_EQ(c.value, heard[0].second);
        } else {
            EXPECT_TRUE(heard.empty());
        }
        FrDestroy(scene);
    }
    // Select's notification 11: back to the login frame.
    HFrame scene = Scene(nullptr);
    // Leaving select returns the scene to state 1 and the login camera mode 0.
    FrNotifyParent(FrGetChild(scene, kUiPregameChildSelect), 11, 0, 0);
    EXPECT_EQ(1u, State(scene));
    EXPECT_EQ(0u, UiPregameGetCamera(scene)->mode);
}

TEST_F(UiPregame, CharacterDataShowsSelect) {
    HFrame scene = Scene(L"a@b.c");
    // Character data moves the scene to select at once, while the login frame stays behind,
    // disabled, to fade.
    FrSendMessage(scene, kUiPregameCharacterData, 0, 0);
    EXPECT_EQ(2u, State(scene));
    HFrame login = FrGetChild(scene, kUiPregameChildLogin);
    ASSERT_TRUE(login);
    EXPECT_FALSE(FrIsEnabled(login));
    // The login frame fades out over a quarter second and goes, leaving
    // the select list alone on the scene.
    FrContentUpdate(0.125f);
    // Half of the quarter second leaves the alpha at about 0.5.
    EXPECT_NEAR(0.5f, FrGetAlpha(login), 0.01f);
    FrContentUpdate(0.25f);
    // This extra small update comes after the fade has ended; once it has run, the login child is
    // gone.
    FrContentUpdate(0.01f);
    EXPECT_FALSE(FrGetChild(scene, kUiPregameChildLogin));
    EXPECT_TRUE(FrGetChild(scene, kUiPregameChildSelect));
    // kUiPregameSetModeCode sets the camera mode to its wparam.
    FrSendMessage(scene, kUiPregameSetModeCode, 2, 0);
    EXPECT_EQ(2u, UiPregameGetCamera(scene)->mode);
}

}  // namespace
