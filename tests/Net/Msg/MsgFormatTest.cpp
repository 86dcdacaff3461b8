/*
 * Tests CMsgConn's handshake, framing and parsing by calling MsgConnReceive directly, with no
 * socket. Offline creates a connection keyed with OneKey, derives the same session key and runs
 * its own RC4 state as the server's stream, so tests can seal plaintext that the connection
 * deciphers; Establish feeds the 22-byte message 1 that moves the state from 1 to 2. Handshake
 * codes collect in g_codes, and parsed messages in g_received. Death tests then check that
 * malformed sends end the process, and a flush group is paced against a clock the test moves by
 * hand.
 */
#include "CptApi.h"
#include "CptRc4.h"
#include "ExeTime.h"
#include "Log.h"
#include "MsgConn.h"
#include "MsgLocal.h"
#include "MsgPerf.h"
#include "OsTime.h"
#include "MsgTestProtocol.h"
#include <gtest/gtest.h>
#include <atomic>
#include <cmath>

// A connection without a socket, keyed by a server key whose public value
// is 1: the shared secret is then 1 whatever the client's exponent, so the
// test knows the session key and can play the server's stream itself.
namespace {

// Copies the test key, then rewrites everything from offset 72 to the end as the byte 1 followed
// by zeros.
std::vector<uint8_t> OneKey() {
    std::vector<uint8_t> blob(kTestServerKeyBlob, kTestServerKeyBlob + kMsgServerKeySize);
    std::fill(blob.begin() + 72, blob.end(), 0);
    blob[72] = 1;
    return blob;
}

// Cleared by every Offline constructor, so each case sees only its own codes.
std::vector<uint32_t> g_codes;
uint32_t Callback(void*, uint32_t code) {
    g_codes.push_back(code);
    return 1;
}

std::atomic<int> g_logLines{0};
void CountLines(int, const wchar_t*) {
    g_logLines.fetch_add(1);
}

// The constructor resets the shared collectors, so only one Offline is used at a time.
struct Offline {
    CMsgConn* c = nullptr;
    CptRc4::CState server = {};  // the server's outgoing stream
    Offline() {
        TestRegisterProtocolOnce();
        g_received.Clear();
        g_codes.clear();
        std::vector<uint8_t> blob = OneKey();
        // No socket and a seed length of 0.
        c = MsgConnCreate(nullptr, kTestProtocol, Callback, uint32_t(blob.size()), blob.data(), 0, nullptr);
        // The session key: a zero body XOR the kept secret {1, 0, ...}.
        uint8_t session[20] = {1};
        CptKeyMix(session);
        // The key is 20 bytes, the same length as message 1's body.
        CptRc4Init(&server, session, 20);
    }
    ~Offline() { MsgConnDestroy(c, 0, 0); }
    uint32_t Establish() {
        // Type 1, length 22, and a zero body, which is the body the session key above assumes.
        uint8_t message1[22] = {1, 22};
        return MsgConnReceive(c, message1, 22, nullptr);
    }
    // Each call advances the server's RC4 state, so sealed blocks must reach the connection in the
    // order they were sealed.
    std::vector<uint8_t> Seal(const std::vector<uint8_t>& plain) {
        std::vector<uint8_t> out(plain.size());
        CptRc4Crypt(&server, out.data(), plain.data(), uint32_t(plain.size()));
        return out;
    }
};

// The first n bytes, or the whole vector when it is shorter; used to compare only the leading part
// of a received entry.
std::vector<uint8_t> Prefix(const std::vector<uint8_t>& v, size_t n) {
    return std::vector<uint8_t>(v.begin(), v.begin() + (n < v.size() ? n : v.size()));
}

}  // namespace

TEST(MsgConn, KeyExchangeWithoutASocket) {
    Offline o;
    ASSERT_TRUE(o.c);
    EXPECT_EQ(1u, MsgConnGetState(o.c));
    EXPECT_EQ(1u, o.Establish());
    EXPECT_EQ(2u, MsgConnGetState(o.c));
    EXPECT_EQ(std::vector<uint32_t>{0}, g_codes);
}

TEST(MsgConn, NoChannelNoConnection) {
    std::vector<uint8_t> blob = OneKey();
    // A protocol id with no registered channel makes creation fail.
    EXPECT_EQ(nullptr, MsgConnCreate(nullptr, 71, Callback, uint32_t(blob.size()), blob.data(), 0, nullptr));
}

TEST(MsgConn, MessageSplitAnywhereParsesAsWhole) {
    TestAllKinds all;
    std::vector<uint8_t> wire = all.Wire(9);
    std::vector<uint8_t> want = all.Record(9, all.repeats);
    // Split 0 sends an empty first part; split equal to the size sends an empty second part.
    for (size_t split = 0; split <= wire.size(); ++split) {
        SCOPED_TRACE(split);
        // A fresh connection and stream for each split, since both are consumed by the previous
        // run.
        Offline o;
        ASSERT_EQ(1u, o.Establish());
        std::vector<uint8_t> sealed = o.Seal(wire);
        EXPECT_EQ(1u, MsgConnReceive(o.c, sealed.data(), uint32_t(split), nullptr));
        // The message appears only when the first part already holds all of it.
        EXPECT_EQ(split == wire.size() ? 1u : 0u, g_received.Count());
        EXPECT_EQ(1u, MsgConnReceive(o.c, sealed.data() + split, uint32_t(wire.size() - split), nullptr));
        ASSERT_EQ(1u, g_received.Count());
        EXPECT_EQ(want, Prefix(g_received.At(0), want.size()));
    }
}

TEST(MsgConn, LongestStringThatFits) {
    Offline o;
    ASSERT_EQ(1u, o.Establish());
    TestAllKinds all;
    all.text = u"nineteen units long";  // a field of 20 units holds 19 and the terminator
    ASSERT_EQ(19u, all.text.size());
    std::vector<uint8_t> sealed = o.Seal(all.Wire(9));
    EXPECT_EQ(1u, MsgConnReceive(o.c, sealed.data(), uint32_t(sealed.size()), nullptr));
    ASSERT_EQ(1u, g_received.Count());
    std::vector<uint8_t> want = all.Record(9, all.repeats);
    EXPECT_EQ(want, Prefix(g_received.At(0), want.size()));
}

TEST(MsgConn, SeveralMessagesInOneBlockAfterTheSessionKey) {
    Offline o;
    TestAllKinds all;
    all.repeats = 0;  // the group's count 0 ends the message
    TestBytes plain;
    // Message 6 with a 16-bit value, then the all-kinds message without repetitions, then message
    // 10 with a 32-bit value.
    plain.U16(6).U16(0x1234);
    plain.Raw(all.Wire(9).data(), all.Wire(9).size());
    plain.U16(10).U32(0xCAFEF00D);
    // Message 1 and the enciphered messages in one block.
    std::vector<uint8_t> block = {1, 22};
    block.resize(22, 0);
    std::vector<uint8_t> sealed = o.Seal(plain.b);
    block.insert(block.end(), sealed.begin(), sealed.end());
    EXPECT_EQ(1u, MsgConnReceive(o.c, block.data(), uint32_t(block.size()), nullptr));
    ASSERT_EQ(3u, g_received.Count());
    // The 16-bit 0x1234 reaches the record as a 32-bit word.
    EXPECT_EQ(TestBytes().U32(6).U32(0x1234).b, g_received.At(0));
    std::vector<uint8_t> want = all.Record(9, 0);
    EXPECT_EQ(want, Prefix(g_received.At(1), want.size()));
    EXPECT_EQ(TestBytes().U32(10).U32(0xCAFEF00D).b, g_received.At(2));
}

TEST(MsgConn, BlockEndingWithTheSessionKeyParsesNothing) {
    Offline o;
    EXPECT_EQ(1u, o.Establish());
    EXPECT_EQ(0u, g_received.Count());
}

TEST(MsgConn, BadMessagesEndTheStreamSilently) {
    TestAllKinds all;
    std::vector<uint8_t> allKinds = all.Wire(9);
    // Offsets in the all-kinds wire form: count at 33, string length at 41.
    std::vector<uint8_t> overCount = allKinds;
    overCount[33] = 5;  // the count's limit is 4
    std::vector<uint8_t> longString = allKinds;
    longString[41] = 20;  // a 20-unit string in a field of fewer than 20
    std::vector<uint8_t> manyRepeats = all.Wire(9);
    // Offset 41 + 2 + 10 + 20 = 73 becomes 4.
    manyRepeats[41 + 2 + 10 + 20] = 4;  // the group's limit is 3
    static const struct { const char* name; std::vector<uint8_t> plain; } kCases[] = {
        {"unknown id", TestBytes().U16(11).U32(0).b},
        {"id beyond the table", TestBytes().U16(0x7777).b},
        {"count over its limit", overCount},
        {"string too long", longString},
        {"repeats over the limit", manyRepeats},
        {"handler refuses", TestBytes().U16(12).U8(1).b},
    };
    // The sink stays for the whole loop, so a log line from any case changes the count.
    LogAddSink(CountLines);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        Offline o;
        ASSERT_EQ(1u, o.Establish());
        int lines = g_logLines.load();
        std::vector<uint8_t> sealed = o.Seal(c.plain);
        // The bad block returns 0 and no log line is written.
        EXPECT_EQ(0u, MsgConnReceive(o.c, sealed.data(), uint32_t(sealed.size()), nullptr));
        EXPECT_EQ(lines, g_logLines.load());
        // Every later block is refused at once, however good.
        std::vector<uint8_t> good = o.Seal(TestBytes().U16(6).U16(1).b);
        EXPECT_EQ(0u, MsgConnReceive(o.c, good.data(), uint32_t(good.size()), nullptr));
        // Only the refusing handler's case leaves an entry in g_received; the other bad messages
        // leave none.
        EXPECT_EQ(c.name == std::string("handler refuses") ? 1u : 0u, g_received.Count());
    }
    LogRemoveSink(CountLines);
}

TEST(MsgConn, HandshakeReplies) {
    static const struct {
        const char* name;
        std::vector<uint8_t> block;
        uint32_t result;
        std::vector<uint32_t> codes;
        uint32_t state;
    } kCases[] = {
        {"session key, length 21", std::vector<uint8_t>{1, 21, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         0, {}, 1},
        {"session key, length 23", std::vector<uint8_t>(23, 0), 0, {}, 1},
        {"refusal 42", {2, 6, 42, 0, 0, 0}, 0, {42}, 1},
        {"refusal with more bytes", {2, 8, 7, 1, 0, 0, 9, 9}, 0, {0x107}, 1},
        {"refusal 0", {2, 6, 0, 0, 0, 0}, 0, {kMsgRefusedWithoutCode}, 1},
        {"refusal of length 5", {2, 5, 42, 0, 0}, 0, {}, 1},
        {"public value from the server", {0, 2}, 0, {}, 1},
        {"type 3", {3, 2}, 0, {}, 1},
        {"length under the header", {2, 1}, 0, {}, 1},
    };
    // Every case returns 0 and leaves the state at 1.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        Offline o;
        std::vector<uint8_t> block = c.block;
        // The 23-byte case is built as zeros, so its header is patched here to type 1, length 23.
        if (block.size() == 23) {
            block[0] = 1;
            block[1] = 23;
        }
        EXPECT_EQ(c.result, MsgConnReceive(o.c, block.data(), uint32_t(block.size()), nullptr));
        EXPECT_EQ(c.codes, g_codes);
        EXPECT_EQ(c.state, MsgConnGetState(o.c));
    }
}

TEST(MsgConn, HandshakeReplySplitAcrossBlocks) {
    // The reply may come in any two parts, even one byte at a time.
    uint8_t message1[22] = {1, 22};
    // Every split from 1 to 21: the first part returns 1 and leaves the state at 1.
    for (uint32_t split = 1; split < 22; ++split) {
        SCOPED_TRACE(split);
        Offline o;
        EXPECT_EQ(1u, MsgConnReceive(o.c, message1, split, nullptr));
        EXPECT_EQ(1u, MsgConnGetState(o.c));
        EXPECT_EQ(1u, MsgConnReceive(o.c, message1 + split, 22 - split, nullptr));
        EXPECT_EQ(2u, MsgConnGetState(o.c));
        EXPECT_EQ(std::vector<uint32_t>{0}, g_codes);
    }
    Offline o;
    for (uint32_t k = 0; k < 22; ++k)
        EXPECT_EQ(1u, MsgConnReceive(o.c, message1 + k, 1, nullptr));
    EXPECT_EQ(2u, MsgConnGetState(o.c));
    uint8_t refusal[6] = {2, 6, 42, 0, 0, 0};
    Offline r;
    // Three bytes of a refusal are only held and return 1; the rest completes it, returns 0 and
    // reports 42.
    EXPECT_EQ(1u, MsgConnReceive(r.c, refusal, 3, nullptr));
    EXPECT_EQ(0u, MsgConnReceive(r.c, refusal + 3, 3, nullptr));
    EXPECT_EQ(std::vector<uint32_t>{42}, g_codes);
}

TEST(MsgConnDeathTest, MalformedSends) {
    // Each lambda builds its own connection inside the child process that EXPECT_EXIT runs; each
    // must exit with code 1 and print the given text.
    auto shortWords = [] {
        Offline o;
        o.Establish();
        const uintptr_t words[] = {10};
        // Message 10 is given without its value word.
        MsgConnSend(o.c, words, 1);
    };
    auto longRecord = [] {
        Offline o;
        o.Establish();
        uint8_t record[12] = {10};
        MsgConnSendPacked(o.c, 12, record);
    };
    auto unknownId = [] {
        Offline o;
        o.Establish();
        const uintptr_t words[] = {6, 1};  // a message the client only receives
        MsgConnSend(o.c, words, 2);
    };
    auto flushEarly = [] {
        Offline o;  // still exchanging keys: there is no stream to seal with
        MsgConnFlushBuffer(o.c);
    };
    auto longString = [] {
        Offline o;
        o.Establish();
        const uintptr_t words[] = {5, 1, reinterpret_cast<uintptr_t>(L"twenty units of text")};
        // Twenty units do not fit a field that holds at most 19 plus the terminator.
        MsgConnSend(o.c, words, 3);  // a field of fewer than 20 units
    };
    auto unterminated = [] {
        Offline o;
        o.Establish();
        TestAllKinds all;
        all.text = u"twenty units of text";
        // The record's 20-unit text fills its field with no room for the terminator.
        MsgConnSendPacked(o.c, kAllKindsRecordSize, all.Record(7, 3).data());
    };
    EXPECT_EXIT(longString(), testing::ExitedWithCode(1), "MsgFormat.cpp");
    EXPECT_EXIT(unterminated(), testing::ExitedWithCode(1), "MsgFormat.cpp");
    EXPECT_EXIT(shortWords(), testing::ExitedWithCode(1), "MsgDefErr: 10");
    EXPECT_EXIT(longRecord(), testing::ExitedWithCode(1), "MsgDefErr: 10");
    EXPECT_EXIT(unknownId(), testing::ExitedWithCode(1), "MsgChannel.cpp");
    EXPECT_EXIT(flushEarly(), testing::ExitedWithCode(1), "MsgConn.cpp");
}

namespace {

// Milliseconds for the clock below; the test moves it forward by hand.
uint32_t s_ms = 5000000;
const ExeTimeSource kClock = {[] { return s_ms; }, OsTimeCounter, OsTimeCounterFrequency, OsTimeGetSystemFileTime};

// The sent-bytes meter's count: what the connection has flushed so far.
uint32_t SentCount() {
    // Adding 0 leaves the meter as it is and returns its count.
    return MsgPerfAdd(kMsgPerfSent, 0);
}

}  // namespace

TEST(MsgFlushGroup, FlushesAtMostOncePerPeriod) {
    ExeTimeSetSource(&kClock);
    {
        Offline o;
        ASSERT_EQ(1u, o.Establish());
        // The 16 here is the period in milliseconds, as the 0.016 s below shows.
        MsgFlushGroup* group = MsgFlushGroupCreate(16);
        MsgConnSetFlushGroup(o.c, group);
        EXPECT_TRUE(std::isinf(MsgFlushGroupTimeLeft(group)));  // nothing waits: never due

        const uintptr_t message[] = {10, 1};
        MsgConnSend(o.c, message, 2);
        EXPECT_LE(MsgFlushGroupTimeLeft(group), 0.0);  // the first message after a quiet spell goes at once
        uint32_t before = SentCount();
        MsgFlushGroupFlush(group);
        // 6 bytes of message plus 52 for the flushed block.
        EXPECT_EQ(before + 6 + 52, SentCount());
        EXPECT_TRUE(std::isinf(MsgFlushGroupTimeLeft(group)));

        MsgConnSend(o.c, message, 2);
        MsgConnSend(o.c, message, 2);
        // 16 ms left; after 10 ms there are 6 left, and after 6 more none.
        EXPECT_DOUBLE_EQ(0.016, MsgFlushGroupTimeLeft(group));  // later ones wait for the period
        s_ms += 10;
        EXPECT_DOUBLE_EQ(0.006, MsgFlushGroupTimeLeft(group));
        s_ms += 6;
        EXPECT_DOUBLE_EQ(0.0, MsgFlushGroupTimeLeft(group));
        before = SentCount();
        MsgFlushGroupFlush(group);
        // 12 + 52: two 6-byte messages share one block's 52 bytes.
        EXPECT_EQ(before + 12 + 52, SentCount());  // both in one block

        MsgFlushGroupSetPeriod(group, 40);
        MsgConnSend(o.c, message, 2);
        EXPECT_DOUBLE_EQ(0.040, MsgFlushGroupTimeLeft(group));
        before = SentCount();
        MsgFlushGroupDestroy(group);  // unlinks without sending
        EXPECT_EQ(before, SentCount());
        // Unlinked from the connection after the group is destroyed.
        MsgConnSetFlushGroup(o.c, nullptr);
    }
    // Puts back the default clock source for later tests.
    ExeTimeSetSource(nullptr);
}
