/*
 * Keeps a registry of channels keyed by protocol and side, each holding send and receive rows
 * indexed by message id. A channel is reference counted: the registry's list holds one reference
 * and each MsgChannelAcquire adds another, so MsgChannelUnregister only unlinks it and the last
 * MsgChannelRelease destroys it. Registration grows the row arrays up to the largest id and tracks
 * the largest receive record, which acquirers read to size their buffers. Teardown runs at process
 * exit through atexit.
 */
#include "MsgChannel.h"
#include "Array.h"
#include "EdError.h"
#include "List.h"
#include "Mem.h"
#include "OsLock.h"
#include <cstdlib>
#include <new>

// Sent and received formats over this size would not fit the buffers that
// the connections size from them.
static constexpr uint32_t kMaxFormatSize = 8192;

// A plain record, so the registry can link it by offset; its one
// operation is a pointer rather than a virtual function.
class CMsgChannel {
public:
    // Set to ChannelDestroy; with free false it runs only the destructor.
    void (*destroy)(CMsgChannel* channel, bool free);
    // One reference for membership of the registry plus one per connection that acquired the
    // channel.
    volatile int32_t references;
    ListLink link;
    uint32_t protocol;
    uint32_t side;
    // The largest MsgFormatSize among the receive rows; MsgChannelAcquire reports it.
    uint32_t largestRecord;
    Array<MsgSendRow> sendRows;
    Array<MsgRecvRow> recvRows;
};

static void ChannelDestroy(CMsgChannel* channel, bool free) {
    ASSERT(!channel->references);
    channel->~CMsgChannel();
    if (free)
        MemFree(channel);
}

static CMsgChannel* ChannelCreate(uint32_t protocol, uint32_t side) {
    // The block is zeroed, so largestRecord starts at 0.
    auto* channel = new (MEM_ALLOC(sizeof(CMsgChannel), kMemZero)) CMsgChannel;
    channel->destroy = ChannelDestroy;
    // This first reference belongs to the registry.
    channel->references = 1;
    ListLinkConstruct(&channel->link, LIST_OFFSET(CMsgChannel, link));
    channel->protocol = protocol;
    channel->side = side;
    return channel;
}

// Registration may run from static initialisers in any order: until this
// file's own initialiser has made the lock, registration runs unlocked
// (only one thread exists then).
static OsLock s_lock;
static bool s_ready;
static List* s_registry;

static void Enter() {
    if (s_ready)
        OsLockEnter(&s_lock);
}

static void Leave() {
    if (s_ready)
        OsLockLeave(&s_lock);
}

static void DropReference(CMsgChannel* channel) {
    // The last reference destroys and frees the channel.
    int32_t left = OsInterlockedDecrement(&channel->references);
    ASSERT(left >= 0);
    if (!left)
        channel->destroy(channel, true);
}

static void Teardown() {
    Enter();
    // Only the registry's references are dropped here; channels that connections still hold live
    // until those connections release them. Once s_ready is cleared, later calls run unlocked.
    if (s_registry) {
        while (auto* channel = ListFirstAs<CMsgChannel>(s_registry)) {
            ListUnlinkElement(s_registry, channel);
            DropReference(channel);
        }
        s_registry->~List();
        MemFree(s_registry);
        s_registry = nullptr;
    }
    Leave();
    s_ready = false;
    OsLockDelete(&s_lock);
}

// Runs during this file's static initialisation and registers Teardown to run at exit.
static const bool s_initialized = [] {
    OsLockInit(&s_lock);
    s_ready = true;
    atexit(Teardown);
    return true;
}();

// Callers hold the lock.
static CMsgChannel* MsgChannelFind(uint32_t protocol, uint32_t side) {
    if (!s_registry)
        return nullptr;
    // A linear scan that returns the first match; unregistered channels are already unlinked and
    // cannot be found.
    for (auto* c = ListFirstAs<CMsgChannel>(s_registry); c; c = ListNextAs(s_registry, c)) {
        if (c->protocol == protocol && c->side == side)
            return c;
    }
    return nullptr;
}

static CMsgChannel* MsgChannelGetOrCreate(uint32_t protocol, uint32_t side) {
    // Created on first use, since registration may run before this file's initialiser.
    if (!s_registry)
        s_registry = new (MEM_ALLOC(sizeof(List), 0)) List(LIST_OFFSET(CMsgChannel, link));
    CMsgChannel* channel = MsgChannelFind(protocol, side);
    if (!channel) {
        channel = ChannelCreate(protocol, side);
        ListInsert(s_registry, channel, kListBefore, nullptr);
    }
    // Rows are added only while no connection holds the channel: a
    // connection sized its buffers from the rows it found.
    ASSERT(channel->references == 1);
    return channel;
}

template <class Row>
static void GrowTo(Array<Row>* rows, const Row* added, uint32_t count) {
    // The largest message id among the added rows, read from word 0 of each format.
    uint32_t largest = 0;
    for (uint32_t i = 0; i < count; ++i) {
        ASSERT(added[i].format && added[i].wordCount);
        if (added[i].format[0] > largest)
            largest = added[i].format[0];
    }
    ASSERT(largest < 0x10000);  // ids go out as u16
    // Pads with empty rows (wordCount 0 marks no row) until the largest id has a slot: on an empty
    // array, largest 5 adds 6 rows.
    while (rows->Count() <= largest)
        *rows->Grow(1) = Row{};
}

static void MsgChannelAddSendRows(CMsgChannel* channel, const MsgSendRow* rows, uint32_t count) {
    GrowTo(&channel->sendRows, rows, count);
    // 4096 on the server side or for protocols with bit 0x80, otherwise 512; the receive rows use
    // the mirrored rule.
    uint32_t limit = channel->side || (channel->protocol & 0x80) ? 4096 : 512;
    for (uint32_t i = 0; i < count; ++i) {
        MsgSendRow& slot = channel->sendRows[rows[i].format[0]];
        ASSERT(!slot.wordCount);  // an id registered twice
        slot = rows[i];
        ASSERT(MsgFormatSize(rows[i].format, rows[i].wordCount, limit) <= kMaxFormatSize);
    }
}

static void MsgChannelAddRecvRows(CMsgChannel* channel, const MsgRecvRow* rows, uint32_t count) {
    GrowTo(&channel->recvRows, rows, count);
    uint32_t limit = channel->side && !(channel->protocol & 0x80) ? 512 : 4096;
    for (uint32_t i = 0; i < count; ++i) {
        ASSERT(rows[i].handler);
        MsgRecvRow& slot = channel->recvRows[rows[i].format[0]];
        ASSERT(!slot.wordCount);
        slot = rows[i];
        uint32_t size = MsgFormatSize(rows[i].format, rows[i].wordCount, limit);
        ASSERT(size <= kMaxFormatSize);
        // Only ever grows, across every registration made on this channel.
        if (size > channel->largestRecord)
            channel->largestRecord = size;
    }
}

void MsgChannelRegister(uint32_t protocol, uint32_t side, const MsgSendRow* sendRows, uint32_t sendCount,
                        const MsgRecvRow* recvRows, uint32_t recvCount) {
    ASSERT(sendRows || !sendCount);
    ASSERT(recvRows || !recvCount);
    Enter();
    // Repeated registrations add rows to the same channel as long as no connection holds it.
    CMsgChannel* channel = MsgChannelGetOrCreate(protocol, side);
    if (sendCount)
        MsgChannelAddSendRows(channel, sendRows, sendCount);
    if (recvCount)
        MsgChannelAddRecvRows(channel, recvRows, recvCount);
    Leave();
}

void MsgChannelUnregister(uint32_t protocol, uint32_t side) {
    Enter();
    // A channel still held by a connection stays alive after this; the next registration creates a
    // fresh one.
    if (CMsgChannel* channel = MsgChannelFind(protocol, side)) {
        ListUnlinkElement(s_registry, channel);
        DropReference(channel);
    }
    Leave();
}

CMsgChannel* MsgChannelAcquire(uint32_t protocol, uint32_t side, uint32_t* largestRecord) {
    Enter();
    CMsgChannel* channel = MsgChannelFind(protocol, side);
    if (channel)
        OsInterlockedIncrement(&channel->references);
    // Written even when no channel exists, so callers read 0 in that case.
    if (largestRecord)
        *largestRecord = channel ? channel->largestRecord : 0;
    Leave();
    return channel;
}

void MsgChannelRelease(CMsgChannel* channel) {
    ASSERT(channel);
    Enter();
    DropReference(channel);
    Leave();
}

uint32_t MsgChannelProtocol(const CMsgChannel* channel) {
    return channel->protocol;
}

uint32_t MsgChannelSide(const CMsgChannel* channel) {
    return channel->side;
}

const MsgSendRow* MsgChannelSendRow(const CMsgChannel* channel, uint32_t id) {
    ASSERT(channel);
    ASSERT(id < channel->sendRows.Count());
    const MsgSendRow* row = &channel->sendRows.data[id];
    ASSERT(row->wordCount);
    return row;
}

const MsgRecvRow* MsgChannelRecvRow(const CMsgChannel* channel, uint32_t id) {
    if (id >= channel->recvRows.Count())
        return nullptr;
    const MsgRecvRow* row = &channel->recvRows.data[id];
    return row->wordCount ? row : nullptr;
}
