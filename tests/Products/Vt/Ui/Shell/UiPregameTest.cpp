#include "FrCodes.h"
#include "UiCardPage.h"
#include "FrCache.h"
#include "FrContent.h"
#include "FrLocal.h"
#include "LiveObjectCheck.h"
#include "LogWatch.h"
#include "SummaryDataWriter.h"
#include "CharData.h"
#include "UiChModel.h"
#include "UiChRename.h"
#include "UiPregame.h"
#include "MdlTex.h"
#include "UiRootLocal.h"
#include "UiPregameLocal.h"
#include "UiChSelector.h"
#include "ActCodes.h"
#include "CrAppearance.h"
#include "CrCodes.h"
#include "CrContext.h"
#include "CrPages.h"
#include "TextMemoryFile.h"
#include "../../../../Engine/Controls/CtlTestSupport.h"
#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace CtlTest;

// What the login form double was asked to log in with.
std::vector<uintptr_t> s_logins;

uintptr_t LoginForm(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kActDlgLoginWithPassword.code)
        s_logins.push_back(w);
    return m->code >= kFrFirstControlCode ? 0 : FrDefProc(m, w, l);
}
// The login frame double: its login form as child 11.
uintptr_t LoginFrame(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kFrCodeCreate.code)
        FrCreate(m->frame, 0, kUiPregameLoginChildForm, LoginForm, 0, nullptr);
    return m->code >= kFrFirstControlCode ? 0 : FrDefProc(m, w, l);
}
uintptr_t Screen(const FrMessage* m, uintptr_t w, uintptr_t l) {
    return m->code >= kFrFirstControlCode ? 0 : FrDefProc(m, w, l);
}

// The archive and the download layer as the dressing and the music see
// them: the files present, what was asked for and what was played.
std::set<uint32_t> s_present;
std::vector<uint32_t> s_requested;
std::vector<std::pair<uint32_t, uint32_t>> s_played;
const UiPregameFileServices kFiles = {
    [](uint32_t id) { return s_present.count(id) != 0; },
    [](uint32_t count, const uint32_t* ids) { s_requested.insert(s_requested.end(), ids, ids + count); },
    [](uint32_t item, Array<uint32_t>* files) { files->Add(item + 1000); },
    [](uint32_t item) { return item < 500; },
    [](uint32_t item) { return item % 100; },
    [](uint32_t, uint32_t) { return true; },
    [](uint32_t id, uint32_t flags) { s_played.push_back({id, flags}); },
};

// The character models' composites: counted stand-ins; what is put on them
// is written down.
std::vector<std::string> s_worn;
float s_bodyScale = 1.0f;  // every character model's scale
uintptr_t s_nextHandle = 0x100;
uint32_t s_composites = 0;
HHandle Fake() { return reinterpret_cast<HHandle>(s_nextHandle++); }
const UiChModelServices kCharacters = {
    [](uint32_t, Vec3, HModel* model) {
        ++s_composites;
        *model = Fake();
        return Fake();
    },
    [](HHandle, uint32_t, float*) { return true; },
    [](HHandle, uint32_t item, uint32_t colour, uint32_t variant) {
        s_worn.push_back(std::to_string(item) + "/" + std::to_string(colour) + "/" + std::to_string(variant));
    },
    [](HHandle) { s_worn.push_back("clear"); },
    [](HHandle) {},
    [](HHandle, HModel, const uint32_t* items, uint32_t slot) {
        s_worn.push_back("slot " + std::to_string(slot) + " " + std::to_string(items[slot]));
    },
    // The default outfit: 900 + 10 x the profession + the slot.
    [](uint32_t, uint32_t profession, uint32_t slot, uint32_t*) { return 900 + 10 * profession + slot; },
    [](uint32_t index) { return index == 0 ? 1u : 0u; },
    [] { return 0u; },
    [](uint32_t) -> HModel { return nullptr; },
    [](HModel) { return 1u; },
    [](HModel, Vec3, Vec3) {},
    [](HModel) { return s_bodyScale; },
    [](HModel, uint32_t) {},
    [](HModel, uint32_t) {},
    [](HModel, uint32_t) {},
    [](HModel) { return 0u; },
    [](HModel, uint32_t, HModel) {},
    [](HModel, uint32_t, HModel) {},
    [](HModel, uint32_t, Array<Vec3>*) {},
    [](HModel, uint32_t, uint32_t* count, uint32_t* first) { *count = *first = 0; },
    [](HModel, uint32_t) { return 1.0f; },
    [](HModel, uint32_t, uint8_t) {},
    [](HModel, Array<HGrModel>*, float) {},
    [](uint32_t, const HGrModel*) { return 0.0f; },
    [](HHandle h) { return h; },
    [](HHandle) {},
};

// A character list entry with version-6 summary data: appearance 0x30
// (profession 0) unless given, chapter 1, the items given as {id, colour,
// variant}.
GcApi::CCharacter Entry(const wchar_t* name, std::initializer_list<std::array<uint32_t, 3>> items, uint32_t flag = 0,
                        uint32_t appearance = 0x30) {
    GcApi::CCharacter e = {};
    wcsncpy(e.name, name, 19);
    SummaryData d = SummaryHeader(6, 0, 0, appearance, 0, SummaryPacked(1, 5, 0, 0, flag), uint32_t(items.size()));
    for (const auto& i : items)
        d.Item(i[0], i[1], int(i[2]));
    e.dataSize = uint32_t(d.bytes.size());
    memcpy(e.data, d.bytes.data(), d.bytes.size());
    return e;
}

class UiPregame : public CtlControls {
protected:
    UiPregameServices saved{};
    std::vector<CUiChModel*> characters;
    LiveObjectCheck live;
    // A character added by the select list, as the list does it: its own
    // reference goes once the notification has been heard.
    CUiChModel* Add(HFrame scene, const GcApi::CCharacter& entry) {
        CUiChModel* m = UiChModelCreate();
        UiChModelAddRef(m);
        characters.push_back(m);
        const CharSelectorAddRecord add = {&entry, m};
        FrNotifyParent(FrGetChild(scene, kUiPregameChildSelect), kCharSelectNotifyAddEntry.code, uintptr_t(&add), 0);
        return m;
    }
    void Blank(HFrame scene) {
        const CharSelectorAddRecord blank = {nullptr, nullptr};
        FrNotifyParent(FrGetChild(scene, kUiPregameChildSelect), kCharSelectNotifyAddEntry.code, uintptr_t(&blank), 0);
    }
    void SetUp() override {
        CtlControls::SetUp();
        saved = *UiPregameGetServices();
        *UiPregameGetServices() = {LoginFrame, Screen, Screen, Screen};
        UiPregameSetFileServices(&kFiles);
        UiChModelSetServices(&kCharacters);
        s_worn.clear();
        s_composites = 0;
        s_bodyScale = 1.0f;
        s_logins.clear();
        live.Start(LiveFrameKinds());
        s_present.clear();
        s_requested.clear();
        s_played.clear();
    }
    void TearDown() override {
        FrDestroyChildren(parent);
        for (CUiChModel* m : characters)
            UiChModelRelease(m);
        characters.clear();
        live.Finish();
        *UiPregameGetServices() = saved;
        UiPregameSetFileServices(nullptr);
        UiChModelSetServices(nullptr);
        CtlControls::TearDown();
        EXPECT_EQ(0u, UiChModelLiveCount());
    }
    HFrame Scene(const wchar_t* email) { return FrCreate(parent, 0, 5, UiPregameProc, uintptr_t(email), nullptr); }
    static uint32_t State(HFrame scene) { return uint32_t(FrSend(scene, kUiPregameGetState)); }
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
    EXPECT_TRUE(FrGetRecord(withMail)->style & 0x40);
    // The scene's lighting halves the light of models lit under it.
    EXPECT_EQ(1u, ModelGetLightingMode());
    FrDestroy(withMail);
    EXPECT_EQ(0u, ModelGetLightingMode());
    HFrame without = Scene(nullptr);
    EXPECT_FALSE(FrGetChild(without, kUiPregameChildLogin));
    EXPECT_TRUE(FrGetChild(without, kUiPregameChildSelect));
    EXPECT_EQ(2u, State(without));
    EXPECT_EQ(3u, UiPregameGetCamera(without)->mode);
}

// While the interface is hidden the scene is still drawn; the screens on
// it are not.
TEST_F(UiPregame, SceneStaysWhileTheInterfaceHides) {
    HFrame scene = Scene(L"a@b.c");
    FrSetRect(scene, {0, 0}, {1280, 800});
    FrLayoutAll();
    HFrame login = FrGetChild(scene, kUiPregameChildLogin);
    ASSERT_TRUE(login);
    auto drawn = [](HFrame f) {
        uint32_t count = 0;
        FrFrame* const* list = FrCacheGetDrawList(&count);
        return std::find(list, list + count, FrGetRecord(f)) != list + count;
    };
    EXPECT_TRUE(drawn(scene));
    EXPECT_TRUE(drawn(login));
    struct Hidden {
        Hidden() { FrShowUi(0); }
        ~Hidden() { FrShowUi(1); }
    } hidden;
    EXPECT_TRUE(drawn(scene));
    EXPECT_FALSE(drawn(login));
}

TEST_F(UiPregame, PreviewStateWinsOverTheSelectList) {
    HFrame scene = Scene(nullptr);
    const CharSelectorAddRecord blank = {nullptr, nullptr};
    FrNotifyParent(FrGetChild(scene, kUiPregameChildSelect), kCharSelectNotifyAddEntry.code, uintptr_t(&blank), 0);
    FrNotifyParent(FrGetChild(scene, kUiPregameChildSelect), kCharSelectNotifyCreate.code, 0, 0);
    ASSERT_TRUE(FrGetChild(scene, kUiPregameChildSelect));
    EXPECT_TRUE(FrGetChild(scene, kUiPregameChildCreate));
    EXPECT_EQ(3u, State(scene));
    EXPECT_FALSE(FrIsShown(FrGetChild(scene, kUiPregameChildSelect)));
    // The preview's back: select again.
    FrNotifyParent(FrGetChild(scene, kUiPregameChildCreate), kUiCardPageNotifyBack.code, 0, 0);
    EXPECT_EQ(2u, State(scene));
    EXPECT_TRUE(FrIsShown(FrGetChild(scene, kUiPregameChildSelect)));
    EXPECT_EQ(3u, UiPregameGetCamera(scene)->mode);
}

// Character creation starts on the character-type card page.
TEST_F(UiPregame, TheCreationViewIsTheCardPage) { EXPECT_EQ(FrProc(UiCardPageProc), saved.createPreview); }

TEST_F(UiPregame, AutoLoginGoesToTheLoginForm) {
    HFrame scene = Scene(L"a@b.c");
    UiLoginRecord record = {L"a@b.c", L"secret", L"Rurik"};
    FrSend(scene, kUiPregameAutoLogin, &record);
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
    static const Case kCases[] = {
        {kUiPregameChildLogin, kActFrLoginNotifyDone.code, 41, kUiPregameNotifyLoggedIn.code},
        {kUiPregameChildLogin, kActFrLoginNotifyCreate.code, 42, kUiPregameNotifyAccountCreate.code},
        {kUiPregameChildLogin, 8, 0, kUiPregameNotifyAccountManage.code},
        {kUiPregameChildSelect, kCharSelectNotifyEditAccount.code, 0, kUiPregameNotifyAccountEdit.code},
        {kUiPregameChildSelect, 12, 43, 10},
        {kUiPregameChildSelect, kCharSelectNotifyPlay.code, 44, kUiPregameNotifyPlay.code},
        {kUiPregameChildSelect, kCharSelectNotifyEmail.code, 45, kUiPregameNotifyEmail.code},
        {kUiPregameChildCreate, kUiCardPageNotifyNext.code, 46, kUiPregameNotifyCreate.code},
        {kUiPregameChildSelect, kCharSelectNotifyRefill.code, 0, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << "child " << c.child << " notification " << c.code);
        HFrame scene = Scene(L"a@b.c");
        FrCreate(scene, 0x80, kUiPregameChildSelect, Screen, 0, nullptr);
        FrCreate(scene, 0x80, kUiPregameChildCreate, Screen, 0, nullptr);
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
    FrNotifyParent(FrGetChild(scene, kUiPregameChildSelect), kCharSelectNotifyLogout.code, 0, 0);
    EXPECT_EQ(1u, State(scene));
    EXPECT_EQ(0u, UiPregameGetCamera(scene)->mode);
}

TEST_F(UiPregame, CharacterDataShowsSelect) {
    HFrame scene = Scene(L"a@b.c");
    FrSend(scene, kUiPregameCharacterData);
    EXPECT_EQ(2u, State(scene));
    HFrame login = FrGetChild(scene, kUiPregameChildLogin);
    ASSERT_TRUE(login);
    EXPECT_FALSE(FrIsEnabled(login));
    // The login frame fades out over a quarter second and goes, leaving
    // the select list alone on the scene.
    FrContentUpdate(0.125f);
    EXPECT_NEAR(0.5f, FrGetAlpha(login), 0.01f);
    FrContentUpdate(0.25f);
    FrContentUpdate(0.01f);
    EXPECT_FALSE(FrGetChild(scene, kUiPregameChildLogin));
    EXPECT_TRUE(FrGetChild(scene, kUiPregameChildSelect));
    FrSend(scene, kUiPregameSetModeCode, 2);
    EXPECT_EQ(2u, UiPregameGetCamera(scene)->mode);
}

// Items 5 and 6 have models (files 1005 and 1006); 117 is headgear
// (class 17) that shows only where the character showed it.
TEST_F(UiPregame, CharacterWaitsInItsDefaultLookForItsFiles) {
    static const struct {
        uint32_t flag;
        std::vector<std::string> dressed;
    } kCases[] = {
        {0, {"clear", "5/7/1", "6/8/2"}},
        {1, {"clear", "5/7/1", "6/8/2", "117/9/0"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.flag);
        s_present.clear();
        s_requested.clear();
        HFrame scene = Scene(nullptr);
        const GcApi::CCharacter entry = Entry(L"Aren", {{5, 7, 1}, {6, 8, 2}, {117, 9, 0}}, c.flag);
        s_worn.clear();
        CUiChModel* model = Add(scene, entry);
        EXPECT_EQ(2u, UiChModelGetRefCount(model)) << "the slot holds its own reference";
        // The files are asked for, and the character wears the default
        // outfit of the first profession meanwhile (it has none).
        EXPECT_EQ((std::vector<uint32_t>{134812, 1005, 1006, 1117}), s_requested);
        EXPECT_EQ((std::vector<std::string>{"clear", "910/1/1", "911/1/1", "912/1/1", "913/1/1"}), s_worn);
        s_worn.clear();
        s_present = {1005, 1006};
        FrTimerRun(0.5f);
        EXPECT_TRUE(s_worn.empty()) << "dressed before the second came round";
        FrTimerRun(0.6f);
        EXPECT_TRUE(s_worn.empty()) << "dressed while a file is missing";
        s_present.insert(1117);
        FrTimerRun(1.0f);
        EXPECT_EQ(c.dressed, s_worn);
        s_worn.clear();
        FrTimerRun(1.0f);
        EXPECT_TRUE(s_worn.empty()) << "the queue is empty once dressed";
        FrDestroy(scene);
    }
}

// The look a character waits in: its own profession's, or the first
// profession's when it has none or one past the table; the outfit follows
// the look.
TEST_F(UiPregame, DefaultLookFallsBackToTheFirstProfession) {
    static const struct {
        uint32_t profession;  // the summary's appearance field 3
        uint32_t worn;        // the profession whose look the character takes
    } kCases[] = {{0, 1}, {3, 3}, {10, 10}, {11, 1}, {15, 1}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.profession);
        HFrame scene = Scene(nullptr);
        const uint32_t appearance = 0x30 | CharDataAppearanceSet(3, c.profession);
        const GcApi::CCharacter entry = Entry(L"Aren", {{5, 7, 1}}, 0, appearance);
        s_worn.clear();
        CUiChModel* model = Add(scene, entry);
        EXPECT_EQ(c.worn, CharDataAppearanceGet(3, UiChModelGetAppearance(model)));
        EXPECT_EQ(appearance & ~CharDataAppearanceSet(3, 15), UiChModelGetAppearance(model) & ~CharDataAppearanceSet(3, 15))
            << "only the profession changes";
        const std::string first = std::to_string(900 + 10 * c.worn);
        ASSERT_EQ(5u, s_worn.size());
        EXPECT_EQ(first + "/1/1", s_worn[1]);
        FrDestroy(scene);
    }
}

TEST_F(UiPregame, CharacterWithItsFilesIsDressedAtOnce) {
    s_present = {1005};
    HFrame scene = Scene(nullptr);
    const GcApi::CCharacter entry = Entry(L"Aren", {{5, 7, 1}});
    Add(scene, entry);
    EXPECT_EQ((std::vector<std::string>{"clear", "5/7/1"}), s_worn);
    EXPECT_EQ(1u, s_composites);
}

TEST_F(UiPregame, UnreadableSummaryIsLoggedAndTheCharacterStillStands) {
    LogWatch log;
    HFrame scene = Scene(nullptr);
    GcApi::CCharacter entry = Entry(L"M\u00EFra", {});
    entry.dataSize = 1;
    entry.data[0] = 7;  // a single byte other than 0 is no summary
    Add(scene, entry);
    EXPECT_EQ(1, log.Count(L"Character summary invalid for 'M\u00EFra'.  Please log in with this character to correct the problem."));
    EXPECT_EQ(1u, s_composites) << "the character is made from the empty summary";
}

// The select list's notifications about the characters, row by row.
TEST_F(UiPregame, SlotNotifications) {
    HFrame scene = Scene(nullptr);
    HFrame select = FrGetChild(scene, kUiPregameChildSelect);
    const GcApi::CCharacter aren = Entry(L"Aren", {}), mira = Entry(L"Mira", {});
    CUiChModel* first = Add(scene, aren);
    Blank(scene);
    CUiChModel* second = Add(scene, mira);
    // 15: the slot of that name is shown, select is not told.
    notes.clear();
    FrNotifyParent(select, kCharSelectNotifySelected.code, uintptr_t(L"Mira"), 0);
    EXPECT_EQ(2, UiPregameGetShownSlot(scene));
    EXPECT_TRUE(Heard(scene).empty());
    // 13: the renamed slot answers to its new name only.
    CharRenameResult rename = {};
    wcscpy(rename.oldName, L"Aren");
    wcscpy(rename.newName, L"Aren Vale");
    FrNotifyParent(select, kCharSelectNotifyRenamed.code, uintptr_t(&rename), 0);
    FrNotifyParent(select, kCharSelectNotifySelected.code, uintptr_t(L"Aren"), 0);
    EXPECT_EQ(-1, UiPregameGetShownSlot(scene)) << "no slot has the old name";
    FrNotifyParent(select, kCharSelectNotifySelected.code, uintptr_t(L"Aren Vale"), 0);
    EXPECT_EQ(0, UiPregameGetShownSlot(scene));
    // 10: the slot of that name lets its model go.
    FrNotifyParent(select, kCharSelectNotifyDeleted.code, uintptr_t(L"Aren Vale"), 0);
    EXPECT_EQ(1u, UiChModelGetRefCount(first));
    EXPECT_EQ(-1, UiPregameGetShownSlot(scene));
    EXPECT_EQ(2u, UiChModelGetRefCount(second));
    // 9: every slot goes.
    FrNotifyParent(select, kCharSelectNotifyRefill.code, 0, 0);
    EXPECT_EQ(1u, UiChModelGetRefCount(second));
}

// Character creation: the chosen blank slot takes a new character, which
// takes the appearance and items it is sent, and goes when creation ends.
TEST_F(UiPregame, CreationCharacterInTheChosenSlot) {
    HFrame scene = Scene(nullptr);
    const GcApi::CCharacter aren = Entry(L"Aren", {});
    Add(scene, aren);
    Blank(scene);
    Blank(scene);
    FrNotifyParent(FrGetChild(scene, kUiPregameChildSelect), kCharSelectNotifyCreate.code, 2, 0);
    int32_t slot = 0;
    FrSend(scene, kUiPregameGetCreateSlot, {}, &slot);
    EXPECT_EQ(-1, slot) << "no creation slot before creation starts";
    const uint32_t before = UiChModelLiveCount();
    FrSend(scene, kUiPregameCreateStarts);
    EXPECT_EQ(before + 1, UiChModelLiveCount());
    FrSend(scene, kUiPregameGetCreateSlot, {}, &slot);
    EXPECT_EQ(2, slot);
    EXPECT_FALSE(FrIsShown(FrGetChild(scene, kUiPregameChildCreate)));
    EXPECT_FALSE(FrIsEnabled(FrGetChild(scene, kUiPregameChildSelect)));
    s_composites = 0;
    FrSend(scene, kUiPregameAppearance, 0x30);
    EXPECT_EQ(1u, s_composites);
    s_worn.clear();
    FrSend(scene, kUiPregameItem, 44, 3);
    FrSend(scene, kUiPregameItem, 45, 9);  // no such equipment slot: refused
    EXPECT_EQ((std::vector<std::string>{"slot 3 44"}), s_worn);
    // A second start keeps the character it has.
    FrSend(scene, kUiPregameCreateStarts);
    EXPECT_EQ(before + 1, UiChModelLiveCount());
    FrSend(scene, kUiPregameCreateEnded);
    EXPECT_EQ(before, UiChModelLiveCount());
    EXPECT_TRUE(FrIsShown(FrGetChild(scene, kUiPregameChildCreate)));
    FrSend(scene, kUiPregameGetCreateSlot, {}, &slot);
    EXPECT_EQ(-1, slot);
}

// The appearance of the character being made sets the last scene model's
// height: it takes the character's scale; one the model layer cannot take
// is refused and the model keeps what it had.
TEST_F(UiPregame, CreationAppearanceSetsTheLastModelsHeight) {
    static const struct {
        float scale;
        float kept;  // the last model's scale afterwards
        int logged;
    } kCases[] = {{1.25f, 1.25f, 0}, {0.8f, 0.8f, 0}, {0.0f, 0.8f, 1}, {-2.0f, 0.8f, 1}, {20000.0f, 0.8f, 1},
                  {std::numeric_limits<float>::quiet_NaN(), 0.8f, 1}};
    LogWatch log;
    HFrame scene = Scene(nullptr);
    Blank(scene);
    FrNotifyParent(FrGetChild(scene, kUiPregameChildSelect), kCharSelectNotifyCreate.code, 0, 0);
    HModel last = UiPregameGetSceneModel(scene, 8);
    ASSERT_TRUE(last);
    FrSend(scene, kUiPregameAppearance, 0x30);
    EXPECT_EQ(1.0f, ModelGetScale(last)) << "no character being made, nothing changes";
    FrSend(scene, kUiPregameCreateStarts);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.scale);
        s_bodyScale = c.scale;
        const int before = log.Count(L"is no model scale");
        FrSend(scene, kUiPregameAppearance, 0x30);
        EXPECT_EQ(c.kept, ModelGetScale(last));
        EXPECT_EQ(c.logged, log.Count(L"is no model scale") - before);
    }
    for (uint32_t i = 0; i + 1 < 9; ++i)
        EXPECT_EQ(1.0f, ModelGetScale(UiPregameGetSceneModel(scene, i))) << "model " << i;
}

// Creation that starts with every slot taken (the game server's event)
// leaves the scene as it is.
TEST_F(UiPregame, CreationWithoutAFreeSlotIsRefused) {
    LogWatch log;
    HFrame scene = Scene(nullptr);
    const GcApi::CCharacter aren = Entry(L"Aren", {});
    Add(scene, aren);
    const uint32_t before = UiChModelLiveCount();
    FrSend(scene, kUiPregameCreateStarts);
    EXPECT_EQ(before, UiChModelLiveCount());
    EXPECT_EQ(1, log.Count(L"no free character slot"));
    int32_t slot = 0;
    FrSend(scene, kUiPregameGetCreateSlot, {}, &slot);
    EXPECT_EQ(-1, slot);
}

// Code 83 hides and shows the screen of the state; the select screen's
// character comes back with it.
TEST_F(UiPregame, EnableShowsTheCurrentScreen) {
    HFrame scene = Scene(nullptr);
    const GcApi::CCharacter aren = Entry(L"Aren", {});
    Add(scene, aren);
    HFrame select = FrGetChild(scene, kUiPregameChildSelect);
    FrNotifyParent(select, kCharSelectNotifySelected.code, uintptr_t(L"Aren"), 0);
    FrSend(scene, kUiPregameEnable);
    EXPECT_FALSE(FrIsShown(select));
    FrNotifyParent(select, kCharSelectNotifySelected.code, 0, 0);  // nothing shown while hidden
    EXPECT_EQ(-1, UiPregameGetShownSlot(scene));
    FrSend(scene, kUiPregameEnable, 1);
    EXPECT_TRUE(FrIsShown(select));
    EXPECT_EQ(0, UiPregameGetShownSlot(scene));
    FrDestroy(scene);
    HFrame login = Scene(L"a@b.c");
    FrSend(login, kUiPregameEnable, 0);
    EXPECT_FALSE(FrIsShown(FrGetChild(login, kUiPregameChildLogin)));
}

// Leaving the world with a first word set brings the login screen back;
// the leave-to-login event asks for that with zeros, which changes nothing.
TEST_F(UiPregame, WorldEventsBringTheLoginBack) {
    HFrame scene = Scene(nullptr);
    FrBroadcast(kUiEvtTravelCancelled);
    EXPECT_EQ(2u, State(scene));
    const uint32_t leave[2] = {1, 0};
    FrBroadcast(kMsCliEventWorldReady.code, uintptr_t(leave), 0);
    EXPECT_EQ(1u, State(scene));
    EXPECT_EQ(0u, UiPregameGetCamera(scene)->mode);
}

// Mouse codes reach the procedure as the framework calls it.
uintptr_t Call(HFrame scene, uint32_t code, uintptr_t wparam) {
    for (FrHandler& h : FrGetRecord(scene)->chain.handlers)
        if (h.proc == UiPregameProc) {
            FrMessage m{scene, code, &h.userData, 0, kFrHandlerCreated, 0};
            return UiPregameProc(&m, wparam, 0);
        }
    ADD_FAILURE() << "no pre-game procedure on the frame";
    return 0;
}

// A middle drag turns the camera, a right drag and the wheel move it nearer
// or further within the zoom's limits; the login mode takes none of them.
TEST_F(UiPregame, MouseTurnsAndZoomsTheCamera) {
    HFrame scene = Scene(nullptr);
    const UiPregameCamera* camera = UiPregameGetCamera(scene);
    ASSERT_EQ(3u, camera->mode);
    constexpr uint32_t kRightBit = 2, kMiddleBit = 4;  // the frame's numbering
    FrMouseMsg drag = {0, 0, 100, 0, 1, kMiddleBit, 0};
    Call(scene, kFrCodeMouseCaptured.code, uintptr_t(&drag));
    EXPECT_NEAR(100 * kUiPregameDragTurnRate, camera->yaw.current, 1e-5f);
    EXPECT_EQ(camera->yaw.current, camera->yaw.target);
    EXPECT_EQ(100.0f, camera->distance.current);
    drag = {0, 0, 0, 0.01f, 1, kRightBit, 0};
    Call(scene, kFrCodeMouseCaptured.code, uintptr_t(&drag));
    EXPECT_NEAR(92.5f, camera->distance.current, 1e-4f);
    drag.y = 1;
    Call(scene, kFrCodeMouseCaptured.code, uintptr_t(&drag));
    EXPECT_EQ(kUiPregameDistanceMin, camera->distance.current) << "a long drag is clamped";
    FrMouseMsg wheel = {uint32_t(-120), 0, 0, 0, 1, 0, 0};
    Call(scene, kFrCodeMouseWheel.code, uintptr_t(&wheel));
    EXPECT_NEAR(kUiPregameDistanceMin + 120 * 0.114583336f, camera->distance.current, 1e-3f);
    FrSend(scene, kUiPregameSetModeCode);
    const float yaw = camera->yaw.current, distance = camera->distance.current;
    drag = {0, 0, 100, 0, 1, kMiddleBit, 0};
    Call(scene, kFrCodeMouseCaptured.code, uintptr_t(&drag));
    Call(scene, kFrCodeMouseWheel.code, uintptr_t(&wheel));
    EXPECT_EQ(yaw, camera->yaw.current);
    EXPECT_EQ(distance, camera->distance.current);
}

// The music plays once its file is there: at once, or from the timer that
// looks each second.
TEST_F(UiPregame, MusicWhenItsFileIsThere) {
    s_present = {96693};
    HFrame scene = Scene(nullptr);
    EXPECT_EQ((std::vector<std::pair<uint32_t, uint32_t>>{{96693, 65}}), s_played);
    FrTimerRun(2.0f);
    EXPECT_EQ(1u, s_played.size());
    FrDestroy(scene);
    s_played.clear();
    s_present.clear();
    Scene(nullptr);
    FrTimerRun(0.01f);
    EXPECT_TRUE(s_played.empty());
    s_present = {96693};
    FrTimerRun(1.0f);
    EXPECT_EQ((std::vector<std::pair<uint32_t, uint32_t>>{{96693, 67}}), s_played);
    FrTimerRun(1.0f);
    EXPECT_EQ(1u, s_played.size());
}

// The frame layer's word before every render: the seconds since the last.
void Frame(float seconds) { FrBroadcastFramework(kFrEvtDrawUpdate.code, uintptr_t(&seconds), 0); }

// Creation's height slider stands beside the real scene's character: the
// slider asks the scene for the height the character spans on the screen
// and puts its foot where the character's feet are, its top at the head.
// The character, 40 units tall (shorter than the view at the scene's
// distance, as a grown character is), stands where the scene puts it, and
// the camera has come to rest on it.
TEST_F(UiPregame, CreationsHeightSliderFollowsTheScenesCharacter) {
    // The stand-in's one part, as its animation gathers it; the fixture
    // puts the plain stand-in back.
    static const UiChModelServices kStanding = [] {
        UiChModelServices s = kCharacters;
        s.modelUpdateAnimation = [](HModel, Array<HGrModel>* gathered, float) {
            if (gathered)
                gathered->Add(Fake());
        };
        s.modelsHeight = [](uint32_t count, const HGrModel*) { return count ? 40.0f : 0.0f; };
        return s;
    }();
    UiChModelSetServices(&kStanding);
    CrServices creation = CrRealServices();
    creation.setFlag = [](uint32_t, uint32_t) {};
    creation.setFeminine = [](uint32_t) {};
    creation.random = [] { return 0u; };
    CrSetServices(&creation);
    // The page's label decodes its text (every string empty). Whatever way
    // the test leaves, the page and creation's context go, and no decode
    // outlives them.
    TestTextFile::StartStrings(7104, {}, 1024);
    struct Creation {
        CCrContext* context = nullptr;
        HFrame page = 0;
        ~Creation() {
            if (page)
                FrDestroy(page);
            if (context)
                CrContextDestroy(context);
            CrSetServices(nullptr);
            TestTextFile::StopStrings(7104);
            TextCacheSetFileOps(nullptr);
        }
    } made;
    HFrame scene = Scene(nullptr);
    FrSetRect(scene, {0, 0}, {800, 600});
    Blank(scene);
    FrNotify(FrGetChild(scene, kUiPregameChildSelect), kCharSelectNotifyCreate, 0);
    FrSend(scene, kUiPregameCreateStarts);
    FrSend(scene, kUiPregameAppearance, 0x30);
    // Creation's body page, where the slider stands, frames the whole
    // character.
    FrSend(scene, kUiPregameSetModeCode, CrStateFraming(kCrPageBody, 0));
    FrLayoutAll();
    // Ten seconds of frames: the camera's springs settle on the character.
    for (int i = 0; i < 200; ++i)
        Frame(0.05f);
    const UiPregameSpan span = FrAsk(scene, kUiPregameScreenSpan);
    ASSERT_EQ(40.0f, FrAsk(scene, kUiPregameFrameHeight)) << "the scene shows the character being made";
    ASSERT_GT(span.low, -1.0f) << "the character's feet are on the screen";
    ASSERT_LT(span.high, 1.0f) << "so is its head";
    ASSERT_LT(span.low, span.high);
    made.context = CrContextCreate(scene);
    made.page = FrCreate(scene, 0, 40, CrBodyScaleProc, uintptr_t(made.context), nullptr);
    HFrame page = made.page;
    FrSetRect(page, {300, 0}, {200, 600});
    FrLayoutAll();
    // One frame: the page asks before the render, the next layout places
    // its children.
    Frame(0.02f);
    FrLayoutAll();
    Vec2 at = {0, 0}, size = {0, 0};
    FrGetPlacementInfo(FrGetChild(page, kCrBodySlider), &at, &size, nullptr, nullptr);
    // The page covers the scene's height: the character's feet stand at
    // (low + 1) / 2 of it, its head at (high + 1) / 2; before the answer
    // the slider stood over the whole page.
    EXPECT_NEAR((span.low + 1) * 0.5f * 600, at.y, 0.5f);
    EXPECT_NEAR((span.high - span.low) * 0.5f * 600, size.y, 0.5f);
}

}  // namespace
