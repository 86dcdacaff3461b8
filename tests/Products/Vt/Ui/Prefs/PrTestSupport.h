#pragma once
#include "../../../../Base/exe/EvtTestSupport.h"
#include "ExeTime.h"
#include "FrBroadcast.h"
#include "GrBackEndDouble.h"
#include "GrDevice.h"
#include "Log.h"
#include "Param.h"
#include "PrApi.h"
#include "PrLocal.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <cstring>
#include <string>
#include <vector>

// The store on a bare main context: one clock for TimeGetMs and the
// context's timers, doubles for the two blob senders, the territory and the
// graphics queries, a receiver of the change broadcasts, and the local
// profile in a disk file of its own.
namespace PrTest {

using Bytes = std::vector<uint8_t>;

struct Broadcast {
    uint32_t code;
    uint32_t index;
    uintptr_t value;
};

inline uint32_t s_nowMs;
inline std::vector<Bytes> s_accountBlobs;
inline std::vector<Bytes> s_characterBlobs;
inline std::vector<Broadcast> s_broadcasts;
inline uint32_t s_keyMapChanges;
inline int32_t s_territory;
inline uint32_t s_adapterFlags, s_adapterMemory;

inline uint32_t ClockMs() { return s_nowMs; }
inline uint64_t ClockCounter() { return uint64_t(s_nowMs) * 1000; }
inline uint64_t ClockFrequency() { return 1000000; }
inline uint64_t ClockFileTime() { return 0x01D0000000000000ull + uint64_t(s_nowMs) * 10000; }
inline const ExeTimeSource kClock = {ClockMs, ClockCounter, ClockFrequency, ClockFileTime};

inline uint32_t SendAccount(uint32_t size, const void* data) {
    auto* b = static_cast<const uint8_t*>(data);
    s_accountBlobs.emplace_back(b, b + size);
    return 1;
}
inline void SendCharacter(uint32_t size, const void* data) {
    auto* b = static_cast<const uint8_t*>(data);
    s_characterBlobs.emplace_back(b, b + size);
}
inline int32_t Territory() { return s_territory; }
inline const PrServices kServices = {SendAccount, SendCharacter, Territory};

// The graphics double: answers the adapter query in the null back end's
// place (so the back-end choice takes the null back end), and a null
// device takes the settings when a test makes one.
inline bool AnswerAdapter(uint32_t, const std::vector<GrBackEndDouble::Packet>& packets, uint32_t* result) {
    if (packets.size() != 1 || packets[0].Type() != kGrPacketAdapterQuery)
        return false;
    auto query = packets[0].As<GrPacketAdapterQueryRecord>();
    if (query.capabilityFlags)
        *query.capabilityFlags = s_adapterFlags;
    if (query.videoMemoryBytes)
        *query.videoMemoryBytes = s_adapterMemory;
    *result = kGrResultDone;
    return true;
}

inline void Receive(uint32_t code, uintptr_t wparam, uintptr_t) {
    if (code == kFrCodeKeyMapChanged) {
        ++s_keyMapChanges;
        return;
    }
    if (code == kPrEvtWindowChanged.code) {
        const PrWindowChange* change = FrWParam(kPrEvtWindowChanged, wparam);
        s_broadcasts.push_back({code, change->index, reinterpret_cast<uintptr_t>(change->placement)});
        return;
    }
    // The other three carry a PrChange.
    const PrChange* change = FrWParam(kPrEvtFlagChanged, wparam);
    s_broadcasts.push_back({code, change->index, change->value});
}
inline const uint32_t kCodes[] = {kPrEvtEnumChanged.code, kPrEvtFlagChanged.code, kPrEvtNumberChanged.code, kPrEvtWindowChanged.code,
                                  kFrCodeKeyMapChanged};

// Records of a blob by tag, in order; the version is left out.
struct Record {
    uint8_t tag;
    Bytes payload;
};
inline std::vector<Record> Split(const Bytes& blob) {
    std::vector<Record> records;
    size_t at = 2;
    while (at + 3 <= blob.size()) {
        size_t length = blob[at + 1] | blob[at + 2] << 8;
        if (at + 3 + length > blob.size())
            break;
        records.push_back({blob[at], Bytes(blob.begin() + at + 3, blob.begin() + at + 3 + length)});
        at += 3 + length;
    }
    EXPECT_EQ(blob.size(), at) << "the records fill the blob";
    return records;
}
inline Bytes PayloadOf(const Bytes& blob, uint8_t tag) {
    for (const Record& r : Split(blob))
        if (r.tag == tag)
            return r.payload;
    ADD_FAILURE() << "no record " << char(tag);
    return {};
}

}  // namespace PrTest

struct PrFixture : EvtBareContext {
    std::wstring profilePath;
    LogReader* log = nullptr;
    GrBackEndDouble* graphics = nullptr;

    void SetUp() override {
        using namespace PrTest;
        EvtBareContext::SetUp();
        context->flags = kEvtCtxMain;
        s_nowMs = 100000;
        context->gameTimeMs = s_nowMs;
        ExeTimeSetSource(&kClock);
        s_accountBlobs.clear();
        s_characterBlobs.clear();
        s_broadcasts.clear();
        s_keyMapChanges = 0;
        s_territory = 0;
        s_adapterFlags = s_adapterMemory = 0;
        graphics = new GrBackEndDouble;
        graphics->answer = AnswerAdapter;
        PrResetForTest();
        PrSetServices(&kServices);
        for (uint32_t code : kCodes)
            FrRegisterBroadcast(Receive, code);
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        // A file of each test's own: a save of the test before may still be
        // on its way to the disk when this one starts.
        static uint32_t s_testNumber = 0;
        profilePath = std::wstring(temp) + L"PrTestPrefs" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                      std::to_wstring(++s_testNumber) + L".ini";
        DeleteFileW(profilePath.c_str());
        PrSetLocalPath(profilePath.c_str());
        ParamSetFlag(kParamPrefResetLocal, 0);
        log = LogReaderOpen(0);
    }
    void TearDown() override {
        using namespace PrTest;
        LogReaderClose(log);
        for (uint32_t code : kCodes)
            FrUnregisterBroadcast(Receive, code);
        PrResetForTest();
        PrSetServices(nullptr);
        PrSetLocalPath(nullptr);
        delete graphics;
        DeleteFileW(profilePath.c_str());
        EvtBareContext::TearDown();
        ExeTimeSetSource(nullptr);
    }
    // Both clocks move together; the draw runs the timers that are due.
    void At(uint32_t ms) {
        PrTest::s_nowMs = 100000 + ms;
        context->gameTimeMs = PrTest::s_nowMs;
        uint32_t dt = 0;
        EvtSend(context, kEvtDraw, 4, &dt, false, true);
    }
    bool Logged(const wchar_t* text) {
        int level;
        while (const wchar_t* line = LogReaderNext(log, &level))
            if (wcsstr(line, text))
                return true;
        return false;
    }
};
