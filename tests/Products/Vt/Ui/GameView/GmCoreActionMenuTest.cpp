/*
 * Drives GmCoreActionProc's drop menu through real frames. The services are doubles that log use,
 * walk and call-out sends into s_done, and the label strings come from a string file held in
 * memory. Each test sets an agent, clicks the drop button, and ticks the text cache so the labels
 * load. It then reads the list's entries, checking each one's enabled state and display text. The
 * last test reaches the same menu as a child of GmAgentStatusProc.
 */
#include "../../../../Engine/Controls/CtlTestText.h"
#include "CtlText.h"
#include "GmCoreAction.h"
#include "GmAgentStatus.h"
#include "UiDrop.h"
#include <map>
#include <string>
#include <vector>

// The target bar's action menu, opened by a click on its button: the
// entries it lists and what choosing one does.
namespace {

using namespace CtlTest;

constexpr AgentId kGadget = 3, kGone = 9;
std::vector<std::string> s_done;

// Only kGadget reports view type 512; every other agent, kGone included, reports 0.
uint32_t ViewType(AgentId a) { return a == kGadget ? 512u : 0u; }
uint32_t Seven(AgentId) { return 7; }
uint32_t None(AgentId) { return 0; }
AgentId NoAgent() { return 0; }
uint32_t Zero() { return 0; }
uint32_t One() { return 1; }
void Nothing(AgentId) {}
// Logs the agent and flag passed, so choosing the gadget's first entry logs "use 3 0".
void Sent(AgentId a, uint32_t f) { s_done.push_back("use " + std::to_string(a) + " " + std::to_string(f)); }
void Walk(AgentId a) { s_done.push_back("walk " + std::to_string(a)); }
void Call(uint32_t kind, AgentId a) { s_done.push_back("callout " + std::to_string(a) + " " + std::to_string(kind)); }

// Positional, in GmCoreActionServices's order. The attack, talk, pick-up and use slots all share
// Sent, so each logs as "use"; follow does nothing, and the call-out service (the tenth slot)
// reports 0.
const GmCoreActionServices kDoubles = {
    ViewType, Seven, None, None, None, NoAgent, Zero, One, Zero, Zero, NoAgent, Nothing,
    Walk,     Sent,  Nothing, Sent, Sent, Sent, Call,
};

// The labels' texts: "A38887" and so on.
constexpr uint32_t kLabelFile = 7131, kLabelStrings = 38896;

class GmCoreActionMenu : public CtlControls {
protected:
    HFrame control = 0;
    void SetUp() override {
        CtlControls::SetUp();
        s_done.clear();
        GmCoreActionSetServices(&kDoubles);
        PropSet(kPropSlotText, new (MEM_ALLOC(sizeof(TextContext), kMemZero)) TextContext);
        // The file holds kLabelStrings ids. Only ids from 38887 up get text, "A" plus the id, so a
        // label reads back as its own string id and ids below stay empty.
        TestTextFile::ServeOneFile(kLabelFile, kLabelStrings);
        // A static local, so the bytes are built once and reused by every test.
        static const std::string bytes = [] {
            StringFileWriter writer;
            for (uint32_t id = 0; id < kLabelStrings; ++id) {
                if (id >= 38887)
                    writer.Packed(L"A" + std::to_wstring(id));
                else
                    writer.Empty();
            }
            return writer.Bytes();
        }();
        TestTextFile::s_file = {bytes, true};
        control = Control(GmCoreActionProc, 0, 0, 100, 24);
        FrSetRect(control, {100, 350}, {24, 24});
        FrLayoutAll();
    }
    void TearDown() override {
        GmCoreActionSetServices(nullptr);
        for (int i = 0; i < 4; ++i)
            TextCacheTick(10000);
        CtlControls::TearDown();
        TextCacheSetFileOps(nullptr);
    }
    // Child 0 of the control is the drop menu, and child 1 of the menu is the list.
    HFrame Menu() const { return FrGetChild(control, 0); }
    HFrame Button() const {
        HFrame button = 0;
        FrSend(Menu(), kUiDropMenuGetButton, {}, &button);
        return button;
    }
    HFrame List() const { return FrGetChild(Menu(), 1); }
    static Vec2 OnScreen(HFrame f, Vec2 p) {
        Vec2 out = {0, 0};
        FrScreenToFrame(&out, f, p, 0);
        return out;
    }
    void Open() {
        // Clicks the middle of the 24 by 24 button. Three 32-unit cache ticks follow so the
        // entries' label texts can arrive before the layout pass.
        Click(OnScreen(Button(), {12, 12}));
        for (int i = 0; i < 3; ++i)
            TextCacheTick(32);
        FrLayoutAll();
    }
    std::vector<HFrame> Entries() const {
        std::vector<HFrame> entries;
        // Follows the list's child order, so the result keeps the menu's entry order.
        for (HFrame f = FrGetChildByOrder(List(), kFrFirstChild, 0); f; f = FrGetChildByOrder(List(), kFrNextChild, f))
            entries.push_back(f);
        return entries;
    }
    static std::wstring Label(HFrame entry) {
        Array<wchar_t> text;
        FrSend(FrGetChild(entry, 1), kCtlTextGetDisplay, {}, &text);
        // An empty display array yields an empty string. The array is freed only after its text
        // has been copied out.
        std::wstring out(text.Count() ? text.Data() : L"");
        text.Free();
        return out;
    }
};

TEST_F(GmCoreActionMenu, GadgetListsUseFollowAndCallout) {
    FrSend(control, kGmCoreSetAgent, kGadget);
    Open();
    ASSERT_TRUE(List());
    std::vector<std::wstring> labels;
    for (HFrame entry : Entries()) {
        EXPECT_TRUE(FrIsEnabled(entry));
        labels.push_back(Label(entry));
    }
    // Use, follow and call-out, in that order. These ids match what GmCoreActionEntryLabel gives
    // for values 29, 25 and 3 on a gadget.
    EXPECT_EQ((std::vector<std::wstring>{L"A38895", L"A38891", L"A38888"}), labels);
    Click(OnScreen(Entries()[0], {5, 5}));
    // The first entry is use, and the call-out double reports 0, so the flag sent is 0.
    EXPECT_EQ(std::vector<std::string>{"use 3 0"}, s_done);
}

// Targets that offer nothing show one disabled entry.
TEST_F(GmCoreActionMenu, NothingToOfferShowsTheDisabledEntry) {
    static const struct {
        const char* what;
        void (*send)(HFrame control);
    } kCases[] = {
        {"no target", [](HFrame f) { FrSend(f, kGmCoreSetAgent, 0u); }},
        {"a name", [](HFrame f) { FrSend(f, kGmCoreSetName, L"Someone"); }},
        {"value A", [](HFrame f) { FrSend(f, kGmCoreSetValueA, 5u); }},
        {"value B", [](HFrame f) { FrSend(f, kGmCoreSetValueB, 6u); }},
    };
    float x = 100;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        // A control of its own at a place of its own: no click reads as a
        // second click of the one before.
        FrDestroy(control);
        x += 100;
        // Each case moves 100 further along x from the one before.
        control = Control(GmCoreActionProc, 0, 0, x, 24);
        FrSetRect(control, {x, 350}, {24, 24});
        FrLayoutAll();
        FrSend(control, kGmCoreSetAgent, kGadget);
        c.send(control);
        Open();
        ASSERT_TRUE(List());
        std::vector<HFrame> entries = Entries();
        ASSERT_EQ(1u, entries.size());
        EXPECT_FALSE(FrIsEnabled(entries[0]));
        // Each of these messages, sent after the agent, leaves only the disabled entry. Its label,
        // 38889, is the one EntryLabels gives for value 31.
        EXPECT_EQ(L"A38889", Label(entries[0]));
    }
}

// The agent status bar of a target carries the menu at its left: it lists
// what the bar's agent offers, and only the disabled entry once the agent
// has lost its view.
TEST_F(GmCoreActionMenu, StatusBarCarriesTheMenuOfItsAgent) {
    // Starts from the real status services and overrides only what the bar reads here. Only
    // kGadget has a view, and no agent counts as a character.
    GmAgentStatusServices d = GmAgentStatusRealServices();
    d.isCharacter = [](uint32_t) { return false; };
    d.hasView = [](uint32_t agent) { return agent == kGadget; };
    d.health = [](uint32_t, GmStatusBarRecord* out) { *out = {1.0f, 100, 0, 1.0f, 0}; };
    d.energy = d.health;
    d.selected = [] { return 0u; };
    d.missionMap = [] { return 1u; };
    d.playerAgent = [](uint32_t) { return 0u; };
    *GmAgentStatusGetServices() = d;
    // The destructor puts the real services back even when an ASSERT leaves the test early.
    struct Restore {
        ~Restore() { *GmAgentStatusGetServices() = GmAgentStatusRealServices(); }
    } restore;
    static const struct {
        const char* what;
        AgentId agent;
        std::vector<std::wstring> labels;
        bool enabled;
    } kCases[] = {
        {"a gadget", kGadget, {L"A38895", L"A38891", L"A38888"}, true},
        {"an agent without a view", kGone, {L"A38889"}, false},
    };
    float x = 300;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        const uint32_t agent = c.agent;
        // The agent id is passed by address; it stays in scope until FrDestroy below. The flags
        // ask for the action menu and the health part.
        HFrame status = Control(GmAgentStatusProc, kGmStatusActions | kGmStatusHealth, uintptr_t(&agent), x, 200, 5);
        x += 300;
        // The menu is the status bar's child at kGmStatusActionMenu. Keeping it in control lets
        // Open, Menu and List work on it.
        control = FrGetChild(status, kGmStatusActionMenu);
        ASSERT_TRUE(control);
        Open();
        ASSERT_TRUE(List());
        std::vector<std::wstring> labels;
        for (HFrame entry : Entries()) {
            EXPECT_EQ(c.enabled, FrIsEnabled(entry) != 0);
            labels.push_back(Label(entry));
        }
        EXPECT_EQ(c.labels, labels);
        FrDestroy(status);
        // The status bar and its menu child are gone, so control no longer names a frame.
        control = 0;
    }
}

}  // namespace
