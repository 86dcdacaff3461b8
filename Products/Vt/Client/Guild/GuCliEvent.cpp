/*
 * Builds the guild event log from kS122 records: GuCliOnMsg122 fills a zeroed Event, appends it to
 * both the pointer array and the intrusive list, and broadcasts kGuCliEventLog. GuCliGetEvent
 * reads the array by number, and GuCliEventsClear unlinks the list before freeing the shared
 * records.
 */
#include "EdError.h"
#include "GuCliLocal.h"
#include "GuildMsgLocal.h"
#include "Mem.h"
#include <iterator>
#include <new>

using namespace GuildClient;
using GuildMsg::At;
using GuildMsg::Word;

// The guild's event log: records in arrival order, each numbered by the
// log's length when it came.

void GuCliEventsClear(GuCliContext* c) {
    ListUnlinkAll(&c->eventList);
    for (Event* e : c->events)
        MemFree(e);
    c->events.Free();
}

uint32_t GuCliOnMsg122(const void* record, void*) {
    using GuildMsg::kS122;
    GuCliContext* c = GuCliGetContext();
    auto* e = new (MEM_ALLOC(sizeof(Event), kMemZero)) Event();
    ListLinkConstruct(&e->link, LIST_OFFSET(Event, link));
    e->value = Word(record, kS122, 1);
    GuCliCopyText(e->text, uint32_t(std::size(e->text)), At(record, kS122, 2), 64);
    // Count is read before Add, so the first event gets 0 and each sequence equals the array index
    // GuCliGetEvent takes.
    e->sequence = c->events.count;
    c->events.Add(e);
    ListInsert(&c->eventList, e, kListBefore, nullptr);
    const GuCliLogEvent event = {e};
    FrBroadcast(kGuCliEventLog, &event);
    return 1;
}

const Event* GuCliGetEvent(uint32_t i) {
    GuCliContext* c = GuCliGetContext();
    return i < c->events.count ? c->events.data[i] : nullptr;
}
