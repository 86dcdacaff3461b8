#include "FrCodes.h"
#include "UiOptionsKeys.h"
#include "UiOptions.h"
#include "UiCtlEdit.h"
#include "PrTestSupport.h"
#include "LiveObjectCheck.h"
#include "ConstKey.h"
#include "ConstTableSwap.h"
#include "CtlButton.h"
#include "CtlEdit.h"
#include "CtlFrameList.h"
#include "CtlList.h"
#include "CtlPage.h"
#include "CtlText.h"
#include "CtlView.h"
#include "EvtApi.h"
#include "FrBroadcast.h"
#include "FrKey.h"
#include "FrRect.h"
#include "FrTime.h"
#include "OsInput.h"
#include "TextMemoryFile.h"
#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The key-binding tab on a bare main context: the preference store, the
// frame framework on a 1280 x 960 screen, and string files of the test's
// own in which every key and action has a name that the key name tables
// (swapped for the test's rows) point to.
namespace {

constexpr uint32_t kFile = 7105;
constexpr uint32_t kStrings = 42000;  // past the highest text id the tab shows
constexpr uint32_t kKeyNameFirst = 300;    // list names of the keys 128..297
constexpr uint32_t kKeyShortFirst = 500;   // their short names
constexpr uint32_t kActionNameFirst = 700; // names of the actions 0..116
constexpr uint32_t kKeys = kConstKeyButtonCount;
constexpr uint32_t kActions = kConstKeyMapCount;

// A permutation of the key rows, so that the order by name differs from
// the order of the codes.
uint32_t NameNumber(uint32_t row) { return (row * 37) % kKeys + 100; }

std::map<uint32_t, std::wstring> Names() {
    std::map<uint32_t, std::wstring> names;
    for (uint32_t row = 0; row < kKeys; ++row) {
        names[kKeyNameFirst + row] = L"Key " + std::to_wstring(NameNumber(row));
        names[kKeyShortFirst + row] = L"K" + std::to_wstring(NameNumber(row));
    }
    for (uint32_t a = 0; a < kActions; ++a)
        names[kActionNameFirst + a] = L"Act " + std::to_wstring(a);
    names[1] = L"-";
    names[165] = L"unbound";
    return names;
}

using Words = std::vector<uint16_t>;
Words WordsOf(const uint16_t* encoded) {
    Words w;
    while (encoded && *encoded)
        w.push_back(*encoded++);
    return w;
}

struct UiOptionsKeys : PrFixture {
    LiveObjectCheck live;
    std::optional<ConstTableSwap<std::array<uint32_t, 2>>> keyNames;
    std::optional<ConstTableSwap<uint32_t>> actionNames;
    HFrame tab = 0;
    uint32_t stopWord = 0;

    void SetUp() override {
        PrFixture::SetUp();
        TestTextFile::StartStrings(kFile, Names(), kStrings);
        PrInit();
        live.Start(LiveFrameKinds());
        FrInitialize(nullptr);
        int32_t size[2] = {1280, 960};
        EvtInfo info = {0, kEvtWindowSize, 8, nullptr, nullptr};
        FrOnWindowSize(&info, size);
        std::vector<std::array<uint32_t, 2>> keys(kKeys);
        for (uint32_t row = 0; row < kKeys; ++row)
            keys[row] = {kKeyNameFirst + row, kKeyShortFirst + row};
        keyNames.emplace(ConstKeyButtonNameTable(), keys);
        std::vector<uint32_t> actions(kActions);
        for (uint32_t a = 0; a < kActions; ++a)
            actions[a] = kActionNameFirst + a;
        actionNames.emplace(ConstKeyNameTable(), actions);
    }
    void TearDown() override {
        if (tab)
            FrDestroy(tab);
        TestTextFile::StopStrings(kFile);
        FrShutdown();
        live.Finish();
        actionNames.reset();
        keyNames.reset();
        PrFixture::TearDown();
        TextCacheSetFileOps(nullptr);
    }

    // The stored map: the built-in one with the given entries changed.
    static std::vector<uint32_t> Stored(std::initializer_list<std::pair<uint32_t, uint32_t>> changes) {
        std::vector<uint32_t> map(ConstKeyGetDefaultMap(), ConstKeyGetDefaultMap() + kActions);
        for (auto [action, key] : changes)
            map[action] = key;
        return map;
    }
    static std::vector<uint32_t> StoredNow() { return {PrGetKeyMap(), PrGetKeyMap() + kActions}; }
    static std::vector<uint32_t> FramesNow() {
        std::vector<uint32_t> map(kActions);
        FrGetKeyMap(kActions, map.data());
        return map;
    }

    void Make(const std::vector<uint32_t>& stored) {
        PrSetKeyMap(kActions, stored.data());
        PrTest::s_keyMapChanges = 0;
        tab = FrCreate(0, 0x300, 0, UiOptionsKeysProc, 0, nullptr);
        FrSetRect(tab, {0, 0}, {700, 500});
        Arrive();
    }
    // Names on their way arrive, and the tab is laid out.
    void Arrive() {
        for (int i = 0; i < 3; ++i)
            TextCacheTick(32);
        FrLayoutAll();
    }
    HFrame Child(int32_t id) const { return FrGetChild(tab, id); }
    HFrame KeyList() const { return CtlViewGetContent(Child(kUiOptionsKeysList)); }
    bool Enabled(int32_t id) const { return FrIsEnabled(Child(id)) != 0; }
    void Click(int32_t id) { FrSend(Child(id), kCtlBtnClick); }
    void SelectKey(uint32_t code) { FrSendMessage(KeyList(), kCtlFrameListSelect.code, code, 0); }
    HFrame Box() const { return Child(kUiOptionsKeysCapture); }

    // The player presses a key while the capture box has the focus.
    void Press(uint32_t key) {
        ASSERT_TRUE(FrSetFocus(Box()));
        EvtKeyInfo down = {key, 0, 0};
        EvtInfo info = {0, kEvtKeyDown, sizeof down, &stopWord, nullptr};
        FrOnInputEvent(&info, &down);
        EvtInfo up = {0, kEvtKeyUp, sizeof down, &stopWord, nullptr};
        FrOnInputEvent(&up, &down);
        Arrive();
    }
    std::wstring BoxText() const {
        wchar_t text[64] = {};
        CtlEditGetText(Box(), text, 64);
        return text;
    }
    Words Source(int32_t id) const {
        Array<wchar_t> text;
        FrSend(Child(id), kCtlTextGetSource, {}, &text);
        Words w;
        for (wchar_t c : text)
            if (c)
                w.push_back(uint16_t(c));
        return w;
    }
    // The actions in the bound list, in its order.
    std::vector<uint32_t> Bound() const {
        HFrame list = Child(kUiOptionsKeysBound);
        uint32_t rows = 0;
        FrSend(list, kCtlListGetRowCount, &rows);
        std::vector<uint32_t> out;
        for (uint32_t r = 0; r < rows; ++r) {
            CtlListCell cell = {};
            cell.flags = kCtlListCellTag;
            cell.row = int32_t(r);
            FrSend(list, kCtlListGetCell, &cell);
            out.push_back(cell.tag);
        }
        return out;
    }
    // How often the bound list holds the action.
    int Times(uint32_t action) const {
        const std::vector<uint32_t> bound = Bound();
        return int(std::count(bound.begin(), bound.end(), action));
    }
    // The keys of the key list in its order.
    std::vector<uint32_t> ListOrder() const {
        std::vector<uint32_t> out;
        HFrame list = KeyList();
        for (HFrame f = FrGetChildByOrder(list, kFrFirstChild, 0); f; f = FrGetChildByOrder(list, kFrNextChild, f))
            out.push_back(uint32_t(FrGetChildId(f)));
        return out;
    }
    static Words BindingOf(const uint16_t* what) { return WordsOf(TextEncodeStringArgs(164, 10, what, 0)); }
};

// A parent that keeps its children's notifications, and a frame that keeps
// the keys it gets.
struct Parent {
    static uintptr_t Proc(const FrMessage* m, uintptr_t w, uintptr_t l) {
        if (m->code == kFrCodeChildNotify.code) {
            auto* n = reinterpret_cast<const FrNotifyRecord*>(w);
            s_notes.push_back({n->code, intptr_t(n->wparam)});
        }
        return FrDefProc(m, w, l);
    }
    static inline std::vector<std::pair<uint32_t, intptr_t>> s_notes;
};
struct Rival {
    static uintptr_t Proc(const FrMessage* m, uintptr_t w, uintptr_t l) {
        if (m->code == kFrCodeKeyDown.code)
            s_keys.push_back(reinterpret_cast<const FrKeyMsg*>(w)->code);
        return FrDefProc(m, w, l);
    }
    static inline std::vector<uint32_t> s_keys;
};

using UiOptionsKeysDeathTest = UiOptionsKeys;

// Keys whose names come from the name table on any keyboard layout.
bool NamedByTable(uint32_t key) {
    const uint32_t c = OsInputKeyName(key);
    return c <= 32 || c == 127;
}

}  // namespace

// The tab opens on key 128 with its actions; nothing is picked, so bind,
// unbind and revert wait, and defaults is offered only for a changed map.
TEST_F(UiOptionsKeys, OpensOnTheFirstKey) {
    static const struct {
        bool changed;
    } kCases[] = {{false}, {true}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.changed);
        auto stored = c.changed ? Stored({{5, 128}, {7, 128}}) : Stored({});
        Make(stored);
        std::vector<uint32_t> want;
        for (uint32_t a = 0; a < kActions; ++a)
            if (stored[a] == 128)
                want.push_back(a);
        EXPECT_EQ(want, Bound());
        int32_t selected = -1;
        EXPECT_TRUE(CtlFrameListGetSelection(KeyList(), &selected));
        EXPECT_EQ(128, selected);
        EXPECT_EQ(WordsOf(ConstKeyGetButtonName(128)), Source(kUiOptionsKeysKeyName));
        EXPECT_EQ(WordsOf(TextEncodeString(1)), Source(kUiOptionsKeysBinding));
        EXPECT_EQ(c.changed, Enabled(kUiOptionsKeysDefaults));
        EXPECT_FALSE(Enabled(kUiOptionsKeysRevert));
        EXPECT_FALSE(Enabled(kUiOptionsKeysBind));
        EXPECT_FALSE(Enabled(kUiOptionsKeysUnbind));
        EXPECT_EQ(0u, PrTest::s_keyMapChanges) << "opening stores nothing";
        FrDestroy(tab);
        tab = 0;
    }
}

// The list holds the 170 keys sorted by their names, also when the names
// arrive only after the items were made.
TEST_F(UiOptionsKeys, KeyListSortsByNamesThatArriveLate) {
    TestTextFile::s_file.ready = false;
    tab = FrCreate(0, 0x300, 0, UiOptionsKeysProc, 0, nullptr);
    FrSetRect(tab, {0, 0}, {700, 500});
    TextCacheTick(32);
    std::vector<uint32_t> byCode(kKeys);
    for (uint32_t row = 0; row < kKeys; ++row)
        byCode[row] = kConstKeyButtonFirst + row;
    std::vector<uint32_t> byName = byCode;
    std::sort(byName.begin(), byName.end(), [](uint32_t a, uint32_t b) {
        return NameNumber(a - kConstKeyButtonFirst) < NameNumber(b - kConstKeyButtonFirst);
    });
    std::vector<uint32_t> before = ListOrder();
    EXPECT_NE(byName, before) << "no name is known yet";
    std::sort(before.begin(), before.end());
    EXPECT_EQ(byCode, before);
    TestTextFile::s_file.ready = true;
    Arrive();
    EXPECT_EQ(byName, ListOrder());
}

// Selecting a key shows its short name and the actions bound to it.
TEST_F(UiOptionsKeys, SelectingAKeyListsItsActions) {
    Make(Stored({{5, 200}, {60, 200}, {61, 201}}));
    static const struct {
        uint32_t key;
        std::vector<uint32_t> actions;
    } kCases[] = {{200, {5, 60}}, {201, {61}}, {297, {}}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.key);
        SelectKey(c.key);
        EXPECT_EQ(WordsOf(ConstKeyGetButtonName(c.key)), Source(kUiOptionsKeysKeyName));
        std::vector<uint32_t> want = c.actions;
        for (uint32_t a = 0; a < kActions; ++a)
            if (ConstKeyGetDefaultMap()[a] == c.key && a != 5 && a != 60 && a != 61)
                want.push_back(a);
        std::sort(want.begin(), want.end());
        EXPECT_EQ(want, Bound());
        EXPECT_FALSE(Enabled(kUiOptionsKeysUnbind));
    }
}

// Binding gives the picked action the selected key; an action that had
// another key leaves it (one key per action). The map is stored and
// reaches the frame framework.
TEST_F(UiOptionsKeys, BindMovesTheActionToTheSelectedKey) {
    ASSERT_TRUE(NamedByTable(33));
    const auto stored = Stored({{33, 140}});
    Make(stored);
    SelectKey(150);
    Press(33);
    EXPECT_EQ(L"Act 33", BoxText());
    EXPECT_EQ(BindingOf(ConstKeyGetName(140)), Source(kUiOptionsKeysBinding));
    EXPECT_TRUE(Enabled(kUiOptionsKeysBind));
    Click(kUiOptionsKeysBind);
    auto want = stored;
    want[33] = 150;
    EXPECT_EQ(want, StoredNow());
    EXPECT_EQ(want, FramesNow());
    EXPECT_EQ(1u, PrTest::s_keyMapChanges);
    EXPECT_EQ(1, Times(33));
    EXPECT_EQ(L"", BoxText());
    EXPECT_EQ(WordsOf(TextEncodeString(1)), Source(kUiOptionsKeysBinding));
    EXPECT_FALSE(Enabled(kUiOptionsKeysBind)) << "nothing picked any more";
    EXPECT_TRUE(Enabled(kUiOptionsKeysRevert));
    SelectKey(140);
    EXPECT_EQ(0, Times(33));
    // Picked again while its key is selected, the action cannot be bound
    // to the key it already has.
    SelectKey(150);
    Press(33);
    EXPECT_EQ(BindingOf(ConstKeyGetName(150)), Source(kUiOptionsKeysBinding));
    EXPECT_FALSE(Enabled(kUiOptionsKeysBind));
}

// The key of action 116 does nothing in the capture box, and 116 can never
// be bound, however it is picked.
TEST_F(UiOptionsKeys, Action116IsNeverBound) {
    Make(Stored({}));
    SelectKey(150);
    Press(116);
    EXPECT_EQ(L"", BoxText());
    EXPECT_EQ(WordsOf(TextEncodeString(1)), Source(kUiOptionsKeysBinding));
    EXPECT_FALSE(Enabled(kUiOptionsKeysBind));
    FrNotify(Box(), kUiOptionsKeysNotifyPicked, int32_t(kConstKeyNone));
    EXPECT_FALSE(Enabled(kUiOptionsKeysBind));
    Click(kUiOptionsKeysBind);
    EXPECT_EQ(Stored({}), StoredNow());
    EXPECT_EQ(0u, PrTest::s_keyMapChanges);
}

// Unbinding sets the action's entry to its own index, shown as text 165.
TEST_F(UiOptionsKeys, UnbindLeavesTheEntryItsOwnIndex) {
    const auto stored = Stored({{60, 200}, {61, 200}});
    Make(stored);
    SelectKey(200);
    ASSERT_EQ((std::vector<uint32_t>{60, 61}), Bound());
    HFrame list = Child(kUiOptionsKeysBound);
    FrSend(list, kCtlListSelect, 0);
    FrNotify(list, kCtlListNotifySelected, 0);
    ASSERT_TRUE(Enabled(kUiOptionsKeysUnbind));
    Click(kUiOptionsKeysUnbind);
    auto want = stored;
    want[60] = 60;
    EXPECT_EQ(want, StoredNow());
    EXPECT_EQ(want, FramesNow());
    EXPECT_EQ((std::vector<uint32_t>{61}), Bound());
    EXPECT_TRUE(Enabled(kUiOptionsKeysRevert));
    FrNotify(Box(), kUiOptionsKeysNotifyPicked, 60);
    EXPECT_EQ(BindingOf(TextEncodeString(165)), Source(kUiOptionsKeysBinding));
    // The list's report of no selection takes unbind away.
    FrNotify(list, kCtlListNotifySelected, intptr_t(-1));
    EXPECT_FALSE(Enabled(kUiOptionsKeysUnbind));
}

// Defaults and revert replace the whole map, store it and refill the list;
// each is offered only while the map differs from what it would put back.
TEST_F(UiOptionsKeys, DefaultsAndRevert) {
    const auto stored = Stored({{60, 200}, {33, 201}});
    Make(stored);
    SelectKey(200);
    EXPECT_TRUE(Enabled(kUiOptionsKeysDefaults));
    EXPECT_FALSE(Enabled(kUiOptionsKeysRevert));
    Click(kUiOptionsKeysDefaults);
    EXPECT_EQ(Stored({}), StoredNow());
    EXPECT_EQ(Stored({}), FramesNow());
    EXPECT_EQ(0, Times(60));
    EXPECT_FALSE(Enabled(kUiOptionsKeysDefaults));
    EXPECT_TRUE(Enabled(kUiOptionsKeysRevert));
    Click(kUiOptionsKeysRevert);
    EXPECT_EQ(stored, StoredNow());
    EXPECT_EQ(stored, FramesNow());
    EXPECT_EQ(1, Times(60));
    EXPECT_TRUE(Enabled(kUiOptionsKeysDefaults));
    EXPECT_FALSE(Enabled(kUiOptionsKeysRevert));
    EXPECT_EQ(2u, PrTest::s_keyMapChanges);
}

// The capture box: what each key does with an empty box and with a name
// in it. Enter, Escape and Tab reach the edit box's own handling only
// while it holds a name; Backspace then clears it. A code the key map has
// no entry for is neither shown nor reported.
TEST_F(UiOptionsKeys, CaptureBoxKeys) {
    static const struct {
        bool withText;
        uint32_t key;
        std::vector<std::pair<uint32_t, intptr_t>> notes;
        const wchar_t* text;  // after the press
    } kCases[] = {
        {false, 116, {}, L""},
        {true, 116, {}, L"Act 33"},
        {false, 9, {{12, 9}}, L"Act 9"},
        {false, 18, {{12, 18}}, L"Act 18"},
        {false, 20, {{12, 20}}, L"Act 20"},
        {false, 22, {{12, 22}}, L"Act 22"},
        {true, 9, {{kCtlEditNotifyEscape.code, 0}}, L"Act 33"},
        {true, 20, {{kCtlEditNotifyEnter.code, 0}}, L"Act 33"},
        {true, 22, {{kCtlEditNotifyTab.code, 0}}, L"Act 33"},
        {true, 18, {{kCtlEditNotifyChanged.code, 0}, {12, -1}}, L""},
        {true, 34, {{kCtlEditNotifyChanged.code, 0}, {12, 34}}, L"Act 34"},
        // Codes past the map name no action: refused, the box keeps its text.
        {false, kFrKeyNone, {}, L""},
        {true, 200, {}, L"Act 33"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.withText << " key " << c.key);
        ASSERT_TRUE(c.key >= kActions || NamedByTable(c.key));
        tab = FrCreate(0, 0x300, 0, Parent::Proc, 0, nullptr);
        FrSetRect(tab, {0, 0}, {300, 100});
        HFrame box = FrCreate(tab, 0x100, kUiOptionsKeysCapture, UiCtlEditProc, 0, nullptr);
        FrAddHandler(box, UiOptionsKeyCaptureProc, 0);
        FrSetRect(box, {0, 0}, {300, 30});
        Arrive();
        if (c.withText) {
            Press(33);
            ASSERT_EQ(L"Act 33", BoxText());
        }
        Parent::s_notes.clear();
        Press(c.key);
        // Only the edit box's key notifications and the picks count here:
        // focus and text changes are the box's own business.
        auto keyNotes = [](std::vector<std::pair<uint32_t, intptr_t>> notes) {
            notes.erase(std::remove_if(notes.begin(), notes.end(),
                                       [](const auto& n) { return n.first < kCtlEditNotifyEnter.code; }),
                        notes.end());
            return notes;
        };
        EXPECT_EQ(keyNotes(c.notes), keyNotes(Parent::s_notes));
        EXPECT_EQ(c.text, BoxText());
        FrDestroy(tab);
        tab = 0;
    }
}

// Typed characters never reach the box; while it has the focus it takes
// Escape before a frame registered for it, and gives it back with the
// focus.
TEST_F(UiOptionsKeys, CaptureBoxTakesNoTypingAndHoldsEscape) {
    ASSERT_TRUE(NamedByTable(34));
    Make(Stored({}));
    Rival::s_keys.clear();
    HFrame rival = FrCreate(0, 0, 1, Rival::Proc, 0, nullptr);
    FrSetRect(rival, {800, 0}, {100, 100});
    FrLayoutAll();
    FrKeyRegister(rival, kFrKeyEscape, kFrKeyPreferred);
    EvtKeyInfo escape = {kFrKeyEscape, 0, 0};
    EvtInfo escDown = {0, kEvtKeyDown, sizeof escape, &stopWord, nullptr};
    EvtInfo escUp = {0, kEvtKeyUp, sizeof escape, &stopWord, nullptr};
    FrOnInputEvent(&escDown, &escape);
    FrOnInputEvent(&escUp, &escape);
    ASSERT_EQ(std::vector<uint32_t>{kFrKeyEscape}, Rival::s_keys);
    Rival::s_keys.clear();
    ASSERT_TRUE(FrSetFocus(Box()));
    // A character typed while its key went to the box.
    EvtKeyInfo key = {34, 0, 0};
    EvtInfo down = {0, kEvtKeyDown, sizeof key, &stopWord, nullptr};
    FrOnInputEvent(&down, &key);
    Arrive();
    EvtCharInfo typed = {L'x', 0, 0, 0};
    EvtInfo ch = {0, kEvtChar, sizeof typed, &stopWord, nullptr};
    FrOnInputEvent(&ch, &typed);
    EvtInfo up = {0, kEvtKeyUp, sizeof key, &stopWord, nullptr};
    FrOnInputEvent(&up, &key);
    EXPECT_EQ(L"Act 34", BoxText());
    Press(kFrKeyEscape);
    EXPECT_TRUE(Rival::s_keys.empty());
    FrSetFocus(0);
    FrOnInputEvent(&escDown, &escape);
    FrOnInputEvent(&escUp, &escape);
    EXPECT_EQ(std::vector<uint32_t>{kFrKeyEscape}, Rival::s_keys);
    FrDestroy(rival);
}

// Only one key tab exists at a time.
TEST_F(UiOptionsKeysDeathTest, SecondTabAsserts) {
    Make(Stored({}));
    EXPECT_DEATH(FrCreate(0, 0x300, 1, UiOptionsKeysProc, 0, nullptr), "UiOptionsKeys\\.cpp");
}

