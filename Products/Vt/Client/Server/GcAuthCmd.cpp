/*
 * Runs the client side of protocol 3 over connections that the connection layer hands over through
 * GcAuthChannel. Each accepted connection is allocated, listed in s_connections and counted as
 * pending. The first one whose server hello arrives while none is current becomes s_current: it
 * starts a 120-second keep-alive, reports the data file's CRC and stops counting as pending. Loss,
 * close and destruction undo these steps in that order. The machine id and the last accepted
 * server are kept as records of archive file 2, while data file 10 is replaced by transfers
 * assembled from data blocks and ended by an empty block.
 */
#include "Cmp.h"
#include "Crc.h"
#include "EdError.h"
#include "EvtApi.h"
#include "ExeTime.h"
#include "File.h"
#include "GcConn.h"
#include "GcLocal.h"
#include "Log.h"
#include "Mem.h"
#include "MsgChannel.h"
#include "MsgConn.h"
#include "OsQuery.h"
#include "OsSystemInfo.h"
#include "Path.h"
#include "Str.h"
#include "Time.h"
#include <cstring>
#include <new>

// Records the channel keeps in the default archive.
enum : uint32_t {
    // Machine file 2 holds two streams: a 24-byte machine id record (id, count, name hash) and a
    // 28-byte last-server record (24-byte address, write time). File 10 is opened by FileOpenId,
    // not as an archive record.
    kMachineFileId = 2,
    kMachineStream = 1,
    kLastServerStream = 2,
    kDataFileId = 10,
};
// 43200 seconds would be exactly 12 hours, so a record qualifies while its age is at most one
// second less.
static constexpr uint32_t kLastServerMaxAge = 43199;  // seconds: under 12 hours
static constexpr float kKeepAliveSeconds = 120.0f;

// Holds every accepted connection, pending or current, until its destroyed notification frees it.
static List s_connections(LIST_OFFSET(GcAuthConnection, link));
// At most one connection: set only by GcAuthServerHello when none is current, and cleared on loss
// of that connection or by GcAuthReconnect.
static GcAuthConnection* s_current;
static int32_t s_serverValue = -1;
static int32_t s_serverValueStatus = -1;
static int32_t s_dataFileState = -1;
// Counts the connections carrying kGcAuthPending; GcAuthStatus answers -1 while it is non-zero.
static uint32_t s_pendingCount;
static uint32_t s_language;
// The CRC sent as message 35: taken from the file at the first report of a registration, then
// replaced by the CRC of each transfer that passes its check.
static uint32_t s_dataCrc;
// Open from registration until the first report reads and closes it; null when the file could not
// be opened.
static HFile s_dataFile;
static ExeNetAddr s_lastServer;
// Once set, GcLastServerLoad answers from s_lastServer without reading the record again.
static bool s_lastServerSaved;
static bool s_machineIdMade;
static uint8_t s_machineId[16];

static void KeepAlive(const EvtInfo*, const void* payload);

// The whole content of an archive record, or false when it is absent.
static bool ReadRecord(uint32_t id, uint32_t stream, Array<uint8_t>* out) {
    // out is cleared even when the file opens but yields no bytes; the result is then false.
    HFile f = FileOpenArchiveId(nullptr, id, stream, kFileRead, nullptr);
    if (!f)
        return false;
    uint32_t size = 0;
    const void* bytes = FileReadAll(f, &size);
    out->Clear();
    if (bytes)
        out->AddRange(static_cast<const uint8_t*>(bytes), size);
    FileFreeData(f, bytes);
    HandleClose(f);
    return bytes != nullptr;
}

static void WriteRecord(uint32_t id, uint32_t stream, const void* bytes, uint32_t size) {
    // A failed open is only logged, so the in-memory state of the callers still changes.
    HFile f = FileOpenArchiveId(nullptr, id, stream, kFileWrite, nullptr);
    if (!f) {
        LogPrintfA(2, "GcAuthChannel(): record %u.%u cannot be written", id, stream);
        return;
    }
    FileWrite(f, bytes, size);
    HandleClose(f);
}

void GcAuthRegister() {
    MsgChannelRegister(kMsgProtocolAuth, kMsgSideClient, kGcAuthSendRows, kGcAuthSendRowCount, kGcAuthRecvRows,
                       kGcAuthRecvRowCount);
    // May be null when the file is absent; ReportDataFile then sends the CRC kept so far.
    s_dataFile = FileOpenId(kDataFileId, kFileRead, nullptr);
}

void GcAuthUnregister() {
    MsgChannelUnregister(kMsgProtocolAuth, kMsgSideClient);
    if (s_dataFile)
        HandleClose(s_dataFile);
    s_dataFile = nullptr;
    // A later registration starts from nothing.
    s_serverValue = s_serverValueStatus = s_dataFileState = -1;
    s_dataCrc = 0;
    s_lastServerSaved = false;
    s_language = 0;
}

GcAuthConnection* GcAuthCurrent() {
    return s_current;
}

// The first word of the latest hello of the current connection, or 0 when none is current.
uint32_t GcAuthChallenge() {
    return s_current ? s_current->challenge : 0;
}

// Flag and counter change together, so s_pendingCount always equals the number of flagged
// connections.
static void ClearPending(GcAuthConnection* c) {
    if (c->flags & kGcAuthPending) {
        c->flags &= ~kGcAuthPending;
        --s_pendingCount;
    }
}

// The keep-alive timer is cancelled by connection id; the connection itself stays listed.
static void StopBeingCurrent() {
    if (!s_current)
        return;
    EvtTimerCancel(KeepAlive, s_current->id);
    s_current = nullptr;
}

// report is 0 on destruction, so a loss is logged and posted only on close or on a failed receive,
// and only once, because the logged-in flag is cleared here.
static void GcAuthLost(GcAuthConnection* c, uint32_t report) {
    ClearPending(c);
    if (s_current == c)
        StopBeingCurrent();
    if (c->flags & kGcAuthLoggedIn) {
        c->flags &= ~kGcAuthLoggedIn;
        if (report) {
            LogPrintfA(0, "Login server connection lost");
            uint32_t state = GcGetLoggedInState();
            GcPostLoginEvent(kGcEvtLoggedIn, &state, sizeof state);
        }
    }
}

static void SendWords(GcAuthConnection* c, std::initializer_list<uintptr_t> words) {
    MsgConnSend(c->conn, words.begin(), uint32_t(words.size()));
}

void GcGetMachineId(uint8_t out[16]) {
    // Example: first run stores count 1; after a rename the hash differs and a new id is stored
    // with count 2, then count 3; from then on count exceeds 2 and the stored id is kept whatever
    // the name. Made once per run unless GcMachineIdForget.
    if (!s_machineIdMade) {
        s_machineIdMade = true;
        wchar_t computer[17];
        OsGetComputerName(17, computer);
        uint32_t nameHash = StrHashNoCaseW(computer);
        Array<uint8_t> record;
        uint32_t count = 0;
        bool use = false;
        if (ReadRecord(kMachineFileId, kMachineStream, &record) && record.Count() == 24) {
            uint32_t storedHash;
            memcpy(&count, record.Data() + 16, 4);
            memcpy(&storedHash, record.Data() + 20, 4);
            use = storedHash == nameHash || count > 2;
        }
        if (use) {
            memcpy(s_machineId, record.Data(), 16);
        } else if (OsCreateGuid(s_machineId)) {
            uint8_t fresh[24];
            memcpy(fresh, s_machineId, 16);
            uint32_t made = count + 1;
            memcpy(fresh + 16, &made, 4);
            memcpy(fresh + 20, &nameHash, 4);
            WriteRecord(kMachineFileId, kMachineStream, fresh, sizeof fresh);
        } else {
            memset(s_machineId, 0, 16);
        }
    }
    memcpy(out, s_machineId, 16);
}

ExeNetAddr GcLastServerLoad() {
    if (s_lastServerSaved)
        return s_lastServer;
    ExeNetAddr address = {};
    Array<uint8_t> record;
    if (ReadRecord(kMachineFileId, kLastServerStream, &record) && record.Count() == 28) {
        uint32_t written;
        memcpy(&written, record.Data() + 24, 4);
        // The subtraction is unsigned: a write time later than now gives a huge age, so such a
        // record is not used.
        if (TimeGetSeconds2001() - written <= kLastServerMaxAge)
            memcpy(&address, record.Data(), 24);
        // The record is outside input: only an IPv4 record is an address.
        if (address.family != 2)
            address = {};
    }
    return address;
}

void GcLastServerSave(const ExeNetAddr* address) {
    ASSERT(address);
    // An unchanged address skips the write, so the stored time stays that of the first save.
    if (s_lastServerSaved && !memcmp(&s_lastServer, address, sizeof(ExeNetAddr)))
        return;
    uint8_t record[28];
    memcpy(record, address, 24);
    uint32_t now = TimeGetSeconds2001();
    memcpy(record + 24, &now, 4);
    WriteRecord(kMachineFileId, kLastServerStream, record, sizeof record);
    s_lastServer = *address;
    s_lastServerSaved = true;
}

// Called after the key exchange; returning 0 drops the connection, 1 keeps it.
static uint32_t GcAuthHandshakeDone(void* user, uint32_t code) {
    auto* c = static_cast<GcAuthConnection*>(user);
    if (code)
        return 0;  // the server refused: the connection is dropped
    // Message 1 goes packed: {u32 id, wide user name[32], wide computer name[32]}.
    struct {
        uint32_t id;
        wchar_t user[32];
        wchar_t computer[32];
    } hello = {1, {}, {}};
    static_assert(sizeof(hello) == 132);
    OsGetUserName(32, hello.user);
    OsGetComputerName(32, hello.computer);
    MsgConnSendPacked(c->conn, sizeof hello, &hello);
    uint8_t id[16];
    GcGetMachineId(id);
    // Message 2 carries the build id and a pointer to the 16 bytes the B16 field sends.
    SendWords(c, {2, GetBuildId(), uintptr_t(id)});
    // Language 0 is not sent; a later GcSetLanguage sends changes to the current connection.
    if (s_language)
        SendWords(c, {22, s_language});
    MsgConnFlush(c->conn);
    MsgConnSetNagle(c->conn, 0);
    MsgConnSetFlushGroup(c->conn, GcFlushGroup());
    return 1;
}

static uint32_t GcAuthAccept(W9xSocketRecord* socket, const GcConnectPayload* payload, void** slot) {
    // Only refused while a connection is current; several pending connections can exist at once.
    if (s_current)
        return 0;
    // Zeroed memory gives empty flags, challenge and download buffer.
    auto* c = new (MEM_ALLOC(sizeof(GcAuthConnection), kMemZero)) GcAuthConnection;
    ListLinkConstruct(&c->link, LIST_OFFSET(GcAuthConnection, link));
    c->id = payload->connectionId;
    c->socket = socket;
    uint32_t blobLength = 0;
    const uint8_t* blob = MsgServerKeyBlob(&blobLength);
    c->conn = MsgConnCreate(socket, kMsgProtocolAuth, GcAuthHandshakeDone, blobLength, blob, sizeof payload->key,
                            payload->key);
    ASSERT(c->conn);  // the channel is registered before any connection
    ListInsert(&s_connections, c, kListBefore, nullptr);
    c->flags |= kGcAuthPending;
    ++s_pendingCount;
    *slot = c;
    // An accepted server becomes the address GcAuthReconnect starts from.
    GcLastServerSave(&payload->address);
    return 1;
}

static void FreeConnection(GcAuthConnection* c) {
    MsgConnDestroy(c->conn, 0, 0);
    ListUnlink(&c->link);
    c->~GcAuthConnection();
    MemFree(c);
}

int32_t GcAuthChannel(uint32_t notification, W9xSocketRecord* socket, uint32_t size, const void* data, void** slot) {
    auto* c = slot ? static_cast<GcAuthConnection*>(*slot) : nullptr;
    switch (notification) {
    // Storing a zero address makes GcLastServerLoad answer all zero until another server accepts.
    case kGcNotifyConnectFailed: {
        const ExeNetAddr none = {};
        GcLastServerSave(&none);
        return 0;
    }
    case kGcNotifyConnected:
        ASSERT(size == sizeof(GcConnectPayload));
        return int32_t(GcAuthAccept(socket, static_cast<const GcConnectPayload*>(data), slot));
    case kGcNotifyClosed:
        if (c)
            GcAuthLost(c, 1);
        return 0;
    case kGcNotifyDestroyed:
        if (c) {
            // The close notification has reported the loss already, so none is reported here; the
            // slot is emptied after the memory is freed.
            GcAuthLost(c, 0);
            FreeConnection(c);
            *slot = nullptr;
        }
        return 0;
    case kGcNotifyData:
        if (!c)
            return 0;
        // MsgConnReceive hands each complete record to the kGcAuthRecvRows handlers with c as
        // user; a failure counts as a lost connection.
        if (MsgConnReceive(c->conn, data, size, c))
            return 1;
        GcAuthLost(c, 1);
        return 0;
    default:
        ASSERT(false);
        return 0;
    }
}

uint32_t GcAuthSend(const uintptr_t* words, uint32_t count) {
    if (!s_current)
        return 0;
    MsgConnSend(s_current->conn, words, count);
    return 1;
}

uint32_t GcSendText(const wchar_t* text) {
    ASSERT(text);
    const uintptr_t words[] = {17, reinterpret_cast<uintptr_t>(text)};
    return GcAuthSend(words, 2);
}

int32_t GcAuthStatus(uint32_t* id) {
    if (id)
        *id = s_current ? s_current->id : 0;
    if (s_current)
        return 0;
    if (s_pendingCount)
        return -1;
    int32_t code = GcAuthAddressState();
    ASSERT(code != 0);
    return code;
}

uint32_t GcAuthIsLoggedIn() {
    return s_current && (s_current->flags & kGcAuthLoggedIn) ? 1 : 0;
}

void GcAuthReconnect(uint32_t selector) {
    ExeNetAddr last = GcLastServerLoad();
    // When GcAuthConnect returns non-zero the current connection stops being current, and the next
    // hello of an accepted connection takes its place.
    if (GcAuthConnect(selector, &last))
        StopBeingCurrent();
}

void GcAuthLogout(uint32_t value) {
    // Only with a current connection; the logged-in flag is cleared without waiting for the
    // server.
    if (GcAuthStatus(nullptr) != 0)
        return;
    SendWords(s_current, {13, value});
    s_current->flags &= ~kGcAuthLoggedIn;
}

void GcSetLanguage(uint32_t code) {
    // Codes above 10 and repeats are dropped without sending anything.
    if (code > 10 || code == s_language)
        return;
    s_language = code;
    if (s_current)
        SendWords(s_current, {22, code});
}

uint32_t GcGetLanguage() {
    return s_language;
}

int32_t GcGetServerValue(int32_t* value) {
    // value must not be null; it gets -1 whenever no connection is current.
    int32_t status = GcAuthStatus(nullptr);
    if (status) {
        *value = -1;
        return status;
    }
    *value = s_serverValue;
    return s_serverValueStatus;
}

int32_t GcGetDataFileState() {
    return s_dataFileState;
}

uint32_t GcGetMotdPending() {
    // s_dataFileState is -1 until a transfer ends, so this is 1 from registration until then.
    return s_dataFileState != 0;
}

static void SendKeepAlive(GcAuthConnection* c) {
    // Or-ing 1 makes the time word odd, so it is never 0; the timer is created again on each send.
    SendWords(c, {0, ExeTimeGetMs() | 1});
    EvtTimerCreate(KeepAlive, c->id, kKeepAliveSeconds);
}

static void KeepAlive(const EvtInfo*, const void* payload) {
    uint32_t id;
    // The payload is the connection id the timer was made with; a timer of a connection no longer
    // current does nothing and is not renewed.
    memcpy(&id, payload, sizeof id);
    if (s_current && s_current->id == id)
        SendKeepAlive(s_current);
}

static void ReportDataFile(GcAuthConnection* c) {
    // Only the first report of a registration reads the file; later connections send the cached
    // CRC. An empty or unreadable file gives 0.
    if (s_dataFile) {
        uint32_t size = 0;
        const void* bytes = FileReadAll(s_dataFile, &size);
        s_dataCrc = bytes ? CrcCompute(0, bytes, size) : 0;
        FileFreeData(s_dataFile, bytes);
        HandleClose(s_dataFile);
        s_dataFile = nullptr;
    }
    SendWords(c, {35, s_dataCrc});
}

void GcAuthServerHello(GcAuthConnection* c, uint32_t a, uint32_t b) {
    // The challenge is taken on every hello, but only the first one with nothing current changes
    // s_current.
    c->challenge = a;
    if (!s_current) {
        s_current = c;
        SendKeepAlive(c);
        ReportDataFile(c);
        ClearPending(c);
    }
    // The server value is stored from any connection's hello, current or not.
    s_serverValue = int32_t(b);
    s_serverValueStatus = 0;
    GcPostLoginEvent(kGcEvtServerValue, &b, sizeof b);
}

void GcAuthSendSystemInfo(GcAuthConnection* c) {
    // Sent at most once per connection, the flag being set before sending.
    if (c->flags & kGcAuthSysInfoSent)
        return;
    c->flags |= kGcAuthSysInfoSent;
    // Probing takes a moment: made once per run.
    static OsSystemInfo::CRecord info;
    static bool made = false;
    if (!made) {
        OsSystemInfoGet(&info);
        made = true;
    }
    uint8_t id[16];
    GcGetMachineId(id);
    SendWords(c, {15, sizeof info, uintptr_t(&info), uintptr_t(id)});
}

static void EndTransfer(GcAuthConnection* c) {
    // The buffer is a 4-byte size, a 4-byte CRC of the decompressed data, then the compressed
    // bytes.
    const Array<uint8_t>& b = c->download;
    c->flags &= ~kGcAuthDownloadDropped;
    if (b.Count() >= 8) {
        uint32_t size, crc;
        memcpy(&size, b.Data(), 4);
        memcpy(&crc, b.Data() + 4, 4);
        if (size <= kGcDataFileMax) {
            // A size of 0 still allocates one byte, so MEM_ALLOC is never asked for zero.
            uint8_t* out = static_cast<uint8_t*>(MEM_ALLOC(size ? size : 1, 0));
            if (CmpDecompress(out, size, b.Data() + 8, b.Count() - 8, nullptr, 0) && CrcCompute(0, out, size) == crc) {
                if (size) {
                    HFile f = FileOpenId(kDataFileId, kFileWrite, nullptr);
                    if (f) {
                        FileWrite(f, out, size);
                        HandleClose(f);
                    }
                } else {
                    // A checked empty file removes the data file rather than writing zero bytes.
                    FileDeleteId(nullptr, kDataFileId);
                }
                s_dataCrc = crc;
            } else {
                LogPrintfA(2, "GcAuthChannel(): data file fails its check; the old one stays");
            }
            MemFree(out);
        } else {
            LogPrintfA(2, "GcAuthChannel(): data file of %u bytes refused", size);
        }
    }
    // Whatever the outcome, including a buffer under 8 bytes after a dropped transfer, the buffer
    // is freed, the state becomes 0 and the event is posted.
    c->download.Free();
    s_dataFileState = 0;
    GcPostLoginEvent(kGcEvtDataFile, nullptr, 0);
}

void GcAuthDataBlock(GcAuthConnection* c, const uint8_t* bytes, uint32_t size) {
    // An empty block ends the transfer; it also clears the dropped flag, so the next transfer
    // starts over.
    if (!size) {
        EndTransfer(c);
        return;
    }
    if (c->flags & kGcAuthDownloadDropped)
        return;  // the rest of a transfer already refused
    // No valid transfer is larger than its header and the largest file:
    // a server that keeps sending cannot make the buffer grow without end.
    if (size > kGcDataTransferMax - c->download.Count()) {
        // The comparison avoids adding count and size: with count 10 below the limit, an 11-byte
        // block is refused and the buffer freed.
        LogPrintfA(2, "GcAuthChannel(): data file transfer longer than %u bytes dropped", kGcDataTransferMax);
        c->download.Free();
        c->flags |= kGcAuthDownloadDropped;
        return;
    }
    c->download.AddRange(bytes, size);
}

void GcMachineIdForget() {
    // The next GcGetMachineId reads the stored record again.
    s_machineIdMade = false;
}
