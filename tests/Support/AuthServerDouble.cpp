/*
 * Runs a loopback authentication server for tests on top of ServerDouble. It registers its own
 * formats for both directions of the auth protocol once per process, then routes every client
 * message through one handler, OnAny, to OnClient. OnClient parses out the id, appends the message
 * to a list under m_authLock, may answer client message 2 with server message 1, and then calls
 * the test's hook. Messages, Ids and WaitForId read that list from the test's side, so the list is
 * the state the two sides share.
 */
#include "AuthServerDouble.h"
#include <cstring>
#include <iterator>

// The catalogue as the server reads it: field-type codes as written out
// for the protocol, not taken from the client.
static const uint32_t kC0[] = {0, 0x404};
// Each array holds the message id in its first word and the field codes after it; the row length
// counts the id too, so kC46 is message 46 with no fields.
static const uint32_t kC1[] = {1, 0x2017, 0x2017};
static const uint32_t kC2[] = {2, 0x404, 0x1005};
static const uint32_t kC4[] = {4, 0x404, 0x404, 0x1409, 0x4017, 0x1417, 0x1417};
static const uint32_t kC5[] = {5, 0x404, 0x404, 0x1409, 0x1409, 0x4017};
static const uint32_t kC6[] = {6, 0x404, 0x404};
static const uint32_t kC7[] = {7, 0x404, 0x1417};
static const uint32_t kC8[] = {8, 0x404, 0x1417};
static const uint32_t kC9[] = {9, 0x404, 0x1417, 0x400B, 0x6};
static const uint32_t kC10[] = {10, 0x404, 0x1417};
static const uint32_t kC11[] = {11, 0x404, 0x404, 0x404, 0x404};
static const uint32_t kC12[] = {12, 0x404, 0x404, 0x1005};
static const uint32_t kC13[] = {13, 0x404};
static const uint32_t kC14[] = {14, 0x404};
static const uint32_t kC15[] = {15, 0x5C0B, 0x6, 0x1005};
static const uint32_t kC16[] = {16, 0x404};
static const uint32_t kC17[] = {17, 0x10017};
static const uint32_t kC18[] = {18, 0x404, 0x404, 0x1409, 0x4017, 0x6817, 0x1417, 0x1417};
static const uint32_t kC20[] = {20, 0x404, 0x404, 0x4017, 0x4017, 0x10017};
static const uint32_t kC21[] = {21, 0x404};
static const uint32_t kC22[] = {22, 0x404};
static const uint32_t kC23[] = {23, 0x404};
static const uint32_t kC24[] = {24, 0x404, 0x4017};
static const uint32_t kC25[] = {25, 0x404, 0x404, 0x1409, 0x1409};
static const uint32_t kC26[] = {26, 0x404, 0x404, 0x1417, 0x1417};
static const uint32_t kC27[] = {27, 0x404, 0x1005, 0x1417};
static const uint32_t kC32[] = {32, 0x404, 0x2000B, 0x6};
static const uint32_t kC33[] = {33, 0x404, 0x404};
static const uint32_t kC34[] = {34, 0x404};
static const uint32_t kC35[] = {35, 0x404};
static const uint32_t kC37[] = {37, 0x404, 0x404, 0x404, 0x404, 0x404, 0x1005};
static const uint32_t kC38[] = {38, 0x104};
static const uint32_t kC40[] = {40, 0x404, 0x1C17, 0x1C17, 0x2017, 0x2017, 0xC17, 0x1C17, 0x1C17};
static const uint32_t kC41[] = {41, 0x404, 0x404, 0x404, 0x404, 0x404, 0x404};
static const uint32_t kC42[] = {42, 0x404, 0x1417, 0x1417};
static const uint32_t kC44[] = {44,     0x404,  0x404,  0x404,  0x404,  0x404,  0x404,  0x2017, 0x4017,
                                0x4017, 0x1C17, 0x417,  0x417,  0xC17,  0x817,  0x2017, 0x1C17, 0x4017,
                                0x4017, 0xA17,  0x617,  0x802B, 0x6,    0x802B, 0x6};
static const uint32_t kC46[] = {46};
static const uint32_t kC49[] = {49, 0x404};
static const uint32_t kC50[] = {50, 0x404, 0xA17};
static const uint32_t kC53[] = {53, 0x404};
static const uint32_t kC55[] = {55, 0x404, 0x1417, 0x1417};
static const uint32_t kC56[] = {56, 0x404, 0x1005, 0x1005, 0x1417, 0x1417};

// Server-to-client formats in the same layout; an id with no array here, such as 6, gets no row in
// the registration.
static const uint32_t kS0[] = {0, 0x404};
static const uint32_t kS1[] = {1, 0x404, 0x404, 0x404, 0x404};
static const uint32_t kS2[] = {2, 0x404, 0x404};
static const uint32_t kS3[] = {3, 0x404, 0x404};
static const uint32_t kS4[] = {4, 0x404, 0x80017};
static const uint32_t kS5[] = {5, 0x404, 0x1C17, 0x1C17, 0x2017, 0x2017, 0xC17, 0x1C17, 0x1C17};
static const uint32_t kS7[] = {7, 0x404, 0x1005, 0x404, 0x1417, 0x400B, 0x6};
static const uint32_t kS8[] = {8, 0x404, 0x404, 0x1805, 0x404};
static const uint32_t kS9[] = {9, 0x404, 0x404, 0x404, 0x1805, 0x404};
static const uint32_t kS10[] = {10, 0x404, 0x404, 0x1005, 0x1417};
static const uint32_t kS11[] = {11, 0x404, 0x1005, 0x1417, 0x1417};
static const uint32_t kS12[] = {12, 0x404, 0x1417, 0x10017};
static const uint32_t kS13[] = {13, 0x404, 0x404, 0x10017, 0x10017};
static const uint32_t kS14[] = {14, 0x404, 0x404, 0x200B, 0x6};
static const uint32_t kS16[] = {16, 0x404, 0x404, 0x1005, 0x1417, 0x1417, 0x10017};
static const uint32_t kS17[] = {17, 0x404, 0x404, 0x404, 0x805, 0x805, 0x1005, 0x1005, 0x404, 0xC80B, 0x6, 0x104, 0x404};
static const uint32_t kS18[] = {18, 0x404, 0x404, 0x1005, 0x1417, 0x1417, 0x10017};
static const uint32_t kS19[] = {19, 0x404};
static const uint32_t kS20[] = {20, 0x404, 0x404};
static const uint32_t kS22[] = {22, 0x404, 0x8000B, 0x6};
static const uint32_t kS23[] = {23, 0x10000B, 0x6};
static const uint32_t kS24[] = {24, 0x404, 0x805, 0x805, 0xC80B, 0x6};
static const uint32_t kS26[] = {26, 0x404, 0xB0C, 0x104, 0x104};
static const uint32_t kS27[] = {27, 0x404, 0x404, 0x404, 0x404};
static const uint32_t kS32[] = {32, 0x404, 0x204, 0x104, 0x104, 0x1417};
static const uint32_t kS33[] = {33, 0x404, 0x204, 0x104, 0x104, 0x1417};
static const uint32_t kS34[] = {34, 0x404, 0xC05};
static const uint32_t kS38[] = {38, 0x404, 0x404};

// The double is the handlers' user value.
static uint32_t OnAny(const void*, void* user) {
    // The user pointer was handed over as a ServerDouble*, so the cast goes back through that base
    // before it goes down to AuthServerDouble.
    auto* d = static_cast<AuthServerDouble*>(static_cast<ServerDouble*>(user));
    // The first argument is ignored and the parsed record is taken from the double itself, which
    // lets every client row share this one handler.
    d->OnClient(d->LastRecord());
    return 1;
}

// A receive row is the format, its word count and the handler; for example, kC2 gives a count of
// 3.
#define ROW(f) {f, uint32_t(std::size(f)), OnAny}
static const MsgRecvRow kClientRows[] = {
    ROW(kC0),  ROW(kC1),  ROW(kC2),  ROW(kC4),  ROW(kC5),  ROW(kC6),  ROW(kC7),  ROW(kC8),  ROW(kC9),
    ROW(kC10), ROW(kC11), ROW(kC12), ROW(kC13), ROW(kC14), ROW(kC15), ROW(kC16), ROW(kC17), ROW(kC18),
    ROW(kC20), ROW(kC21), ROW(kC22), ROW(kC23), ROW(kC24), ROW(kC25), ROW(kC26), ROW(kC27), ROW(kC32),
    ROW(kC33), ROW(kC34), ROW(kC35), ROW(kC37), ROW(kC38), ROW(kC40), ROW(kC41), ROW(kC42), ROW(kC44),
    ROW(kC46), ROW(kC49), ROW(kC50), ROW(kC53), ROW(kC55), ROW(kC56),
};
#undef ROW
// Send rows carry no handler, because the double only writes these formats.
#define ROW(f) {f, uint32_t(std::size(f))}
static const MsgSendRow kServerRows[] = {
    ROW(kS0),  ROW(kS1),  ROW(kS2),  ROW(kS3),  ROW(kS4),  ROW(kS5),  ROW(kS7),  ROW(kS8),  ROW(kS9),  ROW(kS10),
    ROW(kS11), ROW(kS12), ROW(kS13), ROW(kS14), ROW(kS16), ROW(kS17), ROW(kS18), ROW(kS19), ROW(kS20), ROW(kS22),
    ROW(kS23), ROW(kS24), ROW(kS26), ROW(kS27), ROW(kS32), ROW(kS33), ROW(kS34), ROW(kS38),
};
#undef ROW
// Catches a format array that was declared but never added to its table, or the reverse.
static_assert(std::size(kClientRows) == 42 && std::size(kServerRows) == 28);

// Slot 0 is the word right after the 4-byte id. A slot that does not fit reads as 0: in a 12-byte
// record, slot 1 reads bytes 8-11 and slot 2 returns 0.
uint32_t AuthMessage::U32(uint32_t slot) const {
    uint32_t v = 0;
    if (4 + 4 * slot + 4 <= record.size())
        memcpy(&v, record.data() + 4 + 4 * slot, 4);
    return v;
}

// Reads up to units 16-bit code units starting at byte offset. It stops at a zero unit or where a
// whole unit no longer fits, and each unit becomes one wchar_t.
std::wstring AuthMessage::Text(uint32_t offset, uint32_t units) const {
    std::wstring out;
    for (uint32_t k = 0; k < units && offset + 2 * k + 2 <= record.size(); ++k) {
        uint16_t u;
        memcpy(&u, record.data() + offset + 2 * k, 2);
        if (!u)
            break;
        out.push_back(wchar_t(u));
    }
    return out;
}

// The function-local static runs the registration a single time, even if several doubles are
// built, so the protocol's rows are never registered twice.
void AuthServerDouble::RegisterOnce() {
    static const bool registered = [] {
        MsgChannelRegister(kMsgProtocolAuth, kMsgSideServer, kServerRows, uint32_t(std::size(kServerRows)),
                           kClientRows, uint32_t(std::size(kClientRows)));
        return true;
    }();
    (void)registered;
}

// Forces a 16-byte hello whatever length the caller's base script gave.
static ServerDoubleScript WithHello(ServerDoubleScript base) {
    base.helloLength = 16;
    return base;
}

// The comma expression runs RegisterOnce before the base is built with the auth protocol, so the
// rows are in place first.
AuthServerDouble::AuthServerDouble(const Script& script, ServerDoubleScript base)
    : ServerDouble((RegisterOnce(), kMsgProtocolAuth), WithHello(base)), m_auth(script) {}

void AuthServerDouble::OnClient(const std::vector<uint8_t>& record) {
    AuthMessage m;
    // The record's first four bytes are the message id, so the record must hold at least that
    // many.
    memcpy(&m.id, record.data(), 4);
    m.record = record;
    {
        // Only the append is locked. Send and the hook run after the lock is released, so a hook
        // can call Messages without blocking on the same mutex.
        std::lock_guard<std::mutex> hold(m_authLock);
        m_messages.push_back(m);
    }
    // The answer carries the script's challenge and serverValue followed by two zero words, and it
    // goes out before the hook sees message 2.
    if (m.id == 2 && m_auth.helloAfterIdentify)
        Send({1, m_auth.challenge, m_auth.serverValue, 0, 0});
    if (m_auth.onMessage)
        m_auth.onMessage(*this, m);
}

// Returns a copy, so the caller walks it without holding the lock while new messages keep
// arriving.
std::vector<AuthMessage> AuthServerDouble::Messages() {
    std::lock_guard<std::mutex> hold(m_authLock);
    return m_messages;
}

std::vector<uint32_t> AuthServerDouble::Ids() {
    std::vector<uint32_t> ids;
    for (const AuthMessage& m : Messages())
        ids.push_back(m.id);
    return ids;
}

// Counts the recorded messages with this id, so WaitForId(5, 2) is met only once a second message
// 5 has been recorded; the predicate is checked by WaitUntil.
bool AuthServerDouble::WaitForId(uint32_t id, uint32_t count) {
    return WaitUntil([&] {
        uint32_t n = 0;
        for (uint32_t x : Ids())
            n += x == id;
        return n >= count;
    });
}
