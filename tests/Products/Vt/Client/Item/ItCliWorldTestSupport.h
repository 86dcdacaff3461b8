#pragma once
#include "ChCliCharacterAgents.h"
#include "ItCliTestSupport.h"
#include <cmath>
#include <cstring>
#include <string>

// The item client with its senders and its calls to the agent views
// recorded as well: every record a request sends, every view call, and the
// UI events of the timers, market lists, removals and passed-on messages.

struct ItCliSent {
    std::string sender;
    std::vector<uint8_t> record;
    uint32_t Id() const { return Word(0); }
    uint32_t Word(uint32_t i) const {
        uint32_t w = 0;
        memcpy(&w, record.data() + 4 * i, 4);
        return w;
    }
    // Every record word after the id.
    std::vector<uint32_t> Fields() const {
        std::vector<uint32_t> out;
        for (uint32_t i = 1; 4 * i + 4 <= record.size(); ++i)
            out.push_back(Word(i));
        return out;
    }
};

// 'c' create {agent, item}, 'r' remove {agent}, 't' timer {agent, value},
// 's' state {agent, value}, 'l' link {value, agent}.
struct ItCliViewCall {
    char op;
    uint32_t a, b;
    bool operator==(const ItCliViewCall&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const ItCliViewCall& c) {
    return out << c.op << "(" << c.a << ", " << c.b << ")";
}

class ItCliWorldTest : public ItCliTest {
protected:
    static inline std::vector<ItCliSent> sent;
    static inline std::vector<ItCliViewCall> views;
    static inline std::vector<ItCliHeard> events;

    static constexpr uint32_t kWorldCodes[] = {
        kItCliEventMarketList.code, kItCliEventItemDeleted.code, kItCliEventDeleteOther.code, kItCliEventDeleteSame.code,
        kItCliEventBookClosed.code,        kItCliEventBookOpened.code,         kItCliEventWeaponSetRefused.code,         kItCliEventSkillTome.code,
        kItCliEventItemReplaced.code,        kItCliEventKitUse.code,         kItCliEventSalvageClosed.code,         kItCliEventKitUnread.code,
        kItCliEventKitConfirm.code,        kItCliEventKitConfirmValue.code,         kItCliEventUpgradeOpened.code,         kItCliEventUpgradeResult.code,
        kItCliEventUpgradeClosed.code,        kItCliEventUpgradeUnread.code,         kItCliEventUpgradeUnreadValue.code,
    };
    static uint32_t WorldWords(uint32_t code) {
        switch (code) {
        case kItCliEventSalvageClosed.code:
        case kItCliEventKitUnread.code:
        case kItCliEventKitConfirm.code:
        case kItCliEventUpgradeClosed.code:
        case kItCliEventUpgradeUnread.code:
            return 0;
        case kItCliEventMarketList.code:
        case kItCliEventBookOpened.code:
        case kItCliEventWeaponSetRefused.code:
        case kItCliEventUpgradeOpened.code:
            return 2;
        case kItCliEventSkillTome.code:
            return 3;
        case kItCliEventKitUse.code:
        case kItCliEventUpgradeResult.code:
            return 5;
        default:
            return 1;
        }
    }
    static void HearWorld(uint32_t code, uintptr_t wparam, uintptr_t lparam) {
        EXPECT_EQ(0u, lparam);
        const uint32_t n = WorldWords(code);
        if (!n)
            EXPECT_EQ(0u, wparam);
        const auto* words = reinterpret_cast<const uint32_t*>(wparam);
        events.push_back({code, n ? std::vector<uint32_t>(words, words + n) : std::vector<uint32_t>{}});
    }

    void SetUp() override {
        ItCliTest::SetUp();
        sent.clear();
        views.clear();
        events.clear();
        ItCliGetSend() = [](const char* sender, uint32_t size, const void* record) {
            const auto* bytes = static_cast<const uint8_t*>(record);
            sent.push_back({sender, std::vector<uint8_t>(bytes, bytes + size)});
        };
        ItCliViews& v = ItCliGetViews();
        v.create = [](AgentId agent, uint32_t item) { views.push_back({'c', agent, item}); };
        v.remove = [](AgentId agent) { views.push_back({'r', agent, 0}); };
        v.setTimer = [](AgentId agent, uint32_t value) { views.push_back({'t', agent, value}); };
        v.setState = [](AgentId agent, uint32_t value) { views.push_back({'s', agent, value}); };
        v.link = [](uint32_t value, AgentId agent) { views.push_back({'l', value, agent}); };
        for (uint32_t code : kWorldCodes)
            FrRegisterBroadcast(HearWorld, code);
        ChCliTestSetMapBounds();  // for item agents
    }
    void TearDown() override {
        for (uint32_t code : kWorldCodes)
            FrUnregisterBroadcast(HearWorld, code);
        ItCliTest::TearDown();  // the context, its timers and watchers go with the set
        ItCliResetSend();
        ItCliResetViews();
        sent.clear();
        views.clear();
        events.clear();
    }

    static std::vector<ItCliHeard> TakeEvents() {
        std::vector<ItCliHeard> out;
        out.swap(events);
        return out;
    }
    static std::vector<ItCliViewCall> TakeViews() {
        std::vector<ItCliViewCall> out;
        out.swap(views);
        return out;
    }
    static std::vector<ItCliSent> TakeSent() {
        std::vector<ItCliSent> out;
        out.swap(sent);
        return out;
    }

    static uint32_t Bits(float f) {
        uint32_t u;
        memcpy(&u, &f, 4);
        return u;
    }
    // Message 0x138: a timer of the seconds on the item, showing value.
    static void Timer(uint32_t item, uint32_t value, float seconds) {
        ItCliOnMsg138(ItemMsgRecord(ItemMsgFormat::kRecv138, {item, value, Bits(seconds)}).Data(), nullptr);
    }
    static bool HasTimer(uint32_t item) {
        const CItem* i = Item(item);
        return i && (i->state & ItemClient::kStateTimer) && ItCliTimerFind(Context(), item);
    }
    // An item agent entering the world with the item's id as its data word;
    // its notification is delivered at once.
    static void Enter(AgentId agent, uint32_t item) {
        ChCliTestMakeCharacter(agent, item, 4);
        AgNotifyFlush();
    }
    static void Leave(AgentId agent) {
        AgRemoveAgent(agent);
        AgNotifyFlush();
    }
};
