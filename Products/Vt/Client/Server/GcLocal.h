#pragma once
#include "Array.h"
#include "GcApi.h"
#include "GcAuth.h"
#include "List.h"
#include <cstdint>

class CMsgConn;
struct MsgFlushGroup;

// The most a connection's data event carries.
constexpr uint32_t kGcPostChunk = 16384;

uint32_t GcAuthHostName(wchar_t* out, uint32_t capacity);

// The authentication connection, in the server record's slot.
struct GcAuthConnection {
    uint32_t id;
    ListLink link;
    W9xSocketRecord* socket;
    CMsgConn* conn;
    uint32_t challenge;  // server message 1's A, mixed into proofs
    uint32_t flags;      // kGcAuth...
    Array<uint8_t> download{256};
};

enum : uint32_t {
    kGcAuthPending = 1,     // key exchange and identification pending
    kGcAuthSysInfoSent = 2,
    kGcAuthLoggedIn = 4,
    kGcAuthDownloadDropped = 8,  // the data-file transfer under way was too long
};

// The largest data file and what its transfer may carry: the header and a
// compressed form no larger than the data.
constexpr uint32_t kGcDataFileMax = 32768;
constexpr uint32_t kGcDataTransferMax = 8 + kGcDataFileMax;

GcAuthConnection* GcAuthCurrent();
uint32_t GcAuthChallenge();
void GcAuthSendSystemInfo(GcAuthConnection* connection);
void GcAuthDataBlock(GcAuthConnection* connection, const uint8_t* bytes, uint32_t size);
void GcAuthServerHello(GcAuthConnection* connection, uint32_t a, uint32_t b);
extern const struct MsgSendRow kGcAuthSendRows[];
extern const struct MsgRecvRow kGcAuthRecvRows[];
extern const uint32_t kGcAuthSendRowCount;
extern const uint32_t kGcAuthRecvRowCount;

// Posts a login event to the server layer's target.
void GcPostLoginEvent(uint32_t event, const void* data, uint32_t size);
MsgFlushGroup* GcFlushGroup();

// A request of the queue. Derived requests fill the reply area, which
// follows the result in their event's payload.
class GcRequest {
public:
    GcRequest(uint32_t kindId, uint32_t event, uint32_t replySize);
    virtual ~GcRequest();
    virtual uint32_t Start();
    virtual void Send() = 0;
    virtual void Complete();
    virtual void OnReceiveText(const wchar_t* text);
    virtual void OnReceiveAddress(const uint8_t address[24], int32_t territory);

    // The queue holds the node, which points back at its request.
    struct CNode {
        ListLink link;
        GcRequest* request;
    } node;
    uint32_t kindId;
    uint32_t connectionKind = 3;
    int32_t state = 0;
    int32_t result = 0;
    uint32_t connectionId = 0;
    uint32_t serial;
    uint32_t event;
    uint32_t replySize;
    // A store of what the player's session changed: at the exit it goes
    // out even while another request holds the queue (see GcApiShutdown).
    bool sentAtExit = false;
    uint8_t reply[380] = {};
};

enum : int32_t {
    kGcStateStart = 0,
    kGcStateDone = 1,
    kGcStateReady = 2,
    kGcStateWaiting = 3,
};

constexpr uint32_t kGcKindAuth = 0x80000000u;
constexpr uint32_t kGcKindTravel = 0x40000000u;
constexpr uint32_t kGcKindAccount = 0x10000000u;

// Adds a request to the queue and runs it.
void GcRequestQueue(GcRequest* request);
GcRequest* GcRequestFind(uint32_t serial);
uint32_t GcRequestSetResult(uint32_t serial, int32_t result);
// The request with that serial when it has that kind (low bits compared
// with the account bit left out) and, when waitingOnly, waits.
GcRequest* GcRequestFor(uint32_t serial, uint32_t kindId, bool waitingOnly);
void GcRequestDeleteAll();
// Sends the character and preference stores still waiting their turn, as the
// session ends (a logout or the exit).
void GcRequestSendStores();

// A wide field of n units of a record, copied into capacity characters so
// that it is aligned and terminated; it ends early at a 0 unit.
void GcCopyWideText(wchar_t* out, uint32_t capacity, const uint8_t* p, uint32_t n);

// Handlers of the account replies.
uint32_t GcOnAccountReply(const uint8_t* record);
uint32_t GcOnAccountBits(const uint8_t* record);
uint32_t GcOnCharacterEntry(const uint8_t* record);
uint32_t GcOnStoredPreferences(const uint8_t* record);
uint32_t GcOnAccountStatus(const uint8_t* record);
uint32_t GcOnLoginMarker(const uint8_t* record);
uint32_t GcOnLoginResult(const uint8_t* record);
uint32_t GcOnStoredMessage(const uint8_t* record, bool isNew);
uint32_t GcOnStoredMessagesEnd(const uint8_t* record);
void GcAccountReset();
void GcPostNotice(uint32_t value, uint32_t kind);
// A server notice record {id, u32 value, u32 kind, wide text[256] x 2}:
// authentication message 13 and game message 14.
uint32_t GcOnServerNotice(const void* record);
// For tests: the serial the next request follows, and whether the account
// state still holds a password.
void GcRequestSetLastSerial(uint32_t serial);
bool GcAccountHoldsPassword();
// For tests: the id the next connection record follows, and the address
// list that the next GcConnInit starts with, as if the start-up's lookup
// had already returned it.
void GcConnSetLastId(uint32_t id);
void GcConnSetLookedUp(const ExeNetAddr* addresses, uint32_t count);
// For tests: the machine id is made again on its next use.
void GcMachineIdForget();
