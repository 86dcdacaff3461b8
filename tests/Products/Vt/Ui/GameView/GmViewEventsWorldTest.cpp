/*
 * Tests the game view's answers to world events. SetUp makes a view frame whose procedure hands
 * each message to GmViewOnWorldEvent and registers it for world events. The tests broadcast camera
 * shakes, hero behaviour changes, guild invitations, item, buff and agent-view events, hero
 * warnings and quests. kRecorder stands in for every outside call and records decoded lines,
 * channels, shakes and forgotten items in file-scope state that SetUp resets. TearDown clears the
 * camera's follow and requests, then removes the three services tables in the reverse order of
 * their setting.
 */
#include "AtFixture.h"
#include "UiTestNames.h"
#include "AvAgent.h"
#include "ChCli.h"
#include "ChCliBuff.h"
#include "ChCliHero.h"
#include "CiCli.h"
#include "GmCam.h"
#include "GmViewInput.h"
#include "GmViewLocal.h"
#include "GuCli.h"
#include "ItCli.h"
#include "LogLines.h"
#include "TextApi.h"
#include "UiFrameQueue.h"
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace AtTest;

namespace {

// One recorded shake; the two-argument service records period 0, and the defaulted == lets whole
// vectors be compared.
struct Shake {
    float amplitude, period, seconds;
    bool operator==(const Shake&) const = default;
};
// The recorder's lambdas capture nothing, so they read and write this file-scope state, which
// SetUp resets before each test.
std::vector<Shake> s_shakes;
std::vector<std::wstring> s_lines;
std::vector<uint32_t> s_channels, s_forgotten;
uint32_t s_controlled, s_quits, s_skillSlot, s_mapFlagsHero, s_missionHero;
int32_t s_free, s_total;
std::vector<ActiveHero> s_heroes;

// TextDecodeString's callback; tests call Decode() before they read s_lines.
void OnDecoded(void*, const wchar_t* text) { s_lines.push_back(text); }

// Positional: each lambda fills the GmWorldEventServices member at the same position, so the order
// must follow that struct.
const GmWorldEventServices kRecorder = {
    [] { return s_controlled; },
    [](uint32_t) { return int32_t(0); },
    // Encoded, as the character client hands names out.
    [](uint32_t agent) { return agent == 77 ? UiTestEncodedName(L"Koss") : static_cast<const wchar_t*>(nullptr); },
    [](uint32_t channel, const uint16_t* text) {
        // The channel is recorded at once, while the text lands in s_lines through OnDecoded.
        s_channels.push_back(channel);
        TextDecodeString(text, OnDecoded, nullptr);
    },
    [](float a, float s) { s_shakes.push_back({a, 0, s}); },
    [](float a, float p, float s) { s_shakes.push_back({a, p, s}); },
    [] { ++s_quits; },
    [](uint32_t item) { s_forgotten.push_back(item); },
    [](uint32_t* cursor) {
        // Walks s_heroes: returns the entry at *cursor and advances it; past the end it returns
        // null to end the walk.
        return *cursor < s_heroes.size() ? &s_heroes[(*cursor)++] : static_cast<const ActiveHero*>(nullptr);
    },
    [](uint32_t) { return s_free; },
    [](uint32_t) { return s_total; },
    [](uint32_t, uint32_t slot) { return slot == s_skillSlot ? 900u : 0u; },
    [](uint32_t inventory) { return inventory == 5 ? 0u : 333u; },
    [](uint32_t action) { return TextEncodeStringArgs(8, 7, action == 143 ? L"K" : L"I", 0); },
    [](uint32_t quest, ChCliQuestInfo* out) {
        // Quest 0 is not held; quest 1 is named "The Wall"; any other quest is held but has an
        // empty name, so it is not announced.
        if (quest == 0)
            return false;
        *out = {quest == 1 ? L"The Wall" : L"", L"", 0};
        return true;
    },
};

// Events the world handler takes end here with 0; everything else goes to the default procedure.
uintptr_t ViewProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (GmViewOnWorldEvent(m->frame, m->code, w))
        return 0;
    return FrDefProc(m, w, l);
}

class GmViewWorldEvents : public AtLabels {
protected:
    HFrame view = 0;
    GmViewServices services{};
    GmEventServices events{};
    void SetUp() override {
        // Templates by string id: with agent 77 and mode 0, 1643 "%str1%: %str2%" takes "Koss" and
        // 56359 "fight" to give "Koss: fight".
        texts[1643] = L"%str1%: %str2%";
        texts[56359] = L"fight";
        texts[56360] = L"guard";
        texts[56361] = L"avoid";
        texts[32919] = L"Invited to %str1%";
        texts[1844] = L"%str1% ally %str2%";
        texts[32920] = L"%str1% other %str2%";
        texts[56362] = L"%num1% free, press %str1%";
        texts[56560] = L"no skills, press %str1%";
        texts[56561] = L"no weapon, press %str1%";
        texts[82876] = L"note: %str1%";
        texts[82779] = L"sixteen";
        AtLabels::SetUp();
        s_shakes.clear();
        s_lines.clear();
        s_channels.clear();
        s_forgotten.clear();
        s_controlled = 0;
        s_quits = 0;
        s_heroes.clear();
        s_free = s_total = 0;
        // Slot 99 means no skill slot holds a skill until a case sets one.
        s_skillSlot = 99, s_mapFlagsHero = 0, s_missionHero = 0;
        // The copies are fixture members, so the installed pointers stay valid for the whole test;
        // only one field of each is overridden.
        services = *GmViewGetServices();
        services.missionMap = [] { return s_missionHero; };
        GmViewSetServices(&services);
        events = *GmViewGetEventServices();
        events.mapFlags = [] { return s_mapFlagsHero; };
        GmViewSetEventServices(&events);
        // The world services are in place before the view is made and registered for world events.
        GmViewSetWorldEventServices(&kRecorder);
        view = FrCreate(parent, 0, 6, ViewProc, 0, nullptr);
        GmViewRegisterWorldEvents(view);
    }
    void TearDown() override {
        // One test makes the camera follow agent 5; resetting here keeps that from reaching later
        // tests.
        GmCamFollowAgent(0);
        GmCamResetRequests();
        GmViewSetWorldEventServices(nullptr);
        GmViewSetEventServices(nullptr);
        GmViewSetServices(nullptr);
        AtLabels::TearDown();
    }
};

}  // namespace

TEST_F(GmViewWorldEvents, ShakesTakeTheirNumbersAndRefuseWhatIsNone) {
    // A quiet NaN bit pattern, copied into the shake record's float word.
    const uint32_t nan = 0x7fc00000u;
    uint32_t pair[2];
    const float amplitude = 0.5f, seconds = 2.0f;
    // The plain shake record is two 32-bit words, amplitude then seconds, filled through memcpy.
    memcpy(&pair[0], &amplitude, 4);
    memcpy(&pair[1], &seconds, 4);
    FrBroadcast(kChCliEventCameraShake.code, uintptr_t(pair), 0);
    const ChCliCameraShakeEvent cinematic = {0.25f, 1.5f};
    // The same code with a ChCliCameraShakeEvent record is recorded the same way, period 0.
    FrBroadcast(kChCliEventCameraShake.code, uintptr_t(&cinematic), 0);
    const CiCliScreenTriple smooth = {0.75f, 0.1f, 3.0f};
    FrBroadcast(kCiCliEventScreenTriple.code, uintptr_t(&smooth), 0);
    const std::vector<Shake> want = {{0.5f, 0, 2.0f}, {0.25f, 0, 1.5f}, {0.75f, 0.1f, 3.0f}};
    EXPECT_EQ(want, s_shakes);

    LogLines log;
    // A NaN amplitude and an infinite duration are each refused with one log line, so the count
    // stays at 3.
    pair[0] = nan;
    FrBroadcast(kChCliEventCameraShake.code, uintptr_t(pair), 0);
    CiCliScreenTriple bad = smooth;
    bad.seconds = INFINITY;
    FrBroadcast(kCiCliEventScreenTriple.code, uintptr_t(&bad), 0);
    EXPECT_EQ(3u, s_shakes.size());
    EXPECT_EQ(1, log.Count(L"GmViewOnWorldEvent(): a shake that is no number; ignored", 2));
    EXPECT_EQ(1, log.Count(L"GmViewOnWorldEvent(): a smooth shake that is no number; ignored", 2));
}

TEST_F(GmViewWorldEvents, HeroBehaviourLinesNameTheHeroAndRefuseUnknownModes) {
    static const struct {
        uint32_t agent, mode;
        const wchar_t* line;  // null: nothing shown
    } kCases[] = {
        {77, 0, L"Koss: fight"},
        {77, 1, L"Koss: guard"},
        {77, 2, L"Koss: avoid"},
        {78, 1, L": guard"},  // not active: no name
        {77, 3, nullptr},
    };
    LogLines log;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.mode);
        s_lines.clear();
        s_channels.clear();
        ActiveHero hero = {};
        // Hero 5 is the number the refusal's log line names.
        hero.hero = 5, hero.agent = c.agent, hero.aiMode = c.mode;
        FrBroadcast(kChCliEventHeroAiMode.code, uintptr_t(&hero), 0);
        Decode();
        if (!c.line) {
            EXPECT_TRUE(s_lines.empty());
            continue;
        }
        ASSERT_EQ(1u, s_lines.size());
        EXPECT_EQ(c.line, s_lines[0]);
        // Hero behaviour lines go out on channel 11.
        EXPECT_EQ(std::vector<uint32_t>{11}, s_channels);
    }
    EXPECT_EQ(1, log.Count(L"GmViewOnWorldEvent(): hero 5 has behaviour 3; not told", 2));
}

TEST_F(GmViewWorldEvents, GuildInvitationsTellTheirKind) {
    static const struct {
        uint32_t kind;
        const wchar_t* line;
    } kCases[] = {
        {0, L"Invited to Stone Wardens"},
        {1, L"Stone Wardens ally Ilsa"},
        {2, L"Stone Wardens other Ilsa"},
        {3, nullptr},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.kind);
        s_lines.clear();
        s_channels.clear();
        GuildClient::Invitation invitation = {};
        wcscpy(invitation.guildName, L"Stone Wardens");
        wcscpy(invitation.inviter, L"Ilsa");
        invitation.kind = c.kind;
        // The invitation event's record is one pointer-wide word that points at the invitation.
        const uintptr_t words[1] = {uintptr_t(&invitation)};
        FrBroadcast(kGuCliEventInvitationAdd.code, uintptr_t(words), 0);
        Decode();
        if (!c.line) {
            EXPECT_TRUE(s_lines.empty());
            continue;
        }
        ASSERT_EQ(1u, s_lines.size());
        EXPECT_EQ(c.line, s_lines[0]);
        // Guild invitation lines go out on channel 10.
        EXPECT_EQ(std::vector<uint32_t>{10}, s_channels);
    }
}

TEST_F(GmViewWorldEvents, ItemEventsForgetTheIconOfTheirItem) {
    static const struct {
        uint32_t code;
        // The removed event's item is its second word (41 of {3, 41, 2, 5}); the other events'
        // item is the first word. Item 0 forgets nothing.
        uint32_t record[4];
        uint32_t forgotten;  // 0: none
    } kCases[] = {
        {kItCliEventItemRemoved.code, {3, 41, 2, 5}, 41},
        {kItCliEventItemDeleted.code, {42}, 42},
        {kItCliEventItemChanged.code, {43}, 43},
        {kItCliEventFileReady.code, {44}, 44},
        {kItCliEventItemChanged.code, {0}, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.code);
        s_forgotten.clear();
        FrBroadcast(c.code, uintptr_t(c.record), 0);
        EXPECT_EQ(c.forgotten ? std::vector<uint32_t>{c.forgotten} : std::vector<uint32_t>{}, s_forgotten);
    }
}

TEST_F(GmViewWorldEvents, CameraForgetsGoneAgentsAndKeepsTheControlledAgentsBuffs) {
    // Only the destruction of the followed agent's view clears the follow: agent 6 leaves it at 5,
    // agent 5 clears it to 0.
    GmCamFollowAgent(5);
    ASSERT_EQ(5u, GmCamGetFollowedAgent());
    FrBroadcast(kAvEventCharViewDestroyed.code, 6, 0);
    EXPECT_EQ(5u, GmCamGetFollowedAgent());
    FrBroadcast(kAvEventCharViewDestroyed.code, 5, 0);
    EXPECT_EQ(0u, GmCamGetFollowedAgent());

    // Agent 9 is the controlled one: its buff (skill 1234, buff 501) is kept, agent 10's is not;
    // removing a buff takes it, so 501 is added again before the removed event.
    s_controlled = 9;
    const BuffTargetEntry mine = {1234, 7, 501, 0, 0, 0}, theirs = {1235, 7, 502, 0, 0, 0};
    const BuffEntryEvent added = {9, &mine}, other = {10, &theirs};
    FrBroadcast(kBuffEventTargetAdded.code, uintptr_t(&added), 0);
    FrBroadcast(kBuffEventTargetAdded.code, uintptr_t(&other), 0);
    EXPECT_EQ(1234u, GmCamRemoveBuff(501));
    EXPECT_EQ(kGmCamNoSkill, GmCamRemoveBuff(502));
    FrBroadcast(kBuffEventTargetAdded.code, uintptr_t(&added), 0);
    FrBroadcast(kBuffEventTargetRemoved.code, 501, 0);
    EXPECT_EQ(kGmCamNoSkill, GmCamRemoveBuff(501));  // the event took it
}

// What a hero lacks is told at entry: unspent points (more than 9 and more
// than half of all), and on mission maps an empty skill bar or weapon slot;
// hero 16 has a note of its own on maps with flag 0x40000. The hero's
// arrival tells only the points and the note.
TEST_F(GmViewWorldEvents, HeroWarningsTellWhatAHeroLacks) {
    // Worked: {10, 19} warns, since 10 > 9 and 2 * 10 = 20 > 19; {10, 20} does not, since 20 is
    // not above 20.
    static const struct {
        int32_t free, total;
        uint32_t mission, skillSlot, inventory, hero, mapFlags;
        std::vector<std::wstring> entry, arrival;
    } kCases[] = {
        {10, 19, 0, 0, 4, 3, 0, {L"Koss: 10 free, press K"}, {L"Koss: 10 free, press K"}},
        {10, 20, 0, 0, 4, 3, 0, {}, {}},  // not above half
        {9, 9, 0, 0, 4, 3, 0, {}, {}},    // not above 9
        {0, 0, 1, 99, 4, 3, 0, {L"Koss: no skills, press K"}, {}},
        {0, 0, 1, 0, 4, 3, 0, {}, {}},     // slot 0 holds one
        {0, 0, 1, 7, 5, 3, 0, {L"Koss: no weapon, press I"}, {}},
        {0, 0, 0, 99, 5, 3, 0, {}, {}},    // off mission maps neither
        {0, 0, 0, 0, 4, 16, 0x40000, {L"note: sixteen"}, {L"note: sixteen"}},
        {0, 0, 0, 0, 4, 16, 0x20000, {}, {}},
    };
    // n counts the cases for SCOPED_TRACE.
    uint32_t n = 0;
    for (const auto& c : kCases) {
        SCOPED_TRACE(n++);
        s_free = c.free, s_total = c.total, s_missionHero = c.mission, s_skillSlot = c.skillSlot;
        s_mapFlagsHero = c.mapFlags;
        ActiveHero hero = {};
        hero.hero = c.hero, hero.agent = 77, hero.inventory = c.inventory;
        s_heroes = {hero};
        s_lines.clear();
        GmViewHeroHints();
        Decode();
        EXPECT_EQ(c.entry, s_lines);
        s_lines.clear();
        FrBroadcast(kChCliEventHeroActivated.code, uintptr_t(&hero), 0);
        Decode();
        EXPECT_EQ(c.arrival, s_lines);
    }
}

// A quest with a name is announced in the notification queue.
TEST_F(GmViewWorldEvents, NamedQuestsAreAnnounced) {
    // The notification queue is the view's child; an announcement shows as its first child.
    const UiFrameQueueCreateRecord order = {0};
    HFrame queue = FrCreate(view, 0, 96, UiFrameQueueProc, uintptr_t(&order), L"NotifyText");
    static const struct {
        uint32_t quest;
        bool announced;
    } kCases[] = {{2, false}, {0, false}, {1, true}};  // no name, not held, named
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.quest);
        ChCliQuestEvent e = {};
        e.quest = c.quest;
        FrBroadcast(kChCliEventQuest.code, uintptr_t(&e), 0);
        // Only quest 1 is held and has a name, so only it leaves a child in the queue.
        EXPECT_EQ(c.announced, FrGetChildByOrder(queue, kFrFirstChild, 0) != 0);
    }
}
