#include "AvApi.h"
#include "EdError.h"
#include "ItCliLocal.h"
#include "ItemMsg.h"
#include "Log.h"
#include "Mem.h"
#include "Prop.h"

// Items lying in the world are agents of type 4 whose data word is the
// item id. A watcher links each such agent to its item while the agent is
// in the world: the item's view is made and removed with it, and shows the
// item's timer.

using namespace ItemClient;

static constexpr uint32_t kItemAgentType = 4;

static const ItCliViews kAvViews = {AvCreateItemView, AvRemoveItemView, AvItemViewSetTimer, AvItemViewSetState,
                                    AvItemViewLink};
static ItCliViews s_views = kAvViews;

ItCliViews& ItCliGetViews() {
    return s_views;
}

void ItCliResetViews() {
    s_views = kAvViews;
}

void ItCliAgentRegister() {
    AgRegisterType(kItemAgentType, ItCliAgentOnNotify);
}

void ItCliAgentOnNotify(AgentId, uint32_t item, AgNotifyCallback* handler, void** data) {
    ASSERT_AS(handler && data, "ItCliAgent");
    ItCliContext* context = ItCliGetContext();
    auto* watcher = static_cast<CWatcher*>(MemAlloc(sizeof(CWatcher), kMemZero, "ItCliAgent", __LINE__));
    watcher->item = item;
    watcher->next = context->watchers;
    context->watchers = watcher;
    *handler = ItCliAgentDispatch;
    *data = watcher;
}

namespace {

void Unlink(ItCliContext* context, CWatcher* watcher) {
    for (CWatcher** at = &context->watchers; *at; at = &(*at)->next) {
        if (*at == watcher) {
            *at = watcher->next;
            return;
        }
    }
}

// The agent's data word comes from the game server: an item the client
// does not hold gets no view.
void Appear(ItCliContext* context, CWatcher* watcher, AgentId agent) {
    watcher->agent = agent;
    CItem* item = ItCliItemFind(context, watcher->item);
    if (!item) {
        LogPrintfA(2, "ItCliAgentAppear(%u, %u): the item is not known", agent, watcher->item);
        return;
    }
    item->agent = agent;
    const ItCliViews& views = ItCliGetViews();
    views.create(agent, item->id);
    if (item->state & kStateTimer) {
        CTimer* timer = ItCliTimerFind(context, item->id);
        ASSERT_AS(timer, "ItCliAgent");
        views.setTimer(agent, timer->value);
    }
}

void Disappear(ItCliContext* context, CWatcher* watcher, AgentId agent) {
    CItem* item = ItCliItemFind(context, watcher->item);
    if (item && item->agent == agent)
        item->agent = 0;
    else if (!item)
        LogPrintfA(2, "ItCliAgentDisappear(%u, %u): the item is not known", agent, watcher->item);
    ItCliGetViews().remove(agent);
}

}  // namespace

void ItCliAgentDispatch(const AgNotification* n, int32_t) {
    auto* watcher = static_cast<CWatcher*>(n->user);
    ASSERT_AS(watcher, "ItCliAgent");
    auto* context = static_cast<ItCliContext*>(PropGet(kPropSlotItem));
    switch (n->kind) {
    case kAgNotifyCreated:
        if (context)
            Appear(context, watcher, n->agent);
        return;
    case kAgNotifyRemoved:
        if (context) {
            Disappear(context, watcher, n->agent);
            Unlink(context, watcher);
        }
        MemFree(watcher);
        return;
    default:
        return;
    }
}

void ItCliAgentFreeAll(ItCliContext* context) {
    while (CWatcher* watcher = context->watchers) {
        context->watchers = watcher->next;
        MemFree(watcher);
    }
}

uint32_t ItCliOnMsg16C(const void* record, void*) {
    using namespace ItemMsgFormat;
    ItCliGetViews().link(GameMsgReadU32(record, GameMsgFieldOffset(kRecv16C, 1)),
                         GameMsgReadU32(record, GameMsgFieldOffset(kRecv16C, 2)));
    return 1;
}
