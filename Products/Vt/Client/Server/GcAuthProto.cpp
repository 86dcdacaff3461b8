/*
 * Defines the protocol 3 message formats registered by GcAuthRegister: client rows that
 * message-layer sends follow, and server rows that pair each incoming format with its handler.
 * Each handler walks the record with Reader in the order of its format's fields. It then fills the
 * reply of a waiting request and marks it done, posts a login event, or passes the data to
 * functions of the command side, such as the hello, data blocks and account replies. Handlers that
 * need no outcome return 1; the forwarding ones return what the called function returns.
 */
#include "EdError.h"
#include "GcLocal.h"
#include "Log.h"
#include "MsgChannel.h"
#include "Str.h"
#include "TextApi.h"
#include <cstring>
#include <iterator>

// Protocol 3: the formats the client sends and receives, and the handlers
// of the server's messages.

void GcCopyWideText(wchar_t* out, uint32_t capacity, const uint8_t* p, uint32_t n) {
    // capacity must be at least 1, since a terminator is always written at out[k]; units are
    // copied through memcpy, so p need not be aligned. At most capacity - 1 and at most n units
    // are copied, stopping at the first zero unit.
    uint32_t k = 0;
    for (; k + 1 < capacity && k < n; ++k) {
        uint16_t unit;
        memcpy(&unit, p + 2 * k, 2);
        if (!unit)
            break;
        out[k] = wchar_t(unit);
    }
    out[k] = 0;
}

namespace {
// Short names for the field codes the format rows use; W, Count, Bytes and Group build codes with
// MsgFieldCode from a kind, a second argument and n.
constexpr uint32_t U32 = MsgFieldU32, U16 = MsgFieldU16, U8 = MsgFieldU8;
constexpr uint32_t B8 = MsgFieldBlob8, B12 = MsgFieldBlob12, B16 = MsgFieldBlob16, B24 = MsgFieldBlob24;
constexpr uint32_t H20 = MsgFieldHash20;
constexpr uint32_t W(uint32_t n) {
    return MsgFieldCode(kMsgKindWstr, 1, n);
}
constexpr uint32_t Count(uint32_t n, uint32_t shift = 0) {
    return MsgFieldCode(kMsgKindCount, shift, n);
}
constexpr uint32_t Bytes = MsgFieldCode(kMsgKindArray, 0, 0);
constexpr uint32_t Group(uint32_t n) {
    return MsgFieldCode(kMsgKindRepeat, 0, n);
}
}  // namespace

// Client formats.
static const uint32_t kC0[] = {0, U32};
// Two 32-unit wide fields, matching the 132-byte packed hello of GcAuthHandshakeDone.
static const uint32_t kC1[] = {1, W(32), W(32)};
// The build id and the 16-byte machine id sent after the hello.
static const uint32_t kC2[] = {2, U32, B16};
static const uint32_t kC4[] = {4, U32, U32, H20, W(64), W(20), W(20)};
static const uint32_t kC5[] = {5, U32, U32, H20, H20, W(64)};
static const uint32_t kC6[] = {6, U32, U32};
static const uint32_t kC7[] = {7, U32, W(20)};
static const uint32_t kC8[] = {8, U32, W(20)};
static const uint32_t kC9[] = {9, U32, W(20), Count(64), Bytes};
static const uint32_t kC10[] = {10, U32, W(20)};
static const uint32_t kC11[] = {11, U32, U32, U32, U32};
static const uint32_t kC12[] = {12, U32, U32, B16};
// Logout, sent by GcAuthLogout with its value.
static const uint32_t kC13[] = {13, U32};
static const uint32_t kC14[] = {14, U32};
// System information as counted bytes, then the machine id, as GcAuthSendSystemInfo sends it.
static const uint32_t kC15[] = {15, Count(92), Bytes, B16};
static const uint32_t kC16[] = {16, U32};
// The chat line of GcSendText; the text field holds at most 256 units.
static const uint32_t kC17[] = {17, W(256)};
static const uint32_t kC18[] = {18, U32, U32, H20, W(64), W(104), W(20), W(20)};
static const uint32_t kC20[] = {20, U32, U32, W(64), W(64), W(256)};
static const uint32_t kC21[] = {21, U32};
// The language code, sent at the handshake and on each change.
static const uint32_t kC22[] = {22, U32};
static const uint32_t kC23[] = {23, U32};
static const uint32_t kC24[] = {24, U32, W(64)};
static const uint32_t kC25[] = {25, U32, U32, H20, H20};
static const uint32_t kC26[] = {26, U32, U32, W(20), W(20)};
static const uint32_t kC27[] = {27, U32, B16, W(20)};
static const uint32_t kC32[] = {32, U32, Count(512), Bytes};
static const uint32_t kC33[] = {33, U32, U32};
static const uint32_t kC34[] = {34, U32};
// The data file CRC sent by ReportDataFile.
static const uint32_t kC35[] = {35, U32};
static const uint32_t kC37[] = {37, U32, U32, U32, U32, U32, B16};
static const uint32_t kC38[] = {38, U8};
static const uint32_t kC40[] = {40, U32, W(28), W(28), W(32), W(32), W(12), W(28), W(28)};
static const uint32_t kC41[] = {41, U32, U32, U32, U32, U32, U32};
static const uint32_t kC42[] = {42, U32, W(20), W(20)};
static const uint32_t kC44[] = {44,    U32,   U32,   U32,   U32,   U32,   U32,   W(32), W(64),      W(64),
                                W(28), W(4),  W(4),  W(12), W(8),  W(32), W(28), W(64), W(64),      W(10),
                                W(6),  Count(128, 2), Bytes, Count(128, 2), Bytes};
static const uint32_t kC46[] = {46};
static const uint32_t kC49[] = {49, U32};
static const uint32_t kC50[] = {50, U32, W(10)};
static const uint32_t kC53[] = {53, U32};
static const uint32_t kC55[] = {55, U32, W(20), W(20)};
static const uint32_t kC56[] = {56, U32, B16, B16, W(20), W(20)};

// Pairs each format with its length in words, the id included.
#define GC_ROW(f) {f, uint32_t(std::size(f))}
const MsgSendRow kGcAuthSendRows[] = {
    GC_ROW(kC0),  GC_ROW(kC1),  GC_ROW(kC2),  GC_ROW(kC4),  GC_ROW(kC5),  GC_ROW(kC6),  GC_ROW(kC7),
    GC_ROW(kC8),  GC_ROW(kC9),  GC_ROW(kC10), GC_ROW(kC11), GC_ROW(kC12), GC_ROW(kC13), GC_ROW(kC14),
    GC_ROW(kC15), GC_ROW(kC16), GC_ROW(kC17), GC_ROW(kC18), GC_ROW(kC20), GC_ROW(kC21), GC_ROW(kC22),
    GC_ROW(kC23), GC_ROW(kC24), GC_ROW(kC25), GC_ROW(kC26), GC_ROW(kC27), GC_ROW(kC32), GC_ROW(kC33),
    GC_ROW(kC34), GC_ROW(kC35), GC_ROW(kC37), GC_ROW(kC38), GC_ROW(kC40), GC_ROW(kC41), GC_ROW(kC42),
    GC_ROW(kC44), GC_ROW(kC46), GC_ROW(kC49), GC_ROW(kC50), GC_ROW(kC53), GC_ROW(kC55), GC_ROW(kC56),
};
const uint32_t kGcAuthSendRowCount = uint32_t(std::size(kGcAuthSendRows));
// The count is fixed so that a format added or removed is caught at compile time.
static_assert(std::size(kGcAuthSendRows) == 42);

// Server formats.
static const uint32_t kS0[] = {0, U32};
// The hello: OnHello reads only its first two words, the challenge and the server value.
static const uint32_t kS1[] = {1, U32, U32, U32, U32};
static const uint32_t kS2[] = {2, U32, U32};
static const uint32_t kS3[] = {3, U32, U32};
static const uint32_t kS4[] = {4, U32, W(2048)};
static const uint32_t kS5[] = {5, U32, W(28), W(28), W(32), W(32), W(12), W(28), W(28)};
static const uint32_t kS7[] = {7, U32, B16, U32, W(20), Count(64), Bytes};
static const uint32_t kS8[] = {8, U32, U32, B24, U32};
static const uint32_t kS9[] = {9, U32, U32, U32, B24, U32};
static const uint32_t kS10[] = {10, U32, U32, B16, W(20)};
static const uint32_t kS11[] = {11, U32, B16, W(20), W(20)};
static const uint32_t kS12[] = {12, U32, W(20), W(256)};
static const uint32_t kS13[] = {13, U32, U32, W(256), W(256)};
static const uint32_t kS14[] = {14, U32, U32, Count(32), Bytes};
static const uint32_t kS16[] = {16, U32, U32, B16, W(20), W(20), W(256)};
static const uint32_t kS17[] = {17, U32, U32, U32, B8, B8, B16, B16, U32, Count(200), Bytes, U8, U32};
static const uint32_t kS18[] = {18, U32, U32, B16, W(20), W(20), W(256)};
static const uint32_t kS19[] = {19, U32};
static const uint32_t kS20[] = {20, U32, U32};
static const uint32_t kS22[] = {22, U32, Count(2048), Bytes};
// A data file block, a count followed by that many bytes.
static const uint32_t kS23[] = {23, Count(4096), Bytes};
static const uint32_t kS24[] = {24, U32, B8, B8, Count(200), Bytes};
static const uint32_t kS26[] = {26, U32, Group(11), U8, U8};
static const uint32_t kS27[] = {27, U32, U32, U32, U32};
static const uint32_t kS32[] = {32, U32, U16, U8, U8, W(20)};
static const uint32_t kS33[] = {33, U32, U16, U8, U8, W(20)};
static const uint32_t kS34[] = {34, U32, B12};
static const uint32_t kS38[] = {38, U32, U32};

// Reads a message record in field order.
namespace {
// Advances a pointer through a record; the reads must follow the field order of the record's
// format.
struct Reader {
    const uint8_t* p;
    // The fields start 4 bytes in, past the word that precedes them.
    explicit Reader(const void* record) : p(static_cast<const uint8_t*>(record) + 4) {}
    uint32_t U() {
        uint32_t v;
        memcpy(&v, p, 4);
        p += 4;
        return v;
    }
    const uint8_t* B(uint32_t n) {
        const uint8_t* at = p;
        p += n;
        return at;
    }
    // Wide text of capacity n, copied so that it is aligned and terminated.
    void Text(wchar_t* out, uint32_t capacity, uint32_t n) {
        // The pointer moves by the whole field width, 2 * n bytes, wherever the text ends.
        GcCopyWideText(out, capacity, p, n);
        p += 2 * n;
    }
};
}  // namespace

// Accepts a message and does nothing with it.
static uint32_t Ok(const void*, void*) {
    return 1;
}

static uint32_t OnHello(const void* record, void* user) {
    Reader r(record);
    uint32_t a = r.U();
    uint32_t b = r.U();
    GcAuthServerHello(static_cast<GcAuthConnection*>(user), a, b);
    return 1;
}

static uint32_t OnResult(const void* record, void*) {
    Reader r(record);
    uint32_t serial = r.U();
    GcRequestSetResult(serial, int32_t(r.U()));
    return 1;
}

static uint32_t OnText(const void* record, void*) {
    Reader r(record);
    uint32_t serial = r.U();
    GcRequest* q = GcRequestFind(serial);
    // Text for an unknown request or one no longer waiting is dropped, the message still counting
    // as handled.
    if (!q || q->state != kGcStateWaiting)
        return 1;
    // Static because the 2048-unit buffer is large, and capacity 2048 leaves at most 2047
    // characters.
    static wchar_t text[2048];
    r.Text(text, 2048, 2048);
    // A request's text is a name the account screens and the friends list
    // show as a plain text argument, which a character below
    // kTextLiteralFirst would end or split: the request goes on without it.
    if (!TextIsLiteral(text)) {
        LogPrintfA(2, "GcAuthOnText(): the text for request %u holds a character below U+%04X; not taken", serial,
                   kTextLiteralFirst);
        return 1;
    }
    q->OnReceiveText(text);
    return 1;
}

static uint32_t OnDetails(const void* record, void*) {
    Reader r(record);
    GcRequest* q = GcRequestFor(r.U(), 0x8000000A, true);
    if (!q)
        return 1;
    // Seven fields, 188 units in all, written one after another into the reply.
    static const uint32_t kSizes[7] = {28, 28, 32, 32, 12, 28, 28};
    auto* out = reinterpret_cast<wchar_t*>(q->reply);
    for (uint32_t n : kSizes) {
        r.Text(out, n, n);
        out += n;
    }
    q->state = kGcStateDone;
    return 1;
}

static uint32_t OnAddress(const void* record, void*) {
    Reader r(record);
    uint32_t serial = r.U();
    GcRequest* q = GcRequestFind(serial);
    if (!q || q->state != kGcStateWaiting)
        return 1;
    // The fields are read in format order: territory, the 24-byte address, then the result.
    int32_t territory = int32_t(r.U());
    const uint8_t* address = r.B(24);
    q->OnReceiveAddress(address, territory);
    q->state = kGcStateDone;
    // The result is set after OnReceiveAddress has run.
    q->result = int32_t(r.U());
    return 1;
}

static uint32_t OnTravel(const void* record, void*) {
    Reader r(record);
    GcRequest* q = GcRequestFor(r.U(), 0xC000000F, false);
    if (!q)
        return 1;
    GcTravelReply reply;
    // The reply is copied out and back so that fields not in the message keep their values and no
    // unaligned access is made.
    memcpy(&reply, q->reply, sizeof reply);
    reply.x = r.U();
    reply.y = r.U();
    memcpy(reply.address, r.B(24), 24);
    reply.z = r.U();
    memcpy(q->reply, &reply, sizeof reply);
    q->state = kGcStateDone;
    return 1;
}

static uint32_t OnFriendNotice(const void* record, void*) {
    Reader r(record);
    GcRequest* q = GcRequestFind(r.U());
    // Only for a waiting request whose kind, without kGcKindAccount, equals 0x80000016.
    if (!q || q->state != kGcStateWaiting || (q->kindId & ~kGcKindAccount) != 0x80000016)
        return 1;
    struct {
        uint32_t result, value;
        uint8_t member[16];
        wchar_t name[20], second[20];
    } e = {};
    e.value = r.U();
    memcpy(e.member, r.B(16), 16);
    r.Text(e.second, 20, 20);
    static_assert(sizeof e == 104);
    GcPostLoginEvent(kGcEvtFriendList, &e, sizeof e);
    return 1;
}

static uint32_t OnFriendEntry(const void* record, void*) {
    Reader r(record);
    struct {
        uint8_t member[16];
        wchar_t name[20], second[20];
        uint32_t value;
    } e = {};
    e.value = r.U();
    memcpy(e.member, r.B(16), 16);
    r.Text(e.name, 20, 20);
    r.Text(e.second, 20, 20);
    // 16 + 40 + 40 + 4 bytes.
    static_assert(sizeof e == 100);
    GcPostLoginEvent(kGcEvtFriendEntry, &e, sizeof e);
    return 1;
}

static uint32_t OnFriendMessage(const void* record, void*) {
    Reader r(record);
    struct {
        uint32_t value;
        wchar_t name[20];
        wchar_t text[256];
    } e = {};
    e.value = r.U();
    r.Text(e.name, 20, 20);
    r.Text(e.text, 256, 256);
    // The text goes with its terminator and no more.
    uint32_t size = uint32_t(offsetof(decltype(e), text)) + (StrLenW(e.text) + 1) * 2;
    // Example: text "hi" gives 4 + 40 bytes before text plus 3 units, 50 bytes in all.
    GcPostLoginEvent(kGcEvtFriendMessage, &e, size);
    return 1;
}

struct GcNotice {
    uint32_t value, kind;
    // Texts of 512 units filled from 256-unit fields, so each stays terminated.
    wchar_t text1[512], text2[512];
};
static_assert(sizeof(GcNotice) == 2056);

uint32_t GcOnServerNotice(const void* record) {
    Reader r(record);
    // Static for its 2056 bytes; zeroed on each call so that no earlier text remains.
    static GcNotice e;
    memset(&e, 0, sizeof e);
    e.value = r.U();
    e.kind = r.U();
    r.Text(e.text1, 512, 256);
    r.Text(e.text2, 512, 256);
    GcPostLoginEvent(kGcEvtServerNotice, &e, sizeof e);
    return 1;
}

static uint32_t OnContentPairs(const void* record, void*) {
    Reader r(record);
    GcRequest* q = GcRequestFor(r.U(), 0x8000000B, true);
    if (!q)
        return 1;
    uint32_t value = r.U();
    uint32_t bytes = r.U();
    const uint8_t* pairs = r.B(32);
    // Each pair takes 4 bytes and at most 8 are kept: bytes 12 gives 3 pairs, bytes 40 gives 8.
    uint32_t count = bytes / 4 < 8 ? bytes / 4 : 8;
    // The reply is value, count, then each 16-bit half widened to a word: 18 words, 72 bytes.
    uint32_t out[2 + 16] = {value, count};
    for (uint32_t k = 0; k < count; ++k) {
        uint16_t a, b;
        memcpy(&a, pairs + 4 * k, 2);
        memcpy(&b, pairs + 4 * k + 2, 2);
        out[2 + 2 * k] = a;
        out[3 + 2 * k] = b;
    }
    memcpy(q->reply, out, sizeof out);
    q->state = kGcStateDone;
    return 1;
}

static uint32_t OnDistricts(const void* record, void*) {
    Reader r(record);
    GcRequest* q = GcRequestFor(r.U(), 0xC000000E, false);
    if (!q)
        return 1;
    uint32_t counts[15];
    memcpy(counts, q->reply, sizeof counts);  // A, B, C already there
    // counts[3] is the total over all pairs and counts[4 + index] the count for that index;
    // example: pairs (2, 5) and (13, 4) give a total of 9 and counts[6] = 5, since index 13 adds
    // only to the total.
    counts[3] = 0;
    memset(counts + 4, 0, 11 * 4);
    uint32_t pairs = r.U();
    for (uint32_t k = 0; k < pairs && k < 11; ++k) {
        uint32_t index = r.U();
        uint32_t count = r.U();
        counts[3] += count;
        if (index < 11)
            counts[4 + index] += count;
    }
    memcpy(q->reply, counts, sizeof counts);
    q->state = kGcStateDone;
    return 1;
}

static uint32_t OnAccountValue(const void* record, void*) {
    Reader r(record);
    GcRequest* q = GcRequestFor(r.U(), 0x80000025, true);
    if (q) {
        // The value goes into the reply, but the request's state stays as it was.
        uint32_t v = r.U();
        memcpy(q->reply, &v, 4);
    }
    return 1;
}

// Read order is value, p1, p2, p3, name; the event struct stores name first and p1 last, 56 bytes.
static uint32_t OnFriendStatus(const void* record, uint32_t event) {
    Reader r(record);
    struct {
        wchar_t name[20];
        uint32_t value, p2, p3, p1;
    } e = {};
    e.value = r.U();
    e.p1 = r.U();
    e.p2 = r.U();
    e.p3 = r.U();
    r.Text(e.name, 20, 20);
    static_assert(sizeof e == 56);
    GcPostLoginEvent(event, &e, sizeof e);
    return 1;
}

static uint32_t OnStatus1(const void* record, void*) {
    return OnFriendStatus(record, kGcEvtFriendStatus);
}
static uint32_t OnStatus2(const void* record, void*) {
    return OnFriendStatus(record, kGcEvtFriendStatus2);
}
// A size of 0 ends the transfer in GcAuthDataBlock.
static uint32_t OnDataBlock(const void* record, void* user) {
    Reader r(record);
    uint32_t size = r.U();
    GcAuthDataBlock(static_cast<GcAuthConnection*>(user), r.B(size), size);
    return 1;
}
static uint32_t OnAccountReplyRow(const void* record, void* user) {
    // Only when the account reply reports done is the system information sent, at most once per
    // connection, and the connection marked logged in, which GcAuthIsLoggedIn reads.
    uint32_t done = GcOnAccountReply(static_cast<const uint8_t*>(record));
    if (done) {
        auto* c = static_cast<GcAuthConnection*>(user);
        GcAuthSendSystemInfo(c);
        c->flags |= kGcAuthLoggedIn;
    }
    return 1;
}
static uint32_t OnStoredMessage(const void* record, void*) {
    return GcOnStoredMessage(static_cast<const uint8_t*>(record), false);
}
static uint32_t OnNewStoredMessage(const void* record, void*) {
    return GcOnStoredMessage(static_cast<const uint8_t*>(record), true);
}
static uint32_t OnStoredEnd(const void* record, void*) {
    return GcOnStoredMessagesEnd(static_cast<const uint8_t*>(record));
}
static uint32_t OnStatus(const void* record, void*) {
    return GcOnAccountStatus(static_cast<const uint8_t*>(record));
}
static uint32_t OnPreferences(const void* record, void*) {
    return GcOnStoredPreferences(static_cast<const uint8_t*>(record));
}
static uint32_t OnBits(const void* record, void*) {
    return GcOnAccountBits(static_cast<const uint8_t*>(record));
}
static uint32_t OnCharacter(const void* record, void*) {
    return GcOnCharacterEntry(static_cast<const uint8_t*>(record));
}
static uint32_t OnLoginResult(const void* record, void*) {
    return GcOnLoginResult(static_cast<const uint8_t*>(record));
}
static uint32_t OnMarker(const void* record, void*) {
    return GcOnLoginMarker(static_cast<const uint8_t*>(record));
}

#define GC_RECV(f, h) {f, uint32_t(std::size(f)), h}
// Each row pairs a server format with its handler; formats 0 and 2 are accepted with no action.
const MsgRecvRow kGcAuthRecvRows[] = {
    GC_RECV(kS0, Ok),
    GC_RECV(kS1, OnHello),
    GC_RECV(kS2, Ok),
    GC_RECV(kS3, OnResult),
    GC_RECV(kS4, OnText),
    GC_RECV(kS5, OnDetails),
    GC_RECV(kS7, OnCharacter),
    GC_RECV(kS8, OnAddress),
    GC_RECV(kS9, OnTravel),
    GC_RECV(kS10, OnFriendNotice),
    GC_RECV(kS11, OnFriendEntry),
    GC_RECV(kS12, OnFriendMessage),
    GC_RECV(kS13, [](const void* record, void*) { return GcOnServerNotice(record); }),
    GC_RECV(kS14, OnContentPairs),
    GC_RECV(kS16, OnStoredMessage),
    GC_RECV(kS17, OnAccountReplyRow),
    GC_RECV(kS18, OnNewStoredMessage),
    GC_RECV(kS19, OnStoredEnd),
    GC_RECV(kS20, OnStatus),
    GC_RECV(kS22, OnPreferences),
    GC_RECV(kS23, OnDataBlock),
    GC_RECV(kS24, OnBits),
    GC_RECV(kS26, OnDistricts),
    GC_RECV(kS27, OnLoginResult),
    GC_RECV(kS32, OnStatus1),
    GC_RECV(kS33, OnStatus2),
    GC_RECV(kS34, OnMarker),
    GC_RECV(kS38, OnAccountValue),
};
const uint32_t kGcAuthRecvRowCount = uint32_t(std::size(kGcAuthRecvRows));
// The count is fixed so that a row added or removed is caught at compile time.
static_assert(std::size(kGcAuthRecvRows) == 28);

// Message 19 with a non-zero value is reported as a notice.
void GcPostNotice(uint32_t value, uint32_t kind) {
    // The same static notice as GcOnServerNotice, zeroed so that both texts are empty.
    static GcNotice e;
    memset(&e, 0, sizeof e);
    e.value = value;
    e.kind = kind;
    GcPostLoginEvent(kGcEvtServerNotice, &e, sizeof e);
}
