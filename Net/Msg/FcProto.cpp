/*
 * Speaks the file server's framed protocol for the pool's servers. Every message starts with a
 * 4-byte header: a sequence byte, a type byte and a little-endian 16-bit total size that includes
 * the header. ProtoReceive cuts incoming blocks into messages and gathers large ones in a
 * per-server reassembly buffer. Handle checks each message's type, size and sender, then passes
 * hello replies to server selection and puts file headers and data into the pool's single
 * transfer, which goes to the fileArrived hook once complete. Outgoing acks, requests and cancels
 * raise a probe sequence byte whose round trips grow or shrink the receive window announced to the
 * server.
 */
#include "EdError.h"
#include "ExeTime.h"
#include "FcSrvLocal.h"
#include "Log.h"
#include "Mem.h"
#include <cstring>
#include <iterator>

using namespace FcSrv;

// Client messages.
enum : uint8_t {
    kMsgHello = 0,
    kMsgRequest = 3,
    kMsgAck = 7,
    kMsgKeepAlive = 8,
    kMsgCancel = 15,
    kMsgWindow = 16,
};
// Server messages.
enum : uint8_t {
    kMsgNotice = 1,
    kMsgHelloReply = 2,
    kMsgFileHeader = 5,
    kMsgFileData = 6,
    kMsgIdle = 9,
    kMsgRequeue = 15,
};

// Every message's size field counts these 4 bytes, so no valid message is shorter than this.
static constexpr uint32_t kHeaderSize = 4;
static constexpr uint32_t kMaxMessage = 32772;
// Larger messages span several receive blocks and are gathered first.
static constexpr uint32_t kInPlaceLimit = 1460;
// Both the announced file size and its stored size are refused above this, which bounds the single
// allocation FileHeader makes.
static constexpr uint32_t kMaxFileSize = 0x3F00000;
// Matches the sequence byte of the hello sent with the connection, so both counters start equal
// and no probe is outstanding.
static constexpr uint32_t kFirstSequence = 0xF1;
static constexpr uint32_t kFirstWindow = 0x4000;
static constexpr uint32_t kMinWindow = 512;
static constexpr uint32_t kMaxWindow = 32768;
// Bounds the fixed request buffer in FcSrvSendRequest: 8 ack bytes, a 4-byte header and 8 bytes
// per entry.
static constexpr uint32_t kMaxRequestEntries = 16;
// Round trips up to this many ms count as fast, from twice it as slow.
static constexpr uint32_t kProbeThreshold[2] = {10000, 500};
static constexpr uint32_t kProbeRun = 4;

// Reads an unaligned 32-bit word in host byte order through memcpy; messages are parsed at offsets
// 4, 8, 12 and so on.
static uint32_t Word(const uint8_t* p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

static void PutWord(uint8_t* p, uint32_t v) {
    memcpy(p, &v, 4);
}

// Stamps the current send sequence, so a message sent right after StartProbe carries the raised
// byte that the server's answer must echo. The size is truncated to 16 bits.
static uint8_t* PutHeader(uint8_t* p, const FcServer* s, uint8_t type, uint32_t size) {
    p[0] = s->sendSeq;
    p[1] = type;
    p[2] = uint8_t(size);
    p[3] = uint8_t(size >> 8);
    return p + kHeaderSize;
}

void FcSrv::ProtoConnected(FcServer* s) {
    // Both counters start at the hello's sequence, and window[0] starts equal to the announced
    // value, so mode 0 sends no window message until the window changes.
    s->sendSeq = s->seenSeq = uint8_t(kFirstSequence);
    s->unacked = 0;
    s->fast = s->slow = 0;
    s->announced = kFirstWindow;
    s->window[0] = kFirstWindow;
    s->window[1] = kMinWindow;
}

// Frees any partly received file and zeroes the transfer, which makes fileId 0 and marks that no
// file is arriving.
void FcSrv::ProtoDropTransfer() {
    CTransfer& t = Pool().transfer;
    MemFree(t.buffer);
    t = CTransfer{};
}

static void Send(FcServer* s, const uint8_t* bytes, uint32_t length) {
    if (s->socket)
        SocketSend(s->socket, bytes, length);
}

// A round trip is measured only while none is outstanding: the next
// server message that carries the raised byte ends it.
static void StartProbe(FcServer* s) {
    // While sendSeq is ahead of seenSeq a probe is already out; starting another would lose the
    // start time of the first.
    if (s->sendSeq != s->seenSeq)
        return;
    ++s->sendSeq;
    s->probeTime = Now();
}

void FcSrv::ProtoAnnounceWindow(FcServer* s) {
    // Sends the window of the current mode only when it differs from the last value announced. The
    // body is the word 4 followed by the window.
    uint32_t window = s->window[Pool().windowMode];
    if (window == s->announced)
        return;
    s->announced = window;
    uint8_t m[12];
    PutWord(PutHeader(m, s, kMsgWindow, sizeof(m)), 4);
    PutWord(m + 8, window);
    Send(s, m, sizeof(m));
}

void FcSrv::ProtoSendKeepAlive(FcServer* s) {
    uint8_t m[4];
    PutHeader(m, s, kMsgKeepAlive, sizeof(m));
    Send(s, m, sizeof(m));
}

static uint32_t PutAck(uint8_t* p, FcServer* s) {
    // The body is the count of file-data bytes received since the last ack; clearing it here lets
    // the next count start from zero.
    PutWord(PutHeader(p, s, kMsgAck, 8), s->unacked);
    s->unacked = 0;
    return 8;
}

// Needs kProbeRun consecutive round trips on the same side before changing the window. In mode 1
// (threshold 500), four round trips of 400 ms double 512 to 1024, and four of 1200 ms halve it
// again. A 700 ms trip, or one on the opposite side, restarts the count. Doubling stops once the
// window reaches 32768, and halving stops at 512.
static void JudgeRoundTrip(FcServer* s) {
    CPool& pool = Pool();
    uint32_t mode = pool.windowMode;
    // The time since StartProbe stamped probeTime, which is only valid when seenSeq has just
    // caught up with a raised sendSeq.
    uint32_t rtt = uint32_t(ExeTimeDiff(Now(), s->probeTime));
    uint32_t threshold = kProbeThreshold[mode];
    if (rtt <= threshold) {
        if (s->slow) {
            s->fast = s->slow = 0;
        } else if (++s->fast == kProbeRun) {
            s->fast = s->slow = 0;
            if (s->window[mode] < kMaxWindow)
                s->window[mode] *= 2;
            // Servers that are not active only keep their measured window; it is announced when
            // they are selected.
            if (pool.active == s)
                ProtoAnnounceWindow(s);
        }
    } else if (rtt >= 2 * threshold) {
        if (s->fast) {
            s->fast = s->slow = 0;
        } else if (++s->slow == kProbeRun) {
            s->fast = s->slow = 0;
            if (s->window[mode] > kMinWindow)
                s->window[mode] /= 2;
            if (pool.active == s)
                ProtoAnnounceWindow(s);
        }
    } else {
        s->fast = s->slow = 0;
    }
}

static void Acknowledge(FcServer* s) {
    CPool& pool = Pool();
    // During a busy period or a transfer, acks are held until a window's worth of bytes is
    // unacked, and each such ack starts a probe. Otherwise, for example right after a file
    // completes while not busy, every call acks at once.
    if (pool.busy || pool.transfer.fileId) {
        if (s->unacked < s->window[pool.windowMode])
            return;
        StartProbe(s);
    }
    uint8_t m[8];
    PutAck(m, s);
    Send(s, m, sizeof(m));
}

// Returns false to refuse the message (the connection is dropped).
static bool FileHeader(FcServer* s, const uint8_t* m) {
    CTransfer& t = Pool().transfer;
    // A second header while a file is still arriving drops the partial file as well as refusing
    // the message.
    if (t.fileId) {
        LogPrintfA(2, "FcSrvReceive(): file %#x announced while %#x was arriving", Word(m + 4), t.fileId);
        ProtoDropTransfer();
        return false;
    }
    uint32_t fileId = Word(m + 4), size = Word(m + 8), stored = Word(m + 12);
    // Zero or oversized ids and sizes are refused before anything is allocated. Example: a stored
    // size of 0x3F00001 is refused.
    if (!fileId || !size || size > kMaxFileSize || !stored || stored > kMaxFileSize) {
        LogPrintfA(2, "FcSrvReceive(): file %#x with sizes %u and %u refused", fileId, size, stored);
        return false;
    }
    t.fileId = fileId;
    t.size = size;
    t.storedSize = stored;
    t.checksum = Word(m + 16);
    t.received = 0;
    // The buffer holds the stored bytes; size is kept only to pass on with them.
    t.buffer = static_cast<uint8_t*>(MEM_ALLOC(stored, 0));
    return true;
}

static bool FileData(FcServer* s, const uint8_t* m, uint32_t size) {
    CPool& pool = Pool();
    CTransfer& t = pool.transfer;
    // Handle's table guarantees at least 5 bytes here, so body is never below 1 and the
    // subtraction cannot wrap.
    uint32_t body = size - kHeaderSize;
    // The received count never passes storedSize, so storedSize - received cannot wrap and data
    // beyond the announced length is refused.
    if (!t.fileId || !body || body > t.storedSize - t.received) {
        LogPrintfA(2, "FcSrvReceive(): %u bytes of file data out of place", body);
        return false;
    }
    memcpy(t.buffer + t.received, m + kHeaderSize, body);
    t.received += body;
    s->unacked += body;
    pool.totalReceived += body;
    bool accepted = true;
    if (t.received == t.storedSize) {
        // The transfer is copied and cleared before the lock is left, so a header arriving while
        // the hook runs starts a fresh file instead of colliding with this one.
        CTransfer done = t;
        t = CTransfer{};
        if (auto arrived = pool.hooks.fileArrived) {
            OsLockLeave(&pool.lock);
            // A hook result of 0 refuses the file: no ack is sent and the message is refused,
            // which drops the connection.
            accepted = arrived(done.fileId, done.checksum, done.size, done.storedSize, done.buffer) != 0;
            OsLockEnter(&pool.lock);
        } else {
            // With no hook, the completed data has no taker and is freed here.
            MemFree(done.buffer);
        }
    }
    if (accepted)
        Acknowledge(s);
    return accepted;
}

static bool Requeue(const uint8_t* m) {
    CPool& pool = Pool();
    if (auto requeue = pool.hooks.requeueAfter) {
        OsLockLeave(&pool.lock);
        // The word at offset 4 is passed to the hook without the pool's lock held. The message is
        // always accepted.
        requeue(Word(m + 4));
        OsLockEnter(&pool.lock);
    }
    return true;
}

static bool Handle(FcServer* s, const uint8_t* m, uint32_t size) {
    // Indexed by message type. minimum is the smallest size accepted, and activeOnly types are
    // refused from any server but the active one. Types 1 and 9 pass these checks and are then
    // ignored by the switch.
    static const struct {
        uint32_t minimum;  // 0: refused
        bool activeOnly;
    } kRows[] = {
        {0, false},   // 0
        {8, false},   // 1
        {32, false},  // 2 hello reply
        {0, false},   // 3
        {0, false},   // 4
        {20, true},   // 5 file header
        {5, true},    // 6 file data
        {0, false},   // 7
        {0, false},   // 8
        {4, true},    // 9
        {0, false}, {0, false}, {0, false}, {0, false}, {0, false},
        {8, true},    // 15 re-queue
    };
    uint8_t type = m[1];
    if (type >= std::size(kRows) || !kRows[type].minimum) {
        LogPrintfA(2, "FcSrvReceive(): message type %u refused", type);
        return false;
    }
    if (size < kRows[type].minimum || (kRows[type].activeOnly && Pool().active != s)) {
        LogPrintfA(2, "FcSrvReceive(): message type %u of %u bytes refused", type, size);
        return false;
    }
    switch (type) {
    case kMsgHelloReply: {
        // The word at 28 takes precedence; when it is 0, the word at 12 is used as the exe id.
        uint32_t exeId = Word(m + 28) ? Word(m + 28) : Word(m + 12);
        HelloReply(s, exeId, Word(m + 8), Word(m + 4));
        return true;
    }
    case kMsgFileHeader:
        return FileHeader(s, m);
    case kMsgFileData:
        return FileData(s, m, size);
    case kMsgRequeue:
        return Requeue(m);
    default:
        return true;
    }
}

// A refused message ends the server's turn at once; the back end then
// closes the connection, which the pool also sees.
static int32_t Refuse(FcServer* s) {
    Unselect(s);
    Select();
    return 0;
}

int32_t FcSrv::ProtoReceive(FcServer* s, SocketDataInfo* d) {
    // Any bytes from the server reset both silence timers checked by FcSrvTickNow.
    s->lastReceipt = s->lastKeepAlive = Now();
    const uint8_t* p = d->data;
    uint32_t left = d->length;
    for (;;) {
        // A large message is being gathered: its remaining bytes are copied, including the header
        // that was left in place when gathering began.
        if (s->endPos) {
            uint32_t take = s->endPos - s->writePos < left ? s->endPos - s->writePos : left;
            memcpy(s->reassembly + s->writePos, p, take);
            s->writePos += take;
            p += take;
            left -= take;
            // The block ran out before the message was complete; gathering resumes with the next
            // block.
            if (s->writePos < s->endPos)
                break;
            uint32_t size = s->endPos;
            s->writePos = s->endPos = 0;
            if (!Handle(s, s->reassembly, size))
                return Refuse(s);
            continue;
        }
        if (left < kHeaderSize)
            break;
        uint8_t seq = p[0];
        // Each server message either repeats the current sequence byte or advances it by one,
        // which ends the outstanding probe. Any other value is refused.
        if (seq != s->seenSeq) {
            if (seq != uint8_t(s->seenSeq + 1)) {
                LogPrintfA(2, "FcSrvReceive(): sequence byte %#x, expected %#x", seq, s->seenSeq);
                return Refuse(s);
            }
            ++s->seenSeq;
            JudgeRoundTrip(s);
        }
        // Example: size bytes 0x10, 0x00 give 16.
        uint32_t size = uint32_t(p[2]) | uint32_t(p[3]) << 8;
        if (size < kHeaderSize || size > kMaxMessage) {
            LogPrintfA(2, "FcSrvReceive(): message size %u", size);
            return Refuse(s);
        }
        // p is not advanced, so the header is copied into the reassembly buffer with the body, and
        // Handle sees the whole message. The buffer is sized for the largest message and kept
        // until the connection closes.
        if (size > kInPlaceLimit) {
            if (!s->reassembly)
                s->reassembly = static_cast<uint8_t*>(MEM_ALLOC(kMaxMessage, 0));
            s->endPos = size;
            s->writePos = 0;
            continue;
        }
        // A small message split across blocks stays unconsumed and is read again from its header
        // once more bytes arrive.
        if (size > left)
            break;
        if (!Handle(s, p, size))
            return Refuse(s);
        p += size;
        left -= size;
    }
    // Only bytes of whole small messages and of gathered messages count as consumed; a trailing
    // partial header or small message does not.
    d->consumed = d->length - left;
    return 1;
}

void FcSrvSendRequest(const FcRequestEntry* entries, uint32_t count) {
    // count must be 1 to 16 so the entries fit the fixed buffer below.
    ASSERT(entries && count && count <= kMaxRequestEntries);
    CPool& pool = Pool();
    OsLockEnter(&pool.lock);
    if (FcServer* s = pool.active) {
        uint8_t m[8 + kHeaderSize + 8 * kMaxRequestEntries];
        StartProbe(s);
        uint32_t n = 0;
        // Pending acks ride in front of the request in a single send.
        if (s->unacked)
            n += PutAck(m, s);
        // Each entry is 8 bytes: file id, then the version already held.
        uint8_t* body = PutHeader(m + n, s, kMsgRequest, kHeaderSize + 8 * count);
        for (uint32_t k = 0; k < count; ++k) {
            PutWord(body + 8 * k, entries[k].fileId);
            PutWord(body + 8 * k + 4, entries[k].haveId);
        }
        n += kHeaderSize + 8 * count;
        Send(s, m, n);
    }
    OsLockLeave(&pool.lock);
}

void FcSrvSendCancel() {
    CPool& pool = Pool();
    OsLockEnter(&pool.lock);
    if (FcServer* s = pool.active) {
        uint8_t m[4];
        PutHeader(m, s, kMsgCancel, sizeof(m));
        Send(s, m, sizeof(m));
    }
    OsLockLeave(&pool.lock);
}

void FcSrvSetWindowMode(uint32_t mode) {
    // Mode selects both the window entry and the probe threshold. Changing it re-announces the
    // active server's window for the new mode.
    ASSERT(mode <= 1);
    CPool& pool = Pool();
    OsLockEnter(&pool.lock);
    pool.windowMode = mode;
    if (pool.active)
        ProtoAnnounceWindow(pool.active);
    OsLockLeave(&pool.lock);
}
