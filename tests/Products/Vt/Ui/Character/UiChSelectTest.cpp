/*
 * Tests the character select screen on the control fixture with the account's calls answered by
 * doubles over the global Account a, which SetUp resets. Scene stands as the screen's parent and
 * writes the notifications of child 1 (the screen Open makes) into s_heard; Post plays an account
 * reply by broadcasting a posted record. SetUp installs the services before any screen exists, and
 * TearDown destroys the scene first, so the live entry and model counts it then checks are zero
 * only if the screen released all it made.
 */
#include "FrCodes.h"
#include "CtlButton.h"
#include "MsCli.h"
#include "UiChSelect.h"
#include "CtlDropList.h"
#include "CtlEdit.h"
#include "CtlIme.h"
#include "EvtApi.h"
#include "CtlText.h"
#include "EncodedWords.h"
#include "FrLocal.h"
#include "FrTime.h"
#include "LogLines.h"
#include "LogWatch.h"
#include "PrApi.h"
#include "PrLocal.h"
#include "SummaryDataWriter.h"
#include "TextApi.h"
#include "UiAllStrings.h"
#include "UiChModel.h"
#include "UiChRename.h"
#include "UiChSelector.h"
#include <string>
#include <vector>

// The screen on the control fixture with the account client's calls going
// to doubles: a character list the test writes, the account's extra slots,
// and the play and delete requests written down. The strip draws nothing
// here (no render targets, no textures).
namespace {

using namespace UiTest;

// Everything kAccount's doubles read or write: the characters in account order, the current
// character, the extra slot count, and each play, delete or cancel request as text ("play Abe").
struct Account {
    std::vector<GcApi::CCharacter> characters;
    std::wstring current;  // the account's current character
    // Only key 1 returns this, other keys get 0. The screen adds two base slots: 4 extra gives 6
    // slots, and 253 already reaches the 255 the screen holds to.
    uint16_t extraSlots = 0;
    std::vector<std::wstring> requests;
} a;

// status lands in value, which the screen reads at play (107 opens the rename dialog, 5 an error);
// a state of 3600 marks an entry the list leaves out, as Gone and the deleted characters show.
GcApi::CCharacter Character(const wchar_t* name, uint32_t status = 0, std::vector<uint8_t> data = {},
                            uint32_t state = 0) {
    GcApi::CCharacter c = {};
    c.state = state;
    // A name of 20 or more units fills the field with no terminator, which is why NameOf is
    // bounded.
    for (uint32_t i = 0; name[i] && i < 20; ++i)
        c.name[i] = name[i];
    c.dataSize = uint32_t(data.size());
    for (size_t i = 0; i < data.size() && i < sizeof c.data; ++i)
        c.data[i] = data[i];
    c.id[0] = 0x77;
    c.value = status;
    return c;
}

// Reads at most 20 units, so a full name without a terminator still compares.
std::wstring NameOf(const GcApi::CCharacter& c) { return std::wstring(c.name, wcsnlen(c.name, 20)); }

// Member order follows CharSelectServices: by index, by name, slot key, play, delete, cancel. The
// index getter clears *out and returns false past the end.
const CharSelectServices kAccount = {
    [](uint32_t index, GcApi::CCharacter* out) {
        *out = {};
        if (index >= a.characters.size())
            return false;
        *out = a.characters[index];
        return true;
    },
    [](const wchar_t* name, GcApi::CCharacter* out) {
        *out = {};
        // A null name asks for the current character; no match leaves *out zeroed, and with
        // duplicate names the last match wins.
        const std::wstring wanted = name ? std::wstring(name) : a.current;
        for (const auto& c : a.characters)
            if (NameOf(c) == wanted)
                *out = c;
    },
    [](uint16_t key) { return key == 1 ? a.extraSlots : uint16_t(0); },
    [](const wchar_t* name) { a.requests.push_back(std::wstring(L"play ") + name); },
    [](const wchar_t* name) { a.requests.push_back(std::wstring(L"delete ") + name); },
    [](uint32_t kind) { a.requests.push_back(L"cancel " + std::to_wstring(kind)); },
};

// Every maker returns null or zero, so the strip keeps entries and names but builds nothing to
// draw.
const CharSelectorServices kNoDrawing = {
    [] { return 0u; },
    [](uint32_t) -> HHandle { return nullptr; },
    [](uint32_t, uint32_t) -> HHandle { return nullptr; },
    [](HHandle, uint32_t) -> HHandle { return nullptr; },
    [](HHandle) -> HHandle { return nullptr; },
    [](HHandle, Vec3, uint32_t, const HHandle*, HHandle) {},
    [](HHandle) -> HHandle { return nullptr; },
    [](HHandle, HHandle) {},
    HandleCloseIfSet,
};

// The dialogs' edit boxes' input-method traffic goes nowhere.
const CtlEditImeOps kQuietIme = {
    [](uint32_t, uint32_t) {},          [](const wchar_t*, uint32_t) {}, [](uint32_t, uint32_t, uint32_t) {},
    [](int32_t, int32_t, int32_t, int32_t) {}, [](uint32_t, uint32_t) {},    [](uint32_t) {},
};

// One notification from the screen: its code and raw wparam, plus the name for play, deleted and
// selected, and the online status for play.
struct Heard {
    uint32_t code;
    uintptr_t value;
    std::wstring name;
    uint32_t status;
};
// Cleared in SetUp and by tests just before the step whose notifications they count, so opening's
// own notices don't inflate the counts.
std::vector<Heard> s_heard;

uintptr_t Scene(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kFrCodeChildNotify.code) {
        const auto* n = reinterpret_cast<const FrNotifyRecord*>(w);
        // Only the screen's (child 1) notifications with codes from 6 up are recorded.
        if (n->childId == 1 && n->code >= 6) {
            Heard h = {n->code, n->wparam, L"", 0};
            // Play carries a record whose name is read at most 20 units long.
            if (n->code == kCharSelectNotifyPlay.code) {
                const auto* r = reinterpret_cast<const CharSelectPlayRecord*>(n->wparam);
                h.name.assign(r->name, wcsnlen(r->name, 20));
                h.status = r->onlineStatus;
            } else if ((n->code == kCharSelectNotifyDeleted.code || n->code == kCharSelectNotifySelected.code) && n->wparam) {
                h.name = reinterpret_cast<const wchar_t*>(n->wparam);
            }
            s_heard.push_back(h);
        }
    }
    return FrDefProc(m, w, l);
}

// Stands for an account reply: event code plus an 88-byte payload whose first four bytes hold the
// result. Tests post 35 after a play request and 33 after a delete request.
void Post(uint32_t event, uint32_t result) {
    uint8_t payload[88] = {};
    memcpy(payload, &result, 4);
    FrPostedRecord posted = {event, 0, sizeof payload, payload};
    FrBroadcastFramework(66, uintptr_t(&posted), 0);
}

class UiChSelectTest : public UiAllTexts {
protected:
    HFrame scene = 0, screen = 0;

    // Services and IME ops go in before the scene, so every screen a test opens under it sees the
    // doubles.
    void SetUp() override {
        UiAllTexts::SetUp();
        a = Account{};
        s_heard.clear();
        CharSelectSetServices(&kAccount);
        CharSelectorSetServices(&kNoDrawing);
        CtlEditSetImeOps(&kQuietIme);
        scene = FrCreate(parent, 0, 5, Scene, 0, nullptr);
        FrSetRect(scene, {0, 0}, {1024, 768});
    }
    // The scene goes first: destroying it takes the screen, strip and dialogs with it, and only
    // then can the leftover counts be checked and the services removed.
    void TearDown() override {
        FrDestroy(scene);
        EXPECT_EQ(0u, CharSelectorLiveEntries());
        EXPECT_EQ(0u, UiChModelLiveCount());
        CtlEditSetImeOps(nullptr);
        EvtSetImeMode(0, 0);
        CharSelectorSetServices(nullptr);
        CharSelectSetServices(nullptr);
        UiAllTexts::TearDown();
    }
    // The screen is created as child 1 of the scene, the id Scene records, and laid out before
    // tests query its children.
    HFrame Open() {
        screen = FrCreate(scene, 0x80, 1, CharSelectProc, 0, nullptr);
        FrLayoutAll();
        return screen;
    }
    HFrame Child(int32_t id) const { return FrGetChild(screen, id); }
    bool Shown(int32_t id) const { return FrIsShown(Child(id)) != 0; }
    bool Enabled(int32_t id) const { return FrIsEnabled(Child(id)) != 0; }
    void Click(int32_t id) { FrNotifyParent(Child(id), kCtlBtnNotifyClicked.code, 0, 0); }
    std::vector<Heard> HeardCode(uint32_t code) const {
        std::vector<Heard> out;
        for (const Heard& h : s_heard)
            if (h.code == code)
                out.push_back(h);
        return out;
    }
    // Entry names in strip order, "-" for a blank slot whose name is null.
    std::vector<std::wstring> Strip() const {
        std::vector<std::wstring> out;
        HFrame strip = Child(kCharSelectChildSelector);
        for (uint32_t i = 0; i < CharSelectorGetEntryCount(strip); ++i) {
            const wchar_t* n = CharSelectorGetEntryName(strip, i);
            out.push_back(n ? n : L"-");
        }
        return out;
    }
    void Pick(const wchar_t* name) { FrSend(screen, kCharSelectSelectName, name); }
};

// A summary carrying kind in its packed field; sort mode 2 groups by it, as SortModes shows.
std::vector<uint8_t> OfKind(uint32_t kind) {
    return SummaryHeader(6, 1, 0, 0, 0, SummaryPacked(1, 3, kind, 0, 0), 0).bytes;
}

}  // namespace

// Gone (state 3600) is left out, so 4 of 5 count; 2 base plus 4 extra gives 6 slots, two of them
// blank. The order is by code unit: "Alice" (0x41) before "alice" (0x61) before "bob", and É
// (0xC9) after all of them.
TEST_F(UiChSelectTest, BuildListSortsByCodeUnitsAndFillsTheSlots) {
    a.characters = {Character(L"bob"), Character(L"Alice"), Character(L"\u00C9mile"), Character(L"alice"),
                    Character(L"Gone", 0, {}, 3600)};
    a.extraSlots = 4;
    EXPECT_EQ(6u, CharSelectSlotCount());
    Array<CharSelectEntry> list;
    EXPECT_EQ(4u, CharSelectBuildList(&list, CharSelectSlotCount()));
    std::vector<std::wstring> names;
    for (const CharSelectEntry& e : list) {
        names.push_back(e.character.name[0] ? NameOf(e.character) : L"-");
        EXPECT_EQ(-1, e.position);
    }
    EXPECT_EQ(std::vector<std::wstring>({L"Alice", L"alice", L"bob", L"\u00C9mile", L"-", L"-"}), names);
}

// The extra slots come from the login reply as 16 bits: a count past 255
// slots is held to 255 with a line, and the list gets that many entries.
TEST_F(UiChSelectTest, SlotCountsPastTheScreensBoundAreHeldToIt) {
    a.characters = {Character(L"bob")};
    static const struct {
        uint16_t extra;
        uint32_t slots;
        int lines;
    } kCases[] = {{253, 255, 0}, {254, 255, 1}, {0xFFFF, 255, 1}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.extra);
        a.extraSlots = c.extra;
        LogWatch log;
        const uint32_t slots = CharSelectSlotCount();
        EXPECT_EQ(c.slots, slots);
        EXPECT_EQ(c.lines, log.Count(L"character slots are past the 255 the screen shows"));
        Array<CharSelectEntry> list;
        EXPECT_EQ(1u, CharSelectBuildList(&list, slots));
        EXPECT_EQ(c.slots, list.Count());
    }
}

TEST_F(UiChSelectTest, SortModes) {
    a.characters = {Character(L"Dana", 0, OfKind(0)), Character(L"Cole", 0, {}), Character(L"Bea", 0, OfKind(1)),
                    Character(L"Abe", 0, OfKind(0)), Character(L"Eve", 0, OfKind(1))};
    // An empty saved order, so mode 0 falls back to name order.
    PrSetString(1, L"");
    // Mode 2 traced: kind 1 (Bea, Eve), then kind 0 (Abe, Dana), then Cole with no summary, by
    // name within each group; the blank slot stays last.
    const struct {
        uint32_t mode;
        std::vector<std::wstring> order;
    } kCases[] = {
        {1, {L"Abe", L"Bea", L"Cole", L"Dana", L"Eve", L"-"}},
        {2, {L"Bea", L"Eve", L"Abe", L"Dana", L"Cole", L"-"}},
        {0, {L"Abe", L"Bea", L"Cole", L"Dana", L"Eve", L"-"}},  // nothing saved: name order
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.mode);
        Array<CharSelectEntry> list;
        CharSelectBuildList(&list, 6);
        CharSelectSortList(&list, c.mode);
        std::vector<std::wstring> names;
        for (const CharSelectEntry& e : list)
            names.push_back(e.character.name[0] ? NameOf(e.character) : L"-");
        EXPECT_EQ(c.order, names);
    }
}

TEST_F(UiChSelectTest, SavedOrderAndItsRepair) {
    a.characters = {Character(L"Abe"), Character(L"Bea"), Character(L"Cole")};
    // Each unit gives the 1-based place of the character at that index in name order: {3,1,2} puts
    // Abe third, Bea first, Cole second, so Bea, Cole, Abe.
    const wchar_t kSwapped[] = {3, 1, 2, 0};
    const wchar_t kRepeated[] = {2, 2, 1, 0};
    const wchar_t kOutOfRange[] = {9, 1, 0};
    // Repair traced: in {2,2,1} Cole keeps 1, Abe keeps 2 and the repeated Bea takes the free 3,
    // stored as {2,3,1}; in {9,1} Bea keeps 1 and Abe and Cole take 2 and 3 in name order, stored
    // as {2,1,3}.
    const struct {
        const char* name;
        const wchar_t* saved;
        bool valid;
        std::vector<std::wstring> order;
        std::vector<wchar_t> stored;  // what is saved after the sort
    } kCases[] = {
        {"a saved order", kSwapped, true, {L"Bea", L"Cole", L"Abe", L"-"}, {3, 1, 2}},
        {"a repeated place", kRepeated, false, {L"Cole", L"Abe", L"Bea", L"-"}, {2, 3, 1}},
        {"a place past the list", kOutOfRange, false, {L"Bea", L"Abe", L"Cole", L"-"}, {2, 1, 3}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        PrSetString(1, c.saved);
        Array<CharSelectEntry> list;
        CharSelectBuildList(&list, 4);
        {
            // Validity is checked on a list of its own, so the list that is sorted below starts
            // unchanged.
            Array<CharSelectEntry> probe;
            CharSelectBuildList(&probe, 4);
            EXPECT_EQ(c.valid, CharSelectApplySavedOrder(&probe));
        }
        CharSelectSortList(&list, 0);
        std::vector<std::wstring> names;
        for (const CharSelectEntry& e : list)
            names.push_back(e.character.name[0] ? NameOf(e.character) : L"-");
        EXPECT_EQ(c.order, names);
        const wchar_t* stored = PrGetString(1);
        EXPECT_EQ(c.stored, std::vector<wchar_t>(stored, stored + wcslen(stored)));
    }
}

// The notice children (3, the badge, and 4, the panel) steer each other's
// fades through the screen: the badge's count shows it, opening swaps it
// for the panel, and closing a read notice counts down, the badge staying
// while notices are left. Each row gives where the badge's and the panel's
// fades end after the notice; before each, both stand still at half
// opacity, so 0.5 is a child the notice left alone.
TEST_F(UiChSelectTest, NoticeChildrenFadeByTheirCount) {
    a.characters = {Character(L"Abe")};
    Open();
    const FrProc plain = [](const FrMessage* m, uintptr_t w, uintptr_t l) { return FrDefProc(m, w, l); };
    HFrame badge = FrCreate(screen, 0, 3, plain, 0, nullptr);
    HFrame panel = FrCreate(screen, 0, 4, plain, 0, nullptr);
    auto fadeEnd = [](HFrame f) { return FrGetRecord(f)->content.fadeEnd; };
    // Both fades are set to a still 0.5 before each row, so a row reads only what its notice
    // changed.
    auto stop = [&] {
        for (HFrame f : {badge, panel})
            FrFade(f, 0.5f, 0.5f, 0, kFrFadeFromStart);
    };
    // Rows run in order and share the screen's count: "two notices" sets it to 2, one read leaves
    // 1 (badge stays), the last read leaves 0 (badge fades out), and another close stays at 0.
    // Reordering rows changes their expectations.
    static const struct {
        const char* name;
        bool fromBadge;
        uint32_t code, value;
        float badgeEnd, panelEnd;
    } kCases[] = {
        {"no notices", true, kCharSelectNoticeNotifyCount.code, 0, 0.5f, 0.5f},
        {"two notices", true, kCharSelectNoticeNotifyCount.code, 2, 1, 0.5f},
        {"opened", true, kCharSelectNoticeNotifyOpened.code, 0, 0, 1},
        {"closed unread", false, kCharSelectNoticeNotifyClosed.code, 0, 1, 0},
        {"closed, one read", false, kCharSelectNoticeNotifyClosed.code, 1, 1, 0},
        {"closed, the last read", false, kCharSelectNoticeNotifyClosed.code, 1, 0, 0},
        {"closed with none left", false, kCharSelectNoticeNotifyClosed.code, 1, 0, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        stop();
        FrNotifyParent(c.fromBadge ? badge : panel, c.code, c.value, 0);
        EXPECT_FLOAT_EQ(c.badgeEnd, fadeEnd(badge));
        EXPECT_FLOAT_EQ(c.panelEnd, fadeEnd(panel));
    }
}

// No characters: two blank base slots, the no-character buttons shown, and the create notice sent
// once as the screen opens.
TEST_F(UiChSelectTest, AccountWithoutCharacters) {
    Open();
    EXPECT_TRUE(Shown(kCharSelectChildPlayNoChar));
    EXPECT_TRUE(Shown(kCharSelectChildCreateNoChar));
    EXPECT_FALSE(Shown(kCharSelectChildPlay));
    EXPECT_FALSE(Shown(kCharSelectChildCreate));
    EXPECT_FALSE(Enabled(kCharSelectChildPlayNoChar));
    EXPECT_FALSE(Enabled(kCharSelectChildDelete));
    EXPECT_EQ(std::vector<std::wstring>({L"-", L"-"}), Strip());
    EXPECT_EQ(1u, HeardCode(kCharSelectNotifyCreate.code).size()) << "the create button is pressed once for the player";
    EXPECT_EQ(2u, HeardCode(kCharSelectNotifyAddEntry.code).size());
    Array<wchar_t> source;
    FrSend(Child(kCharSelectChildSlotCount), kCtlTextGetSource, {}, &source);
    EXPECT_EQ(WordsOf(TextEncodeStringArgs(41843, 1, 2u, 2, 0u, 0)),
              Words(source.begin(), source.end()));
}

TEST_F(UiChSelectTest, ButtonsFollowSelectionAndSlots) {
    const struct {
        const char* name;
        uint16_t extra;
        bool createEnabled;
    } kCases[] = {{"two slots, two characters", 0, false}, {"a free slot", 1, true}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        a.characters = {Character(L"Abe"), Character(L"Bea")};
        a.extraSlots = c.extra;
        Open();
        Pick(L"Bea");
        EXPECT_TRUE(Shown(kCharSelectChildPlay));
        EXPECT_TRUE(Enabled(kCharSelectChildPlay));
        EXPECT_TRUE(Shown(kCharSelectChildCreate));
        EXPECT_EQ(c.createEnabled, Enabled(kCharSelectChildCreate));
        EXPECT_EQ(c.createEnabled, Enabled(kCharSelectChildCreateNoChar));
        EXPECT_TRUE(Enabled(kCharSelectChildDelete));
        EXPECT_TRUE(Enabled(kCharSelectChildStatus));
        EXPECT_NE(0u, Child(kCharSelectChildInfo));
        // Destroyed each row so the next Open builds a fresh screen from the row's account; the
        // scene stays.
        FrDestroy(screen);
    }
}

TEST_F(UiChSelectTest, PlayingByStatusAndCurrentCharacter) {
    // Bea (107) must be renamed, Cole (5) gets an error, Dana is the current character, and Abe is
    // neither, so only Abe goes through the account.
    a.characters = {Character(L"Abe"), Character(L"Bea", 107), Character(L"Cole", 5), Character(L"Dana")};
    a.current = L"Dana";
    a.extraSlots = 2;
    Open();
    // Cleared after opening so the play counts below start at zero.
    s_heard.clear();

    Pick(L"Bea");
    Click(kCharSelectChildPlay);
    EXPECT_NE(0u, Child(kCharSelectChildRenameDialog)) << "status 107: rename first";
    FrDestroy(Child(kCharSelectChildRenameDialog));

    Pick(L"Cole");
    Click(kCharSelectChildPlay);
    EXPECT_NE(0u, Child(kCharSelectChildError)) << "another status: its error";
    FrDestroy(Child(kCharSelectChildError));

    Pick(L"Dana");
    Click(kCharSelectChildPlay);
    ASSERT_EQ(1u, HeardCode(kCharSelectNotifyPlay.code).size()) << "the current character plays at once";
    EXPECT_EQ(L"Dana", HeardCode(kCharSelectNotifyPlay.code)[0].name);
    EXPECT_TRUE(a.requests.empty());

    Pick(L"Abe");
    Click(kCharSelectChildPlay);
    EXPECT_EQ(std::vector<std::wstring>({L"play Abe"}), a.requests);
    EXPECT_NE(0u, Child(kCharSelectChildPlayWait));
    EXPECT_FALSE(FrIsEnabled(screen));
    EXPECT_EQ(1u, HeardCode(kCharSelectNotifyPlay.code).size()) << "not before the answer";
    // The reply to Abe's request: it re-enables the screen, removes the wait dialog and only then
    // sends the play notice.
    Post(35, 0);
    EXPECT_TRUE(FrIsEnabled(screen));
    EXPECT_EQ(0u, Child(kCharSelectChildPlayWait));
    ASSERT_EQ(2u, HeardCode(kCharSelectNotifyPlay.code).size());
    EXPECT_EQ(L"Abe", HeardCode(kCharSelectNotifyPlay.code)[1].name);

    // Abe stays selected; a reply of 1 brings neither a play nor an error, while 9 brings an
    // error.
    for (uint32_t result : {1u, 9u}) {
        SCOPED_TRACE(result);
        Click(kCharSelectChildPlay);
        Post(35, result);
        EXPECT_EQ(2u, HeardCode(kCharSelectNotifyPlay.code).size());
        EXPECT_EQ(result != 1, Child(kCharSelectChildError) != 0);
        if (HFrame error = Child(kCharSelectChildError))
            FrDestroy(error);
    }
}

TEST_F(UiChSelectTest, OnlineStatusGoesWithThePlay) {
    a.characters = {Character(L"Abe")};
    a.current = L"Abe";
    Open();
    // Drop list index i goes out as status kValues[i]: 0 gives 1, 1 gives 3, 2 gives 2, 3 gives 0.
    const uint32_t kValues[] = {1, 3, 2, 0};
    for (uint32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        s_heard.clear();
        FrSend(Child(kCharSelectChildStatus), kCtlDropListSelect, i);
        Pick(L"Abe");
        Click(kCharSelectChildPlay);
        ASSERT_EQ(1u, HeardCode(kCharSelectNotifyPlay.code).size());
        EXPECT_EQ(kValues[i], HeardCode(kCharSelectNotifyPlay.code)[0].status);
    }
}

TEST_F(UiChSelectTest, PlayOfAnEntryThatChangedNameIsRefused) {
    a.characters = {Character(L"Abe")};
    Open();
    Pick(L"Abe");
    Click(kCharSelectChildPlay);
    // The reply looks the entry up again, finds another name in its place, and refuses the play
    // with a logged line and an error.
    a.characters = {Character(L"Zed")};  // the list changed before the answer
    LogLines log;
    Post(35, 0);
    EXPECT_TRUE(HeardCode(kCharSelectNotifyPlay.code).empty());
    EXPECT_EQ(1, log.Count(L"CharSelectNotifyPlay(): the account's entry for the character is another character's", 2));
    EXPECT_NE(0u, Child(kCharSelectChildError));
}

TEST_F(UiChSelectTest, DeletingKeepsTheOthersInPlaceAndTheLastStartsCreation) {
    a.characters = {Character(L"Abe"), Character(L"Bea"), Character(L"Cole")};
    a.extraSlots = 1;
    // Places 3, 2, 1 for Abe, Bea, Cole in name order, so Cole is shown first.
    const wchar_t kSaved[] = {3, 2, 1, 0};  // Cole, Bea, Abe
    PrSetString(1, kSaved);
    Open();
    EXPECT_EQ(std::vector<std::wstring>({L"Cole", L"Bea", L"Abe"}), Strip());

    Pick(L"Bea");
    Click(kCharSelectChildDelete);
    ASSERT_NE(0u, Child(kCharSelectChildDeleteDialog));
    FrNotifyParent(Child(kCharSelectChildDeleteDialog), kCharDeleteNotifyConfirmed.code, uintptr_t(L"Bea"), 0);
    EXPECT_EQ(L"delete Bea", a.requests.back());
    EXPECT_NE(0u, Child(kCharSelectChildDeleteWait));
    // Bea is marked gone before the reply, and the strip keeps a blank where she stood.
    a.characters = {Character(L"Abe"), Character(L"Bea", 0, {}, 3600), Character(L"Cole")};
    Post(33, 0);
    ASSERT_EQ(1u, HeardCode(kCharSelectNotifyDeleted.code).size());
    EXPECT_EQ(L"Bea", HeardCode(kCharSelectNotifyDeleted.code)[0].name);
    EXPECT_EQ(std::vector<std::wstring>({L"Cole", L"-", L"Abe"}), Strip()) << "the others keep their places";

    // Deletes the remaining two; s_heard is cleared before each reply, so only the last reply's
    // create notice is counted.
    for (const wchar_t* name : {L"Abe", L"Cole"}) {
        Pick(name);
        Click(kCharSelectChildDelete);
        FrNotifyParent(Child(kCharSelectChildDeleteDialog), kCharDeleteNotifyConfirmed.code, uintptr_t(name), 0);
        for (auto& c : a.characters)
            if (NameOf(c) == name)
                c.state = 3600;
        s_heard.clear();
        Post(33, 0);
    }
    const auto create = HeardCode(kCharSelectNotifyCreate.code);
    ASSERT_EQ(1u, create.size()) << "the last one gone: creation starts";
    EXPECT_EQ(0u, create[0].value);
}

// Bea (107) opens the rename dialog; its done notice renames her card in place, and index 1 stays
// selected.
TEST_F(UiChSelectTest, RenamedCharacterKeepsItsCardAndStaysSelected) {
    a.characters = {Character(L"Abe"), Character(L"Bea", 107)};
    Open();
    Pick(L"Bea");
    Click(kCharSelectChildPlay);
    ASSERT_NE(0u, Child(kCharSelectChildRenameDialog));
    CharRenameResult renamed = {};
    wcsncpy(renamed.oldName, L"Bea", 20);
    wcsncpy(renamed.newName, L"Beatrix", 20);
    s_heard.clear();
    FrNotify(Child(kCharSelectChildRenameDialog), kCharRenameNotifyDone, &renamed);
    EXPECT_EQ(1u, HeardCode(kCharSelectNotifyRenamed.code).size());
    EXPECT_EQ(std::vector<std::wstring>({L"Abe", L"Beatrix"}), Strip());
    int32_t index = -2;
    FrSend(Child(kCharSelectChildSelector), kCharSelectorGetSelected, {}, &index);
    EXPECT_EQ(1, index);
}

TEST_F(UiChSelectTest, MoreSlotsAddBlankCardsAndPlayByNameSelectsFirst) {
    a.characters = {Character(L"Abe"), Character(L"Bea")};
    a.current = L"Abe";
    Open();
    EXPECT_EQ(std::vector<std::wstring>({L"Abe", L"Bea"}), Strip());
    a.extraSlots = 2;
    s_heard.clear();
    // The broadcast makes the screen read the slots again: 2 extra adds two blank entries, each
    // with its add notice.
    FrBroadcast(kMsCliEventChapterMasks);
    EXPECT_EQ(std::vector<std::wstring>({L"Abe", L"Bea", L"-", L"-"}), Strip());
    EXPECT_EQ(2u, HeardCode(kCharSelectNotifyAddEntry.code).size());
    EXPECT_TRUE(Enabled(kCharSelectChildCreate)) << "room for more now";

    s_heard.clear();
    // Abe is current, yet Bea is selected quietly and requested through the account.
    FrSend(screen, kCharSelectPlayName, L"Bea");
    EXPECT_TRUE(HeardCode(kCharSelectNotifySelected.code).empty()) << "selected without telling the parent";
    EXPECT_EQ(std::vector<std::wstring>({L"play Bea"}), a.requests);
}

TEST_F(UiChSelectTest, SortChoiceIsStoredAndReordersTheStrip) {
    a.characters = {Character(L"Dana", 0, OfKind(0)), Character(L"Bea", 0, OfKind(1)), Character(L"Abe", 0, OfKind(0))};
    // Saved mode 1 gives name order; choosing 2 stores it and regroups by kind: Bea (kind 1)
    // first, then Abe and Dana (kind 0).
    PrSetEnum(0, 1);
    Open();
    EXPECT_EQ(std::vector<std::wstring>({L"Abe", L"Bea", L"Dana"}), Strip());
    HFrame sort = Child(kCharSelectChildSort);
    FrNotify(FrGetChild(sort, 0), kCtlDropListNotifyChosen, 2);
    EXPECT_EQ(2, PrGetEnum(0));
    EXPECT_EQ(std::vector<std::wstring>({L"Bea", L"Abe", L"Dana"}), Strip());
}
