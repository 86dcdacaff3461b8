/*
 * Tests of the mercenary roster window over a fake hero store and account reached through s_fake.
 * The fake's account values feed the slot count (by default three ids at 1 each, giving three
 * slots), its heroes and names answer lookups by hero id, and its create and dismiss requests are
 * recorded as strings. Doll frames run DollRecorder, which keeps for each frame the last word and
 * items it was sent, so the preview tests can read what the window showed. Each test arranges the
 * fake, opens the window with Open, then drives it through notifications to its picker, spinner
 * and buttons.
 */
#include "FrCodes.h"
#include "GmSocialTestSupport.h"
#include "CtlButton.h"
#include "CtlEdit.h"
#include "CtlTextMl.h"
#include "GmHairStyle.h"
#include "GmMercenaryRoster.h"
#include "ChCli.h"
#include "MsCliLocal.h"
#include "Prop.h"
#include <map>
#include <string>
#include <vector>

// The mercenary roster over a hero store and an account of the test's own.
namespace {

using namespace GmSocialTest;

struct Fake {
    // The double reads these with operator[], so any other id it asks for is inserted and read as
    // 0.
    std::map<uint32_t, uint32_t> values = {{121, 1}, {120, 1}, {119, 1}};
    std::map<uint32_t, GmMercenary> heroes;  // by hero id
    std::map<uint32_t, std::wstring> names;
    // The played character's name; when a filled slot copies exactly this name, empty slots no
    // longer offer creation (see SlotStates).
    std::wstring character = L"Ada Stone";
    std::vector<std::string> calls;
};
// The doubles dereference it without a check, so they must run only between SetUp and TearDown.
Fake* s_fake = nullptr;

const GmRosterServices kDoubles = {
    [](uint32_t id) { return s_fake->values[id]; },
    [](uint32_t hero, GmMercenary* out) {
        // An unknown hero yields a zeroed GmMercenary. A known one yields a copy whose character
        // points into the names map and stays valid while that entry lives.
        auto it = s_fake->heroes.find(hero);
        *out = it == s_fake->heroes.end() ? GmMercenary{} : it->second;
        if (it != s_fake->heroes.end())
            out->character = s_fake->names[hero].c_str();
    },
    [] { return s_fake->character.c_str(); },
    [] { return 0x1234u; },
    [](uint32_t slot, uint32_t* shown) {
        *shown = 1;
        // Every equipment slot reports shown and item 200 + slot, so slot 4 gives 204; the preview
        // test expects these values on slots 2 to 8.
        return 200 + slot;
    },
    [](uint32_t hero, uint32_t chatter) {
        s_fake->calls.push_back("create " + std::to_string(hero) + " " + std::to_string(chatter));
    },
    [](uint32_t hero) { s_fake->calls.push_back("dismiss " + std::to_string(hero)); },
};

struct Doll {
    uint32_t word = 0;
    std::map<uint32_t, uint32_t> items;
};
std::map<HFrame, Doll> s_dolls;
uintptr_t DollRecorder(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kGmDollSetWord.code) {
        // Only the last value per frame is kept. SetModel empties the items, so items sent after a
        // model change are the only ones left, and Destroy drops the frame's entry.
        s_dolls[m->frame].word = uint32_t(w);
    } else if (m->code == kGmDollSetModel.code) {
        s_dolls[m->frame].items.clear();
    } else if (m->code == kGmDollSetItem.code) {
        auto* item = reinterpret_cast<const GmDollItem*>(w);
        s_dolls[m->frame].items[item->slot] = item->item;
    } else if (m->code == kFrCodeDestroy.code) {
        s_dolls.erase(m->frame);
    }
    return FrDefProc(m, w, l);
}

class GmMercenaryRoster : public GmTextControls {
protected:
    Fake fake;
    HFrame window = 0;

    void SetUp() override {
        GmTextControls::SetUp();
        s_fake = &fake;
        s_dolls.clear();
        GmRosterSetServices(&kDoubles);
        GmAppearanceSetDollProc(DollRecorder);
    }
    void TearDown() override {
        // A test may already have destroyed the window (SlotStates does so for each case), so it
        // is checked before being destroyed again.
        if (window && FrIsValid(window))
            FrDestroy(window);
        GmAppearanceSetDollProc(nullptr);
        GmRosterSetServices(nullptr);
        s_fake = nullptr;
        GmTextControls::TearDown();
    }
    void Hire(uint32_t slot, const wchar_t* character, uint32_t word = 0x777) {
        GmMercenary m = {};
        m.word = word;
        // Slot n is stored under hero id kGmRosterFirstHero + n. Slot 2 leads to "create 30" and
        // slot 0 to "dismiss 28", so the first hero id is 28.
        fake.heroes[kGmRosterFirstHero + slot] = m;
        fake.names[kGmRosterFirstHero + slot] = character;
    }
    HFrame Open() {
        window = FrCreate(parent, 0x20, 3, GmMercenaryRosterProc, 0, nullptr);
        FrSetRect(window, {100, 100}, {600, 500});
        FrLayoutAll();
        return window;
    }
    HFrame Child(int32_t id) const { return FrGetChild(window, id); }
    Words TextOf(int32_t id) const { return SourceOf(Child(id), kCtlTextMlGetSource.code); }
    uint32_t SelectedSlot() const {
        uint32_t selected = 0;
        // Starts at 0, so a picker that does not answer reads as slot 0.
        FrSend(Child(kGmRosterPicker), kGmRosterPickerGetSelected, {}, &selected);
        return selected;
    }
    void PickSlot(uint32_t slot) { FrNotify(Child(kGmRosterPicker), kGmPickerNotifyChosen, slot); }
    // Code 6 steps the chatter back and code 7 forward, as ChatterWraps shows.
    void Step(uint32_t code) { FrNotifyParent(Child(kGmRosterSpinner), code, 0, 0); }
};

TEST_F(GmMercenaryRoster, SlotsComeFromTheAccountValues) {
    static const struct {
        uint32_t a, b, c, slots;
    } kCases[] = {{1, 1, 1, 3}, {5, 3, 3, 8}, {0, 0, 0, 0}, {8, 0, 0, 8}, {0xFFFFFFFFu, 2, 0, 8}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.a << "+" << c.b << "+" << c.c);
        EXPECT_EQ(c.slots, GmRosterSlotCount(c.a, c.b, c.c));
    }
    fake.values = {{121, 5}, {120, 3}, {119, 3}};
    Open();
    // With values 5, 3 and 3 the picker holds slots 0 to 7 and has no slot 8.
    for (uint32_t slot = 0; slot < 8; ++slot)
        EXPECT_TRUE(GmAppearancePickerGetItem(Child(kGmRosterPicker), slot)) << slot;
    EXPECT_FALSE(GmAppearancePickerGetItem(Child(kGmRosterPicker), 8));
}

TEST_F(GmMercenaryRoster, NewWindowSelectsSlotZeroAndChatterZero) {
    Open();
    EXPECT_EQ(0u, SelectedSlot());
    EXPECT_EQ(WordsOf(TextEncodeString(93735)), TextOf(kGmRosterChatterName));
    EXPECT_EQ(WordsOf(TextEncodeString(93734)), TextOf(kGmRosterInfo));
    EXPECT_TRUE(FrIsShown(Child(kGmRosterSpinner)));
    EXPECT_TRUE(FrIsEnabled(Child(kGmRosterCreate)));
    EXPECT_FALSE(FrIsEnabled(Child(kGmRosterDismiss)));
}

TEST_F(GmMercenaryRoster, ChatterWraps) {
    Open();
    // There are 14 chatters. From 0, one step back gives index 13 and one step forward returns to
    // 0; thirteen steps forward reach 13, and a fourteenth wraps to 0.
    Step(6);
    EXPECT_EQ(WordsOf(TextEncodeString(93911)), TextOf(kGmRosterChatterName));
    Step(7);
    EXPECT_EQ(WordsOf(TextEncodeString(93735)), TextOf(kGmRosterChatterName));
    for (int i = 0; i < 13; ++i)
        Step(7);
    EXPECT_EQ(WordsOf(TextEncodeString(93911)), TextOf(kGmRosterChatterName));
    Step(7);
    EXPECT_EQ(WordsOf(TextEncodeString(93735)), TextOf(kGmRosterChatterName));
    // The order comes from this table, not from the ids: index 10 maps to 93927, while index 12
    // maps to the lower 93895.
    static const uint32_t kTexts[] = {93735, 93751, 93767, 93783, 93799, 93815, 93831,
                                      93847, 93863, 93879, 93927, 93943, 93895, 93911};
    for (uint32_t i = 0; i < 14; ++i)
        EXPECT_EQ(kTexts[i], GmRosterChatterTextId(i)) << i;
}

// An empty slot offers the current character unless another slot already
// copies it; a filled slot shows its character and offers the dismissal.
TEST_F(GmMercenaryRoster, SlotStates) {
    static const struct {
        const char* what;
        const wchar_t* other;  // the character slot 1 copies, or null
        uint32_t text;
        bool offered;
    } kCases[] = {
        {"nobody copies the character", nullptr, 93734, true},
        {"another character is copied", L"Bo Hale", 93734, true},
        {"this character is copied", L"Ada Stone", 93733, false},
        {"names compare exactly", L"ada stone", 93734, true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        // Cleared for each case so that one case's hire does not reach the next.
        fake.heroes.clear();
        if (c.other)
            Hire(1, c.other);
        Open();
        EXPECT_EQ(WordsOf(TextEncodeString(c.text)), TextOf(kGmRosterInfo));
        EXPECT_EQ(c.offered, FrIsShown(Child(kGmRosterSpinner)) != 0);
        EXPECT_EQ(c.offered, FrIsShown(Child(kGmRosterChatterName)) != 0);
        EXPECT_EQ(c.offered, FrIsEnabled(Child(kGmRosterCreate)) != 0);
        EXPECT_FALSE(FrIsEnabled(Child(kGmRosterDismiss)));
        if (c.other) {
            PickSlot(1);
            EXPECT_EQ(WordsOf(TextEncodeStringArgs(8, 7, c.other, 0)), TextOf(kGmRosterInfo));
            EXPECT_TRUE(FrIsEnabled(Child(kGmRosterDismiss)));
            EXPECT_FALSE(FrIsEnabled(Child(kGmRosterCreate)));
            EXPECT_FALSE(FrIsShown(Child(kGmRosterSpinner)));
        }
        // Each case opens a fresh window, so the case's slot state is read from a new window.
        FrDestroy(window);
    }
}

TEST_F(GmMercenaryRoster, CreateTakesTheSlotWithTheChatter) {
    Open();
    PickSlot(2);
    // Two forward steps from chatter 0 give chatter 2, and slot 2 maps to hero 30, hence "create
    // 30 2".
    Step(7);
    Step(7);
    FrNotify(Child(kGmRosterCreate), kCtlBtnNotifyClicked);
    EXPECT_EQ(std::vector<std::string>{"create 30 2"}, fake.calls);
    // One past the last slot wraps to the first.
    PickSlot(3);
    EXPECT_EQ(0u, SelectedSlot());
}

// The dismissal is confirmed by typing the name: cleaned as names are, it
// must equal the mercenary's exactly.
TEST_F(GmMercenaryRoster, DismissNeedsTheExactName) {
    static const struct {
        const wchar_t* typed;
        bool enabled;
    } kCases[] = {
        {L"", false}, {L"Bo", false}, {L"Bo Hale", true}, {L"  bo   hale ", true}, {L"Bo Hale2", false},
        {L"Bo  Halе", false},  // a Cyrillic letter
    };
    Hire(0, L"Bo Hale");
    Open();
    FrNotify(Child(kGmRosterDismiss), kCtlBtnNotifyClicked);
    HFrame dialog = Child(kGmRosterDialog);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(WordsOf(TextEncodeStringArgs(93646, 7, L"Bo Hale", 0)),
              SourceOf(FrGetChild(dialog, kGmDismissText), 70));
    HFrame edit = FrGetChild(dialog, kGmDismissEdit), confirm = FrGetChild(dialog, kGmDismissConfirm);
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "typed \"" << std::string(c.typed, c.typed + wcslen(c.typed)) << "\"");
        FrSend(edit, kCtlEditSetTextCode, c.typed);
        FrNotify(edit, kCtlEditNotifyChanged);
        EXPECT_EQ(c.enabled, FrIsEnabled(confirm) != 0);
    }
    // Typing alone never dismisses; only the click on confirm sends the request.
    EXPECT_TRUE(fake.calls.empty());
    FrSend(edit, kCtlEditSetTextCode, L"Bo Hale");
    FrNotify(edit, kCtlEditNotifyChanged);
    FrNotify(confirm, kCtlBtnNotifyClicked);
    EXPECT_EQ(std::vector<std::string>{"dismiss 28"}, fake.calls);
    EXPECT_FALSE(Child(kGmRosterDialog));
}

// An empty slot shows the player's own look without the weapons; a filled
// one its mercenary.
TEST_F(GmMercenaryRoster, PreviewShowsOwnLookWithoutWeapons) {
    Hire(1, L"Bo Hale", 0x999);
    Open();
    const Doll& doll = s_dolls[Child(kGmRosterPreview)];
    EXPECT_EQ(0x1234u, doll.word);
    // Equipment slots 0 and 1 are never sent for an empty slot, so the doll has no entry for them.
    EXPECT_EQ(0u, doll.items.count(0));
    EXPECT_EQ(0u, doll.items.count(1));
    for (uint32_t slot = 2; slot < 9; ++slot)
        EXPECT_EQ(200 + slot, doll.items.at(slot)) << slot;
    PickSlot(1);
    EXPECT_EQ(0x999u, s_dolls[Child(kGmRosterPreview)].word);
    // For a filled slot, all nine equipment slots are set to item 0.
    for (uint32_t slot = 0; slot < 9; ++slot)
        EXPECT_EQ(0u, s_dolls[Child(kGmRosterPreview)].items.at(slot)) << slot;
}

// The real roster compares the hero store's names with the played
// character's raw name, not its encoded display name.
TEST_F(GmMercenaryRoster, RealPlayerCharacterIsTheRawName) {
    ChCliContext* characters = ChCliContextCreate();
    PropSet(kPropSlotCharacter, characters);
    MsCli::CContext* mission = MsCliContextCreate();
    PropSet(kPropSlotMission, mission);
    // The player number must match the number the name arrives under (3), or the lookup finds no
    // name.
    mission->playerNumber = 3;
    ASSERT_TRUE(ChCliRecvPlayerName(3, L"Kestrel Vane"));
    // Clearing the services makes the roster use its own, which read the character and mission
    // contexts from the prop slots; both are installed first and removed afterwards in reverse
    // order.
    GmRosterSetServices(nullptr);
    const wchar_t* own = GmRosterGetServices()->playerCharacter();
    EXPECT_EQ(std::wstring(L"Kestrel Vane"), std::wstring(own ? own : L"(null)"));
    PropSet(kPropSlotMission, nullptr);
    MsCliContextDestroy(mission);
    PropSet(kPropSlotCharacter, nullptr);
    ChCliContextDestroy(characters);
}

}  // namespace
