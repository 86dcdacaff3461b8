#include "ChCliLocal.h"
#include "ChCliView.h"
#include "CommCli.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "Log.h"
#include "Str.h"
#include "TextApi.h"

using namespace ChCli;
using namespace ChCliView;

// The player's character's stats, faction values, feature flags and
// titles. Increments are announced to the UI once per agent-view update,
// however many arrive before it: the refresh is queued behind the views'
// actions and compares each stat with what was announced last.

namespace {

constexpr uint32_t kChatStat = 9;  // its rises are also told in the chat

// Stats whose increments float over the player's character, and how.
struct Floating {
    uint32_t stat;
    bool plain;     // AvFloatValue; else AvFloatValueKind with kind
    uint32_t kind;
};
constexpr Floating kFloating[] = {{0, true, 0}, {1, false, 0}, {3, false, 1}, {5, false, 3}, {11, false, 2}};

constexpr FrEvent<> kFactionEvents[kChCliFactionCount] = {kChCliEventFaction0, kChCliEventFaction1, kChCliEventFaction2,
                                                          kChCliEventFaction3};

bool SetFaction(uint32_t faction, uint32_t value) {
    ChCliContextGet()->faction[faction] = value;
    FrBroadcast(kFactionEvents[faction]);
    return true;
}

// Queued behind the views' actions, the refresh may outlive a reset of the
// context (a connection lost in between), which dropped what it was to
// announce: then there is nothing to refresh.
void RefreshCallback() {
    if (!ChCliContextGet()->statRefreshPending) {
        LogPrintfA(2, "ChCliStatRefresh(): the stats were reset since the refresh was queued");
        return;
    }
    ChCliStatRefresh();
}

}  // namespace

uint32_t ChCliStatTier(int32_t value) {
    if (value <= 10)
        return 5;
    return value <= 15 ? 10 : 15;
}

bool ChCliRecvCharStats(const uint32_t values[kChCliStatCount]) {
    ASSERT(values);
    ChCliContext* c = ChCliContextGet();
    for (uint32_t i = 0; i < kChCliStatCount; ++i) {
        CStat& s = c->stats[i];
        const int32_t value = int32_t(values[i]);
        const bool announce = s.shown != 0 && s.shown != value;
        s.value = s.shown = value;
        if (announce)
            FrBroadcast(kChCliEventStat, i);
    }
    return true;
}

bool ChCliRecvCharStatAdd(uint32_t stat, int32_t increment) {
    if (stat >= kChCliStatCount)
        return ChCliRefuse("ChCliRecvCharStatAdd", "stat %u, at most %u", stat, kChCliStatCount - 1);
    ChCliContext* c = ChCliContextGet();
    // The server's value plus increments: wraps as the server's counter does.
    c->stats[stat].value = int32_t(uint32_t(c->stats[stat].value) + uint32_t(increment));
    if (c->ownCharacter && increment >= 0) {
        const AgentId agent = c->ownCharacter->agent;
        for (const Floating& f : kFloating) {
            if (f.stat != stat)
                continue;
            if (f.plain)
                FloatValue(agent, increment);
            else
                FloatValueKind(agent, f.kind, increment);
        }
    }
    if (!c->statRefreshPending) {
        c->statRefreshPending = 1;
        if (auto post = ChCliGetViewHooks().postCallback)
            post(RefreshCallback);
        else
            RefreshCallback();
    }
    return true;
}

void ChCliStatRefresh() {
    ChCliContext* c = ChCliContextGet();
    ASSERT(c->statRefreshPending == 1);
    c->statRefreshPending = 0;
    uint32_t changed = 0;  // bit i: stat i
    for (uint32_t i = 0; i < kChCliStatCount; ++i) {
        CStat& s = c->stats[i];
        if (s.value != s.shown) {
            s.shown = s.value;
            changed |= 1u << i;
        }
    }
    for (uint32_t i = 0; i < kChCliStatCount; ++i) {
        if (!(changed & 1u << i))
            continue;
        FrBroadcast(kChCliEventStat, i);
        if (i == kChatStat) {
            // Read again: a receiver of the event may have changed it.
            const int32_t shown = ChCliContextGet()->stats[kChatStat].shown;
            CommCliShowMessage(kChCliStatChatChannel, TextEncodeStringArgs(kChCliStatChatText, 1, uint32_t(shown), 2,
                                                                           ChCliStatTier(shown), 0));
        }
    }
}

bool ChCliRecvFaction0(uint32_t value) { return SetFaction(0, value); }
bool ChCliRecvFaction1(uint32_t value) { return SetFaction(1, value); }
bool ChCliRecvFaction2(uint32_t value) { return SetFaction(2, value); }
bool ChCliRecvFaction3(uint32_t value) { return SetFaction(3, value); }

bool ChCliRecvFeatureFlags(uint32_t set, uint32_t clear) {
    ChCliContext* c = ChCliContextGet();
    c->featureFlags = set | (c->featureFlags & ~clear);
    const ChCliFeatureFlagsEvent event = {clear, c->featureFlags};
    FrBroadcast(kChCliEventFeatureFlags, &event);
    return true;
}

bool ChCliRecvTitle(uint32_t title, const uint32_t words[8], const wchar_t* name, const wchar_t* description) {
    ASSERT(words && name && description);
    CTitle* t = ChCliTitleAt(ChCliContextGet(), title, "ChCliRecvTitle");
    if (!t)
        return false;
    MemCopy(t->words, words, sizeof t->words);
    ChCliStrSet(&t->name, name);
    ChCliStrSet(&t->description, description);
    FrBroadcast(kChCliEventTitle, title);
    return true;
}

bool ChCliRecvTitleValue(uint32_t title, uint32_t value) {
    ChCliContext* c = ChCliContextGet();
    // A title is present once its description has been set.
    if (title >= c->titles.count || !c->titles[title].description)
        return true;
    c->titles[title].words[1] = value;
    FrBroadcast(kChCliEventTitle, title);
    return true;
}
