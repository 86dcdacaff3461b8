#pragma once
#include "ExeTime.h"
#include "ExeTimer.h"
#include "FcSrvLocal.h"
#include "FileServerDouble.h"
#include "TestWait.h"
#include <gtest/gtest.h>
#include <atomic>
#include <memory>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// What the file-server pool's tests share: a fake millisecond clock (the
// pool's 300 ms tick and every time rule run on it, so no test waits for
// real seconds), a resolver that sends slot names to loopback doubles, and
// a record of the pool's hooks.
//
// Host names reach the doubles through the pool's resolver seam: the test
// domain is "fc.test", and "File<n>.fc.test" resolves to 127.0.<range>.<k> for
// the slots given a double, while every other name fails; both answers come
// at once, inside the lookup call. No name server is ever asked.

namespace FcTest {

inline std::atomic<uint32_t> s_fakeMs{0x10000};
inline uint32_t FakeMs() {
    return s_fakeMs;
}
inline uint64_t FakeCounter() {
    return uint64_t(s_fakeMs) * 1000;
}
inline uint64_t FakeFrequency() {
    return 1000000;
}
inline uint64_t FakeFileTime() {
    return uint64_t(s_fakeMs) * 10000;
}
inline const ExeTimeSource kFakeClock = {FakeMs, FakeCounter, FakeFrequency, FakeFileTime};

inline std::atomic<int> s_sentinels{0};
inline int32_t Sentinel(uintptr_t user) {
    ++s_sentinels;
    auto* timer = reinterpret_cast<HExeTimer*>(user);
    ExeTimerDestroy(*timer, 0);
    delete timer;
    return kExeTimerUnscheduled;
}
inline int32_t Kick(uintptr_t user) {
    auto* timer = reinterpret_cast<HExeTimer*>(user);
    ExeTimerDestroy(*timer, 0);
    delete timer;
    return kExeTimerUnscheduled;
}

// Every timer due by the fake clock's present has run when this returns.
inline bool SyncTimers() {
    int before = s_sentinels;
    auto* sentinel = new HExeTimer;
    ExeTimerCreate(sentinel, Sentinel, 0, uintptr_t(sentinel), nullptr);
    auto* kick = new HExeTimer;
    ExeTimerCreate(kick, Kick, -0x40000000, uintptr_t(kick), nullptr);
    return TestWaitUntil([&] { return s_sentinels > before; });
}

inline void Advance(uint32_t ms) {
    s_fakeMs += ms;
    SyncTimers();
}

// Tests name loopback addresses by their last byte (2 to 41). The doubles
// listen on the fixed ports 6112 and 80 and test processes run side by side
// (shards, and other checkouts under Wine prefixes of their own), so each
// process claims a range of its own for as long as it runs: byte b is
// 127.0.<range>.b, and Host gives it as the address less 127.0.0.0.
inline uint32_t Host(uint32_t byte) {
    return FileServerDouble::LoopbackRange() << 8 | byte;
}
inline std::wstring HostText(uint32_t byte) {
    wchar_t text[32];
    swprintf(text, 32, L"127.0.%u.%u", FileServerDouble::LoopbackRange(), byte);
    return text;
}
// An address as Host gives it (the address is in network order).
inline uint32_t HostOf(const ExeNetAddr& a) {
    return ((a.address >> 16) & 0xFF) << 8 | ((a.address >> 24) & 0xFF);
}

// Slot number (1-12) -> last byte of the loopback address, before the offset.
inline std::mutex s_resolveLock;
inline std::map<uint32_t, uint8_t> s_slots;
inline std::atomic<uint32_t> s_lookups{0};

inline void Lookup(uint32_t* id, ExeLookupCallback callback, const wchar_t* name, uint32_t port, void* user) {
    ++s_lookups;
    uint32_t slot = 0;
    wchar_t domain[64] = {};
    int matched = swscanf(name, L"File%u.%63ls", &slot, domain);
    uint8_t byte = 0;
    {
        std::lock_guard<std::mutex> hold(s_resolveLock);
        auto it = s_slots.find(slot);
        if (matched == 2 && std::wstring(domain) == L"fc.test" && it != s_slots.end())
            byte = it->second;
    }
    *id = 1;
    if (!byte) {
        callback(user, name, 0, nullptr);
        return;
    }
    // Answered at once, as the system's resolver would answer a hosts-file
    // name: going through it for 127.0.x.y would ask a name server.
    ExeNetAddr address = {};
    ExeAddrParse(&address, HostText(byte).c_str(), port);
    callback(user, name, 1, &address);
}

inline void CancelLookup(ExeLookupCallback, uint32_t) {}  // every lookup completes at once

inline const FcSrvResolver kResolver = {Lookup, CancelLookup};

// The kept client port.
inline std::atomic<uint32_t> s_keptPort{0};
inline std::atomic<uint32_t> s_portWrites{0};
inline uint32_t ReadPort() {
    return s_keptPort;
}
inline void WritePort(uint32_t port) {
    s_keptPort = port;
    ++s_portWrites;
}
inline const FcSrvPortStore kPortStore = {ReadPort, WritePort};

struct Arrival {
    uint32_t fileId, checksum, size, storedSize;
    std::string data;
};

// The hooks' record.
struct Events {
    std::mutex lock;
    std::vector<std::vector<uint32_t>> changes;  // {exe, list, third}, {0,0,0} for lost
    std::vector<Arrival> arrivals;
    std::vector<uint32_t> requeues;
    uint32_t refuseFile = 0;

    size_t Changes() {
        std::lock_guard<std::mutex> hold(lock);
        return changes.size();
    }
    std::vector<uint32_t> LastChange() {
        std::lock_guard<std::mutex> hold(lock);
        return changes.empty() ? std::vector<uint32_t>{} : changes.back();
    }
    size_t Arrivals() {
        std::lock_guard<std::mutex> hold(lock);
        return arrivals.size();
    }
};
inline Events* s_events;

inline void OnChanged(uint32_t exe, uint32_t list, uint32_t third) {
    std::lock_guard<std::mutex> hold(s_events->lock);
    s_events->changes.push_back({exe, list, third});
}
uint32_t OnArrived(uint32_t fileId, uint32_t checksum, uint32_t size, uint32_t storedSize, uint8_t* data);
inline void OnRequeue(uint32_t fileId) {
    std::lock_guard<std::mutex> hold(s_events->lock);
    s_events->requeues.push_back(fileId);
}
inline const FcSrvHooks kHooks = {OnChanged, OnArrived, OnRequeue};

inline void SetSlots(const std::map<uint32_t, uint8_t>& slots) {
    std::lock_guard<std::mutex> hold(s_resolveLock);
    s_slots = slots;
}

// The preamble and hello, byte for byte.
inline const std::string kHelloBytes("\x01\x00\x00\x00\x00\xF1\x00\x10\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00",
                              21);

inline std::string Words(const std::vector<uint32_t>& words) {
    std::string out;
    for (uint32_t w : words)
        out.append(reinterpret_cast<const char*>(&w), 4);
    return out;
}

// A server message: sequence, type, size, body.
inline std::string Message(uint8_t seq, uint8_t type, const std::string& body, int32_t sizeOverride = -1) {
    uint32_t size = sizeOverride >= 0 ? uint32_t(sizeOverride) : uint32_t(body.size() + 4);
    std::string m;
    m.push_back(char(seq));
    m.push_back(char(type));
    m.push_back(char(size & 0xFF));
    m.push_back(char(size >> 8));
    return m + body;
}

// The server at 127.0.<range>.<byte> has answered its hello.
inline bool Measured(uint8_t byte) {
    OsLockEnter(&FcSrv::Pool().lock);
    bool measured = false;
    for (auto* s = ListFirstAs<FcSrv::FcServer>(&FcSrv::Pool().all); s; s = ListNextAs(&FcSrv::Pool().all, s)) {
        if (HostOf(s->address) == Host(byte))
            measured = (s->flags & FcSrv::kServerMeasured) != 0;
    }
    OsLockLeave(&FcSrv::Pool().lock);
    return measured;
}

// Connecting or connected servers of a group, as the pool counts them.
inline uint32_t GroupOpen(uint32_t group) {
    OsLockEnter(&FcSrv::Pool().lock);
    uint32_t open = FcSrv::Pool().groupOpen[group];
    OsLockLeave(&FcSrv::Pool().lock);
    return open;
}

class FcSrvTest : public testing::Test {
protected:
    void SetUp() override {
        s_fakeMs = 0x10000;
        ExeTimeSetSource(&kFakeClock);
        s_events = &m_events;
        s_keptPort = 0;
        s_portWrites = 0;
        s_lookups = 0;
        FcSrvSetServerDomain(L"fc.test");
        FcSrvSetResolver(&kResolver);
        FcSrvSetPortStore(&kPortStore);
    }
    void TearDown() override {
        FcSrvStop();
        m_doubles.clear();
        FcSrvSetResolver(nullptr);
        FcSrvSetPortStore(nullptr);
        ExeTimeSetSource(nullptr);
        s_events = nullptr;
    }
    FileServerDouble* AddDouble(uint8_t byte, const FileServerScript& script = {}) {
        m_doubles.push_back(std::make_unique<FileServerDouble>(Host(byte), script));
        return m_doubles.back().get();
    }
    void Start(const std::map<uint32_t, uint8_t>& slots) {
        SetSlots(slots);
        FcSrvStart(&kHooks, 0, nullptr);
    }
    bool WaitActive() {
        return TestWaitUntil([] { return FcSrvGetState() == kFcStateConnected; });
    }
    static uint32_t ActiveByte() {
        ExeNetAddr a = {};
        if (!FcSrvGetActive(&a, nullptr, nullptr))
            return 0;
        return HostOf(a) - Host(0);
    }
    Events m_events;
    std::vector<std::unique_ptr<FileServerDouble>> m_doubles;
};

}  // namespace FcTest
