#pragma once
#include "FrCodes.h"
#include "PrTestSupport.h"
#include "AtTestSupport.h"
#include "ChCli.h"
#include "FrLocal.h"
#include "FrMouse.h"
#include "FrNonclient.h"
#include "GmAgentCommander.h"
#include "GmAgentName.h"
#include "UiTestNames.h"
#include "GmHeroCommander.h"
#include "GmOwners.h"
#include "GmPetCommander.h"
#include "GmViewLocal.h"
#include "ItCli.h"
#include "LiveObjectCheck.h"
#include "Mem.h"
#include "Prop.h"
#include "StringFileWriter.h"
#include "TextApi.h"
#include "TextLocal.h"
#include "TextMemoryFile.h"
#include <map>
#include <new>
#include <set>
#include <string>
#include <vector>

// The hero and pet commanders on a stand-in game view that hands them the
// view's commander events: the game state they read (heroes, pets,
// bundles, selection, names) is the test's own, and the commands they give
// are recorded in order.
namespace CommanderTest {

// Keyed by agent; the hero lookup in kDouble copies the entry out, and an agent missing here is
// answered with false.
inline std::map<uint32_t, GmCommanderHero> s_heroes;  // by agent
inline std::map<uint32_t, GmCommanderPet> s_pets;     // by agent
// An agent with no entry reads as carrying item 0.
inline std::map<uint32_t, uint32_t> s_bundles;        // agent -> item
inline std::map<uint32_t, std::wstring> s_names;
// Only membership is asked: an agent in the set answers true to the targetable or character-view
// query.
inline std::set<uint32_t> s_targetable, s_charViews;
// s_mission starts at 1 and the other two at 0, and SetUp puts all three back to those values
// before each test.
inline uint32_t s_mission = 1, s_controlled = 0, s_selection = 0;
// Every command the doubles receive, in call order, formatted like "setAiMode 333 0"; tests
// compare whole vectors and clear it between steps.
inline std::vector<std::string> s_calls;
// The hero slots: the own party's heroes {owner, hero id}, their agents.
inline std::vector<std::pair<uint32_t, uint32_t>> s_party;
// hero id -> agent; kSlots answers agent 0 for a hero id not found here.
inline std::map<uint32_t, uint32_t> s_heroAgents;
// The local player's number: kSlots reports it, and AddHero uses it as the owner, so heroes added
// there count as the player's own.
inline constexpr uint32_t kPlayer = 5;

inline void Say(const std::string& what) { s_calls.push_back(what); }

// Entries follow GmCommanderServices' member order. The four command entries record their
// arguments and return 1 without touching the maps, so any state change a command should cause
// must be staged by the test.
inline const GmCommanderServices kDouble = {
    [] { return s_mission; },
    [] { return s_controlled; },
    [](uint32_t agent, GmCommanderHero* out) {
        // *out is written only when the agent is known; on false it is left as the caller had it.
        auto it = s_heroes.find(agent);
        if (it == s_heroes.end())
            return false;
        *out = it->second;
        return true;
    },
    [](uint32_t agent, GmCommanderPet* out) {
        auto it = s_pets.find(agent);
        if (it == s_pets.end())
            return false;
        *out = it->second;
        return true;
    },
    [](uint32_t agent) -> uint32_t { return s_bundles.count(agent) ? s_bundles[agent] : 0; },
    [] {
        Say("dropBundle");
        return 1u;
    },
    [](uint32_t agent) {
        Say("heroDropBundle " + std::to_string(agent));
        return 1u;
    },
    [](uint32_t agent, uint32_t mode) {
        Say("setAiMode " + std::to_string(agent) + " " + std::to_string(mode));
        return 1u;
    },
    [](uint32_t agent, uint32_t target) {
        Say("setAiTarget " + std::to_string(agent) + " " + std::to_string(target));
        return 1u;
    },
    [] { return s_selection; },
    [](uint32_t agent) { return s_targetable.count(agent) != 0; },
    [](uint32_t agent) { return s_charViews.count(agent) != 0; },
    // Encoded, as the character client hands names out.
    [](uint32_t agent) -> const wchar_t* { return s_names.count(agent) ? UiTestEncodedName(s_names[agent].c_str()) : nullptr; },
    [](uint32_t item) -> const uint16_t* {
        // Each item's name is built from its number, so item 3 reads "item 3" before encoding.
        return TextEncodeStringArgs(8, 7, (L"item " + std::to_wstring(item)).c_str(), 0);
    },
    [](uint32_t, ImgSize, uint32_t, bool) -> HHandle { return nullptr; },
    [](uint32_t* cursor) -> uint32_t {
        // The cursor counts pets already returned and is clamped to the map size, so an
        // out-of-range cursor yields 0 instead of advancing past end. Pets come in ascending agent
        // order: with pets {333, 444}, cursor 0 gives 333, cursor 1 gives 444, and cursor 2 gives
        // 0.
        auto it = s_pets.begin();
        std::advance(it, std::min<size_t>(*cursor, s_pets.size()));
        if (it == s_pets.end())
            return 0;
        // Advanced only when a pet is returned, so calls at the end keep returning 0 and leave the
        // cursor where it is.
        ++*cursor;
        return it->first;
    },
};

// An index past the end of s_party answers false, which ends the walk over the slots. The shown
// query always answers 0, and broadcasts go through the real FrBroadcast, so the fixture's
// listener frame hears them.
inline const GmHeroServices kSlots = {
    [](uint32_t index, uint32_t* owner, uint32_t* heroId) {
        if (index >= s_party.size())
            return false;
        *owner = s_party[index].first;
        *heroId = s_party[index].second;
        return true;
    },
    [] { return kPlayer; },
    [](uint32_t heroId) -> uint32_t { return s_heroAgents.count(heroId) ? s_heroAgents[heroId] : 0; },
    [](uint32_t) -> uint32_t { return 0; },
    FrBroadcast,
};

// The agents' professions and levels for the captions: none.
inline const GmNameLabelServices kNames = {
    [](uint32_t) -> uint32_t { return 219; },
    [](uint32_t, uint32_t* primary, uint32_t* secondary) { *primary = *secondary = 0; },
    [](uint32_t) -> uint32_t { return 12; },
    [](uint32_t) -> uint32_t { return 0; },
    [](uint32_t) -> const wchar_t* { return nullptr; },
    [](uint32_t) -> const wchar_t* { return nullptr; },
    [](uint32_t) -> const wchar_t* { return nullptr; },
    [](uint32_t) -> uint32_t { return 0; },
    [](uint32_t) -> const uint16_t* { return nullptr; },
};

// The notifications the view got from its windows {child id, code}.
inline std::vector<std::pair<int32_t, uint32_t>> s_notified;

// Notifications are logged before the commander handler runs, so they are recorded even when that
// handler consumes the message; a handled message returns 0 and any other goes to FrDefProc.
inline uintptr_t ViewProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kFrCodeChildNotify.code) {
        auto* notify = reinterpret_cast<const FrNotifyRecord*>(w);
        s_notified.push_back({notify->childId, notify->code});
    }
    if (GmViewOnCommanderEvent(m->frame, m->code, w))
        return 0;
    return FrDefProc(m, w, l);
}

struct Fixture : PrFixture {
    // kStrings is the number of entries written to the generated string file (ids 0 to 100351), so
    // every text id a test reads must be below it.
    static constexpr uint32_t kStrings = 100352, kStringFile = 7102;
    static constexpr GmOwnerHooks kHooks = {[] {}, [] {}, [] {}, [] {}, [] {}, [] {}, [] {}, [] {}, [] {}, [] {}, [] {}};
    // Texts the captions and tips are read by.
    std::map<uint32_t, std::wstring> texts = {
        {8, L"%str1%"},
        {704, L"unknown"},
        {705, L"L%num1%"},
        {44155, L"%str1% %str2%"},
        {50497, L"Hero %num1%: %str1% %str2%"},
        {63271, L"Pet %num1% %str1%"},
    };
    LiveObjectCheck live;
    HFrame view = 0;
    GmViewServices services{};
    std::vector<std::pair<uint32_t, uintptr_t>> heard;  // commander broadcasts, by the listener below
    HFrame listener = 0;

    // The world maps are cleared before the services that read them are installed, and the view
    // and listener are created only after every service is set.
    void SetUp() override {
        PrFixture::SetUp();
        live.Start(LiveFrameKinds());
        FrInitialize(nullptr);
        int32_t size[2] = {1280, 960};
        EvtInfo info = {0, kEvtWindowSize, 8, nullptr, nullptr};
        FrOnWindowSize(&info, size);
        PrInit();
        PropSet(kPropSlotText, new (MEM_ALLOC(sizeof(TextContext), kMemZero)) TextContext);
        StringFileWriter writer;
        // One entry per id, in id order: id 1 and the ids in texts get their text and every other
        // id an empty entry, so an entry's position is its id.
        for (uint32_t id = 0; id < kStrings; ++id) {
            auto it = texts.find(id);
            if (id == 1)
                writer.Packed(L"%str1%");
            else if (it != texts.end())
                writer.Packed(it->second);
            else
                writer.Empty();
        }
        TestTextFile::s_file = {writer.Bytes(), true};
        TestTextFile::ServeOneFile(kStringFile, kStrings);
        TextCacheTick(32);
        PropSet(kPropSlotCharacter, ChCliContextCreate());
        PropSet(kPropSlotItem, ItCliContextCreate());
        s_heroes.clear();
        s_pets.clear();
        s_bundles.clear();
        s_names.clear();
        s_targetable.clear();
        s_charViews.clear();
        s_mission = 1;
        s_controlled = s_selection = 0;
        s_calls.clear();
        s_notified.clear();
        s_party.clear();
        s_heroAgents.clear();
        GmSetOwnerHooks(&kHooks);
        GmContextCreate();
        GmHeroSetServices(&kSlots);
        GmCommanderSetServices(&kDouble);
        GmNameLabelSetServices(&kNames);
        // Starts from the view's current services and replaces only the caption and shortcut
        // setters with no-ops. services is a member, so the pointer handed over stays valid until
        // TearDown clears it.
        services = *GmViewGetServices();
        services.setCaption = [](HFrame, uint32_t) {};
        services.setShortcut = [](HFrame, uint32_t) {};
        GmViewSetServices(&services);
        AtTest::ResetWorld();
        AtSetServices(&AtTest::kFakeServices);
        view = FrCreate(0, kFrStyleFillParent, 6, ViewProc, 0, nullptr);
        GmViewRegisterCommanderEvents(view);
        // Listen is a static function, so it reaches this fixture's list through s_heard; TearDown
        // nulls it before FrShutdown, so broadcasts made during shutdown are dropped.
        s_heard = &heard;
        listener = FrCreate(0, 0, 7, Listen, 0, nullptr);
        for (uint32_t code : kHeardCodes)
            FrRegisterBroadcast(listener, code);
    }
    void TearDown() override {
        s_heard = nullptr;
        FrShutdown();
        ChCliContextDestroy(static_cast<ChCliContext*>(PropGet(kPropSlotCharacter)));
        ItCliContextDestroy(static_cast<ItCliContext*>(PropGet(kPropSlotItem)));
        for (uint32_t slot : {kPropSlotCharacter, kPropSlotItem})
            PropSet(slot, nullptr);
        AtSetServices(nullptr);
        GmViewSetServices(nullptr);
        GmNameLabelSetServices(nullptr);
        GmCommanderSetServices(nullptr);
        GmHeroSetServices(nullptr);
        GmContextDestroy();
        GmSetOwnerHooks(nullptr);
        // The text cache is ticked ahead four times before live.Finish checks which objects
        // remain.
        for (int i = 0; i < 4; ++i)
            TextCacheTick(10000);
        live.Finish();
        TextCacheSetFileOps(nullptr);
        PrFixture::TearDown();
    }

    static constexpr uint32_t kHeardCodes[] = {kGmEvtCommanderClosing.code, kGmEvtCommanderShows.code, kGmEvtPetClosing.code,
                                               kGmEvtPetShows.code};
    static inline std::vector<std::pair<uint32_t, uintptr_t>>* s_heard = nullptr;
    static uintptr_t Listen(const FrMessage* m, uintptr_t w, uintptr_t l) {
        for (uint32_t code : kHeardCodes)
            if (m->code == code && s_heard)
                s_heard->push_back({code, w});
        return FrDefProc(m, w, l);
    }

    // A row that does not exist comes back as a null frame, which the tests use to check that a
    // window is closed.
    HFrame Row(uint32_t row) { return FrGetChild(view, int32_t(kGmViewChildRegistryFirst + row)); }
    // A hero of the local player in the own party, with its agent, a slot
    // and a number.
    void AddHero(uint32_t heroId, uint32_t agent, uint32_t aiMode = 1, uint32_t target = 0) {
        s_party.push_back({kPlayer, heroId});
        s_heroAgents[heroId] = agent;
        s_heroes[agent] = {heroId, aiMode, target};
        // The party entry, agent and hero record are in place before GmHeroSlotAssign, which reads
        // them through the installed services.
        GmHeroSlotAssign(heroId);
    }
    // A framework code to the frame's top handler, as the framework sends it.
    static uintptr_t Deliver(HFrame frame, uint32_t code, uintptr_t wparam, uintptr_t lparam = 0) {
        return FrSendToFrame(FrGetRecord(frame), code, wparam, lparam);
    }
    static void Click(HFrame button, uint32_t mouseButton = 0) {
        FrMouseMsg mouse = {mouseButton, 0, 16, 16, 1, 1, 0};
        Deliver(button, kFrCodeMouseDown.code, uintptr_t(&mouse));
    }
    static GmCommanderButtonState State(HFrame button) {
        // Every field starts at 99, so a getter that leaves a field unset shows up as a mismatch.
        GmCommanderButtonState state = {99, 99, 99};
        EXPECT_TRUE(GmCommanderGetButtonState(button, &state));
        return state;
    }
    static std::wstring Caption(HFrame window) {
        // Three ticks let pending texts resolve before the caption is read; a null caption becomes
        // "(none)" so a failed comparison still prints something.
        for (int i = 0; i < 3; ++i)
            TextCacheTick(32);
        const wchar_t* caption = FrGetCaption(window);
        return caption ? std::wstring(caption) : std::wstring(L"(none)");
    }
};

}  // namespace CommanderTest
