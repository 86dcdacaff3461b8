#include "Cmp.h"
#include "FcTestPool.h"
#include <gtest/gtest.h>
#include <random>

using namespace FcTest;

namespace {

std::string RandomBytes(size_t n, uint32_t seed) {
    std::mt19937 random(seed);
    std::string s(n, '\0');
    for (char& c : s)
        c = char(random());
    return s;
}

std::string Text(size_t n) {
    std::string s;
    while (s.size() < n)
        s += "the file servers send this line again and again; ";
    s.resize(n);
    return s;
}

// A header for a file of the given sizes, then its data.
std::string FileMessages(uint8_t seq, uint32_t fileId, const std::string& stored, uint32_t size, uint32_t checksum) {
    return Message(seq, 5, Words({fileId, size, uint32_t(stored.size()), checksum})) + Message(seq, 6, stored);
}

class FcProtoTest : public FcSrvTest {
protected:
    FileServerDouble* StartOne(const FileServerScript& script = {}, bool waitActive = true) {
        FileServerDouble* d = AddDouble(2, script);
        Start({{1, 2}});
        if (waitActive) {
            EXPECT_TRUE(WaitActive());
        }
        return d;
    }
    void Request(const std::vector<FcRequestEntry>& entries) {
        FcSrvSendRequest(entries.data(), uint32_t(entries.size()));
    }
    bool WaitArrivals(size_t n) {
        return TestWaitUntil([&] { return m_events.Arrivals() >= n; });
    }
    bool Lost() {
        std::lock_guard<std::mutex> hold(m_events.lock);
        return !m_events.changes.empty() && m_events.changes.back() == std::vector<uint32_t>{0, 0, 0};
    }
};

}  // namespace

// Every message that breaks the protocol ends that server's turn; the ones
// the client only ignores leave the stream in step, which the file behind
// them shows.
TEST_F(FcProtoTest, MessagesRefusedAndAccepted) {
    const uint8_t q = 0xF1;
    const std::string file = FileMessages(q, 0x500, "abc", 3, 0x1111);
    static const uint32_t kHuge = 0x3F00001;
    const struct {
        const char* name;
        std::string raw;
        bool refused;
    } kCases[] = {
        {"type 0", Message(q, 0, ""), true},
        {"type 3", Message(q, 3, Words({1, 0})), true},
        {"type 4", Message(q, 4, Words({0, 0})), true},
        {"type 7", Message(q, 7, Words({0})), true},
        {"type 16", Message(q, 16, Words({4, 512})), true},
        {"type 255", Message(q, 255, Words({0})), true},
        {"size under 4", Message(q, 1, "", 3), true},
        {"size over 32772", Message(q, 1, "", 32773), true},
        {"type 1 short", Message(q, 1, "abc"), true},
        {"type 2 short", Message(q, 2, std::string(27, '\0')), true},
        {"type 15 short", Message(q, 15, ""), true},
        {"file of size 0", Message(q, 5, Words({0x500, 0, 3, 0})), true},
        {"file over 66060288", Message(q, 5, Words({0x500, kHuge, 3, 0})), true},
        {"stored size 0", Message(q, 5, Words({0x500, 3, 0, 0})), true},
        {"stored size over 66060288", Message(q, 5, Words({0x500, 3, kHuge, 0})), true},
        {"file header short", Message(q, 5, Words({0x500, 3, 3})), true},
        {"data without a file", Message(q, 6, "abc"), true},
        {"data without a body", Message(q, 5, Words({0x500, 3, 3, 0})) + Message(q, 6, ""), true},
        {"data past the stored size", Message(q, 5, Words({0x500, 3, 3, 0})) + Message(q, 6, "abcd"), true},
        {"header during a file", Message(q, 5, Words({0x500, 3, 3, 0})) + Message(q, 5, Words({0x501, 3, 3, 0})),
         true},
        {"sequence byte skipped", Message(q + 2, 1, Words({0})), true},
        {"sequence byte behind", Message(q - 1, 1, Words({0})), true},
        {"type 1", Message(q, 1, Words({7})) + file, false},
        {"type 9", Message(q, 9, "") + file, false},
        {"type 1 over 1460 bytes", Message(q, 1, RandomBytes(2000, 1)) + file, false},
        {"type 1 of 32772 bytes", Message(q, 1, RandomBytes(32768, 2)) + file, false},
        {"a second hello reply", Message(q, 2, std::string(28, '\0')) + file, false},
        {"file in two data messages", Message(q, 5, Words({0x500, 3, 3, 0x1111})) + Message(q, 6, "a") +
                                          Message(q, 6, "bc"), false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        FileServerScript script;
        script.rawAfterHello = c.raw;
        FileServerDouble* d = StartOne(script, !c.refused);
        if (c.refused) {
            // Selected by its hello reply first, then dropped.
            EXPECT_TRUE(TestWaitUntil([&] { return Lost(); }));
            EXPECT_EQ((std::vector<uint32_t>{0x70001, 0x70002, 0x1234}), m_events.changes.at(0));
            EXPECT_TRUE(d->WaitUntil([&] { return !d->Connected(); }));
            EXPECT_EQ(0u, m_events.Arrivals());
        } else {
            ASSERT_TRUE(WaitArrivals(1));
            EXPECT_FALSE(Lost());
            std::lock_guard<std::mutex> hold(m_events.lock);
            EXPECT_EQ(0x500u, m_events.arrivals[0].fileId);
            EXPECT_EQ("abc", m_events.arrivals[0].data);
            EXPECT_EQ(0x1111u, m_events.arrivals[0].checksum);
            EXPECT_EQ(3u, m_events.arrivals[0].size);
        }
        FcSrvStop();
        m_doubles.clear();
        m_events.arrivals.clear();
        m_events.changes.clear();
    }
}

// Files whose messages are far over 1460 bytes arrive whole: stored as
// they are, and compressed; the checksum is the one the server announced.
TEST_F(FcProtoTest, LargeFilesArriveWhole) {
    FileServerDouble* d = StartOne();
    const std::string noise = RandomBytes(100000, 3), text = Text(250000);
    d->SetFile(0x600, {noise});
    d->SetFile(0x601, {text});
    Request({{0x600, 0}, {0x601, 0}});
    ASSERT_TRUE(WaitArrivals(2));
    std::lock_guard<std::mutex> hold(m_events.lock);
    for (size_t k = 0; k < 2; ++k) {
        const Arrival& a = m_events.arrivals[k];
        const std::string& content = k ? text : noise;
        SCOPED_TRACE(a.fileId);
        EXPECT_EQ(0x600u + k, a.fileId);
        EXPECT_EQ(content.size(), a.size);
        EXPECT_EQ(a.storedSize, a.data.size());
        EXPECT_EQ(FileServerDouble::Checksum(a.fileId, content), a.checksum);
        std::string plain(a.size, '\0');
        ASSERT_TRUE(CmpDecompress(plain.data(), a.size, a.data.data(), a.storedSize, nullptr, 0));
        EXPECT_TRUE(plain == content);
    }
    EXPECT_LT(m_events.arrivals[1].storedSize, text.size());  // it did go compressed
}

// n entries of (file id, have id) after a 4-byte header; the first request
// starts a round-trip probe, so it carries the raised sequence byte.
TEST_F(FcProtoTest, RequestMessages) {
    FileServerDouble* d = StartOne();
    size_t seen = 0;
    for (uint32_t n : {1u, 7u, 16u}) {
        SCOPED_TRACE(n);
        std::vector<FcRequestEntry> entries;
        std::string body;
        for (uint32_t k = 0; k < n; ++k) {
            entries.push_back({0x900 + k, k ? 0x800 + k : 0});
            body += Words({0x900 + k, k ? 0x800 + k : 0});
        }
        Request(entries);
        ASSERT_TRUE(d->WaitUntil([&] { return d->Messages().size() > seen; }));
        std::string m = d->Messages().back();
        seen = d->Messages().size();
        ASSERT_EQ(4 + 8 * n, m.size());
        EXPECT_EQ(std::string("\xF2\x03", 2), m.substr(0, 2));
        EXPECT_EQ(uint8_t(4 + 8 * n), uint8_t(m[2]));
        EXPECT_EQ(0, m[3]);
        EXPECT_EQ(body, m.substr(4));
    }
}

// Idle, the last file is acknowledged at once; while requests are in
// flight only once a window's worth arrived, and then the acknowledgement
// goes with a probe, and pending bytes go ahead of the next request.
TEST_F(FcProtoTest, Acknowledgements) {
    FileServerDouble* d = StartOne();
    d->SetFile(0x700, {RandomBytes(1000, 4)});
    d->SetFile(0x701, {RandomBytes(20000, 5)});
    d->SetFile(0x702, {RandomBytes(3000, 6)});
    Request({{0x700, 0}});
    ASSERT_TRUE(WaitArrivals(1));
    EXPECT_TRUE(d->WaitUntil([&] { return d->Acknowledged() == 1000; }));
    const std::string ack = d->Messages().back();
    EXPECT_EQ(Words({0x000807F2, 1000}), ack);  // sequence 0xF2, type 7, size 8

    FcSrvSetBusy(true);
    Request({{0x702, 0}});
    ASSERT_TRUE(WaitArrivals(2));
    Request({{0x701, 0}});
    ASSERT_TRUE(WaitArrivals(3));
    // 3,000 bytes stayed unacknowledged until the request, which carried
    // them ahead of itself; 20,000 then passed the 16,384-byte window.
    EXPECT_TRUE(d->WaitUntil([&] { return d->Acknowledged() == 24000; }));
    auto messages = d->Messages();
    bool found = false;
    for (size_t k = 0; k + 1 < messages.size(); ++k) {
        if (messages[k].size() == 8 && messages[k][1] == 7 && messages[k].substr(4) == Words({3000})) {
            EXPECT_EQ(3, messages[k + 1][1]);
            EXPECT_EQ(Words({0x701, 0}), messages[k + 1].substr(4));
            found = true;
        }
    }
    EXPECT_TRUE(found);
}

// Round trips measured on the fake clock: four fast ones in a row double
// the window, four slow ones halve it; in mode 1 fast is up to 500 ms and
// slow from 1,000 ms, and 600 to 999 ms changes nothing.
TEST_F(FcProtoTest, WindowAdapts) {
    FileServerScript script;
    script.holdFiles = true;
    FileServerDouble* d = StartOne(script);
    d->SetFile(0x800, {"x"});
    size_t done = 0;
    auto probe = [&](uint32_t roundTrip) {
        Request({{0x800, 0}});
        ASSERT_TRUE(d->WaitUntil([&] { return d->Requests().size() == done + 1; }));
        Advance(roundTrip);
        script.holdFiles = false;
        d->SetScript(script);
        ASSERT_TRUE(WaitArrivals(done + 1));
        script.holdFiles = true;
        d->SetScript(script);
        ++done;
    };
    uint32_t window = 0;
    for (int k = 0; k < 3; ++k)
        probe(10000);
    FcSrvGetActive(nullptr, nullptr, &window);
    EXPECT_EQ(16384u, window);
    probe(15000);  // between fast and slow: the count starts again
    for (int k = 0; k < 4; ++k)
        probe(k % 2 ? 0 : 10000);
    FcSrvGetActive(nullptr, nullptr, &window);
    EXPECT_EQ(32768u, window);
    for (int k = 0; k < 4; ++k)
        probe(5);  // at most 32768
    FcSrvSetWindowMode(1);
    for (int k = 0; k < 4; ++k)
        probe(500);
    FcSrvGetActive(nullptr, nullptr, &window);
    EXPECT_EQ(1024u, window);
    for (int k = 0; k < 8; ++k)
        probe(600 + k * 57);
    FcSrvGetActive(nullptr, nullptr, &window);
    EXPECT_EQ(1024u, window);
    for (int k = 0; k < 3; ++k)
        probe(1000);
    probe(999);  // breaks the run
    for (int k = 0; k < 4; ++k)
        probe(1000 + k * 1000);
    FcSrvGetActive(nullptr, nullptr, &window);
    EXPECT_EQ(512u, window);
    FcSrvSetWindowMode(0);
    for (int k = 0; k < 4; ++k)
        probe(20000);
    FcSrvGetActive(nullptr, nullptr, &window);
    EXPECT_EQ(16384u, window);
    EXPECT_TRUE(d->WaitUntil([&] { return d->Windows().size() == 6; }));
    EXPECT_EQ((std::vector<uint32_t>{32768, 512, 1024, 512, 32768, 16384}), d->Windows());
}

// The client's cancel; the server names the file after which it dropped
// the rest, and the file client hears of it.
TEST_F(FcProtoTest, CancelAndRequeue) {
    FileServerDouble* d = StartOne();
    d->SetFile(0x900, {"abc"});
    Request({{0x900, 0}});
    ASSERT_TRUE(WaitArrivals(1));
    FcSrvSendCancel();
    EXPECT_TRUE(d->WaitUntil([&] { return d->Cancels() == 1; }));
    ASSERT_TRUE(TestWaitUntil([&] {
        std::lock_guard<std::mutex> hold(m_events.lock);
        return m_events.requeues.size() == 1;
    }));
    EXPECT_EQ(0x900u, m_events.requeues[0]);
    EXPECT_EQ(4u, d->Messages().back().size());
    EXPECT_EQ(15, d->Messages().back()[1]);
}

// Faults of the double's own: each drops the server.
TEST_F(FcProtoTest, ServerFaultsDropTheServer) {
    static const struct {
        const char* name;
        uint32_t badSequenceAfter;
        bool shortData;
    } kCases[] = {{"bad sequence", 1, false}, {"short data message", 0, true}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        FileServerScript script;
        script.badSequenceAfter = c.badSequenceAfter;
        script.shortFileData = c.shortData;
        FileServerDouble* d = StartOne(script);
        d->SetFile(0xA00, {"abc"});
        Request({{0xA00, 0}});
        EXPECT_TRUE(TestWaitUntil([&] { return Lost(); }));
        EXPECT_EQ(0u, m_events.Arrivals());
        FcSrvStop();
        m_doubles.clear();
        m_events.changes.clear();
    }
}

// A file the file client refuses (one it did not ask for) drops the server.
TEST_F(FcProtoTest, RefusedArrivalDropsTheServer) {
    FileServerScript script;
    script.unexpectedFile = 0xB00;
    m_events.refuseFile = 0xB00;
    FileServerDouble* d = AddDouble(2, script);
    d->SetFile(0xB00, {"zzz"});
    Start({{1, 2}});
    EXPECT_TRUE(TestWaitUntil([&] { return Lost(); }));
    EXPECT_TRUE(d->WaitUntil([&] { return !d->Connected(); }));
}

// With a have id the double names, the file comes as a delta: it restores
// only with that earlier version as preset data; without one it comes whole.
TEST_F(FcProtoTest, DeltaAgainstAnEarlierVersion) {
    FileServerDouble* d = StartOne();
    std::string previous = RandomBytes(60000, 8);
    std::string content = previous;
    content.replace(30000, 5, "CHANG");
    d->SetFile(0xC02, {content, previous, 0xC01});
    Request({{0xC02, 0xC01}, {0xC02, 0}});
    ASSERT_TRUE(WaitArrivals(2));
    std::lock_guard<std::mutex> hold(m_events.lock);
    const Arrival& delta = m_events.arrivals[0];
    const Arrival& whole = m_events.arrivals[1];
    EXPECT_LT(delta.storedSize, whole.storedSize);
    std::string plain(content.size(), '\0');
    ASSERT_TRUE(CmpDecompress(plain.data(), uint32_t(plain.size()), delta.data.data(), delta.storedSize,
                              previous.data(), uint32_t(previous.size())));
    EXPECT_TRUE(plain == content);
    ASSERT_TRUE(CmpDecompress(plain.data(), uint32_t(plain.size()), whole.data.data(), whole.storedSize, nullptr, 0));
    EXPECT_TRUE(plain == content);
    EXPECT_EQ(FileServerDouble::Checksum(0xC02, content), delta.checksum);
}
