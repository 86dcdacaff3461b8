/*
 * Exercises the IPv4 address helpers: parsing text with an optional port into a socket address,
 * formatting it back, reading and setting the port, comparing, and asynchronous name lookups whose
 * callbacks run on a named lookup thread. Parse results are checked byte for byte, so a failed
 * parse must also leave the whole address zeroed. The lookup tests share one result record filled
 * by OnLookup and poll it with TestWaitUntil, because completion happens on another thread. The
 * ExeIoCounters values confirm that each lookup was started and has finished.
 */
#include "ExeAddr.h"
#include "ExeIoCounters.h"
#include "ExeThread.h"
#include "Str.h"
#include "TestWait.h"
#include "ThreadName.h"
#include <gtest/gtest.h>
#include <atomic>
#include <cstring>
#include <string>

namespace {

// The address as the system's socket address lays it out: family 2
// little-endian, the port and the address big-endian, zeros.
std::string Bytes(const ExeNetAddr& a) {
    // n advances by what StrPrintfA returns, so each hex pair lands right after the previous one
    // within the 80 characters.
    char text[80];
    const auto* b = reinterpret_cast<const uint8_t*>(&a);
    uint32_t n = 0;
    for (uint32_t i = 0; i < 8; ++i)
        n += StrPrintfA(text + n, sizeof(text) - n, "%02x", b[i]);
    // Bytes 8 to 23 must be zero. Any leftover of the caller's 0xEE fill yields a distinct string,
    // so the mismatch is plain in the failure output.
    for (uint32_t i = 8; i < 24; ++i) {
        if (b[i])
            return "nonzero tail";
    }
    return text;
}

}  // namespace

TEST(ExeAddr, Parse) {
    static const struct { const wchar_t* text; uint32_t ok; const char* bytes; } kCases[] = {
        {L"192.168.0.1:6112", 1, "020017e0c0a80001"},
        {L"192.168.0.1", 1, "02001f90c0a80001"},   // the default port, 8080
        {L" 010.1.2.3", 1, "02001f9008010203"},    // octal 010 is 8
        {L"1.2", 1, "02001f9001020000"},
        {L"10.1:0x50", 1, "020000500a010000"},
        {L"0.0.0.0", 0, nullptr},
        {L"1.2.3.4:0", 0, nullptr},
        {L"1.2.3.4:70000", 0, nullptr},
        {L"1.2.3.4.5", 0, nullptr},
        {L"256.1.1.1", 0, nullptr},
        {L"1.2.3.x", 0, nullptr},
        {L"host", 0, nullptr},
        {L"", 0, nullptr},
        {L"1.2.3.4:4294967297", 0, nullptr},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.text);
        ExeNetAddr a;
        // The 0xEE fill exposes any byte the parser leaves unwritten. On failure the expected
        // all-zero text shows that every byte was cleared.
        memset(&a, 0xEE, sizeof(a));
        ASSERT_EQ(c.ok, ExeAddrParse(&a, c.text, 8080));
        if (c.ok)
            EXPECT_EQ(c.bytes, Bytes(a));
        else
            EXPECT_EQ("0000000000000000", Bytes(a));
    }
}

TEST(ExeAddr, ParseIpLeavesTheCursorAtTheEnd) {
    const wchar_t* text = L"  10.0.0.1 rest";
    const wchar_t* p = text;
    // The two leading spaces are skipped, and the cursor stops at the space after the address:
    // text + 10 is 2 spaces plus the 8 characters of 10.0.0.1.
    EXPECT_EQ(0x0A000001u, ExeAddrParseIp(&p));
    EXPECT_EQ(text + 10, p);
    p = L"1.2";
    // Missing trailing parts are zero, so 1.2 fills the top two bytes. A fifth part makes the
    // parse return 0.
    EXPECT_EQ(0x01020000u, ExeAddrParseIp(&p));
    p = L"1.2.3.4.5";
    EXPECT_EQ(0u, ExeAddrParseIp(&p));
}

TEST(ExeAddr, TextPortAndOrder) {
    ExeNetAddr a, b;
    ASSERT_EQ(1u, ExeAddrParse(&a, L"10.0.0.1:80", 1));
    wchar_t text[32];
    EXPECT_EQ(11u, ExeAddrToString(&a, text, 32, 1));
    EXPECT_STREQ(L"10.0.0.1:80", text);
    EXPECT_EQ(8u, ExeAddrToString(&a, text, 32, 0));
    EXPECT_STREQ(L"10.0.0.1", text);
    EXPECT_EQ(80u, ExeAddrGetPort(&a));
    ExeAddrSetPort(6112, &a);
    EXPECT_EQ(6112u, ExeAddrGetPort(&a));

    ASSERT_EQ(1u, ExeAddrParse(&b, L"10.0.0.2:6112", 1));
    // Both ports are 6112 after SetPort, so only the address decides the order. With the same
    // address and port, Compare gives 0 and EqualIp gives 1.
    EXPECT_EQ(-1, ExeAddrCompare(&a, &b));
    EXPECT_EQ(1, ExeAddrCompare(&b, &a));
    EXPECT_EQ(0u, ExeAddrEqualIp(&a, &b));
    ASSERT_EQ(1u, ExeAddrParse(&b, L"10.0.0.1:6112", 1));
    EXPECT_EQ(0, ExeAddrCompare(&a, &b));
    EXPECT_EQ(1u, ExeAddrEqualIp(&a, &b));
}

TEST(ExeAddrDeathTest, FormAboveOne) {
    ExeNetAddr a = {};
    wchar_t text[32];
    // Only forms 0 and 1 exist. Form 2 ends the process with code 1, and its message must name
    // ExeAddr.cpp.
    EXPECT_EXIT(ExeAddrToString(&a, text, 32, 2), testing::ExitedWithCode(1), "ExeAddr.cpp");
}

namespace {

// calls is atomic because the callback runs on the lookup thread while the test polls it. Every
// other field is written before calls is bumped, so they can be read once calls reaches 1.
struct LookupResult {
    std::atomic<int> calls{0};
    std::wstring name;
    uint32_t count = 0;
    ExeNetAddr first = {};
    std::wstring thread;
    HANDLE hold = nullptr;  // the callback waits for it when set
};

void OnLookup(void* user, const wchar_t* name, uint32_t count, const ExeNetAddr* addresses) {
    auto* r = static_cast<LookupResult*>(user);
    r->name = name;
    r->count = count;
    if (count)
        r->first = addresses[0];
    r->thread = CurrentThreadName();
    // A set hold pins the lookup thread inside this callback, so later lookups queue behind it
    // until the event is signalled.
    if (r->hold)
        WaitForSingleObject(r->hold, 20000);
    r->calls.fetch_add(1);
}

}  // namespace

TEST(ExeAddr, LookupCompletesOnTheLookupThreadWithThePortOfTheName) {
    uint32_t started = ExeIoGetCounter(kExeCounterLookupsStarted);
    LookupResult r;
    uint32_t id = 0;
    ExeAddrLookup(&id, OnLookup, L"127.0.0.1:6113", 6112, &r);
    // Lookup ids are odd, and the next lookup below gets an id exactly 2 higher.
    EXPECT_EQ(1u, id & 1);
    ASSERT_TRUE(TestWaitUntil([&] { return r.calls.load() == 1; }));
    // The port in the name (6113) wins over the default 6112 passed in. The second lookup, with no
    // port in its name, gets 6112.
    EXPECT_EQ(L"127.0.0.1:6113", r.name);
    ASSERT_EQ(1u, r.count);
    ExeNetAddr want;
    ASSERT_EQ(1u, ExeAddrParse(&want, L"127.0.0.1:6113", 1));
    EXPECT_EQ(0, memcmp(&want, &r.first, sizeof(want)));
    EXPECT_EQ(L"ExeLookup", r.thread);
    EXPECT_EQ(started + 1, ExeIoGetCounter(kExeCounterLookupsStarted));
    EXPECT_TRUE(TestWaitUntil([] { return ExeIoGetCounter(kExeCounterLookupsRunning) == 0; }));

    LookupResult d;
    uint32_t second = 0;
    ExeAddrLookup(&second, OnLookup, L"127.0.0.1", 6112, &d);
    EXPECT_EQ(id + 2, second);
    ASSERT_TRUE(TestWaitUntil([&] { return d.calls.load() == 1; }));
    EXPECT_EQ(6112u, ExeAddrGetPort(&d.first));
}

TEST(ExeAddr, CancelledLookupsCompleteWithNoAddresses) {
    // The first callback holds the lookup thread, so the second lookup's
    // answer cannot be handled before the cancel.
    LookupResult first, second, third;
    first.hold = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    uint32_t id1 = 0, id2 = 0, id3 = 0;
    ExeAddrLookup(&id1, OnLookup, L"127.0.0.1", 1, &first);
    // thread is set before the callback blocks on hold, so a non-empty value means the lookup
    // thread is now held.
    ASSERT_TRUE(TestWaitUntil([&] { return !first.thread.empty(); }));
    ExeAddrLookup(&id2, OnLookup, L"127.0.0.2", 1, &second);
    ExeAddrLookup(&id3, OnLookup, L"127.0.0.3", 1, &third);
    // While the thread is held, this cancel makes the queued second and third lookups complete
    // with a count of 0. The first, already answered, keeps its one address.
    ExeAddrCancelLookup(OnLookup, 0);
    SetEvent(first.hold);
    ASSERT_TRUE(TestWaitUntil([&] { return second.calls.load() == 1 && third.calls.load() == 1; }));
    EXPECT_EQ(1u, first.count);
    EXPECT_EQ(0u, second.count);
    EXPECT_EQ(0u, third.count);
    EXPECT_EQ(L"127.0.0.2", second.name);
    CloseHandle(first.hold);
    EXPECT_TRUE(TestWaitUntil([] { return ExeIoGetCounter(kExeCounterLookupsRunning) == 0; }));
    EXPECT_EQ(1, second.calls.load());  // once only, though the resolver may answer too
}
