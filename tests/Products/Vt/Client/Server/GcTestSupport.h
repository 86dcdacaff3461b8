#pragma once
#include "AuthServerDouble.h"
#include "EvtLocal.h"
#include "ExeThread.h"
#include "ExeTime.h"
#include "File.h"
#include "GcApi.h"
#include "GcConn.h"
#include "GcLocal.h"
#include "Log.h"
#include "MsgConn.h"
#include "Prop.h"
#include "TempFolderTest.h"
#include <gtest/gtest.h>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

// The server layer on the test's thread: a default archive in a fresh
// folder, a context record made current (its posted events and timers are
// run by Pump), the test server key, and a recorder of every login event.
class GcTest : public TempFolderTest {
protected:
    GcTest() : TempFolderTest(L"GcTest") {}

    struct Event {
        uint32_t code;
        std::vector<uint8_t> payload;
        uint32_t U32(uint32_t at = 0) const {
            uint32_t v = 0;
            if (at + 4 <= payload.size())
                memcpy(&v, payload.data() + at, 4);
            return v;
        }
    };

    HArchive archive = nullptr;
    PropContext* props = nullptr;
    EvtContext* context = nullptr;
    LogReader* log = nullptr;
    static inline std::vector<Event> s_events;
    bool started = false;

    void SetUp() override {
        TempFolderTest::SetUp();
        archive = FileArchiveOpen(Path(L"Vt.dat").c_str(), kFileWrite, nullptr, nullptr);
        ASSERT_TRUE(archive);
        FileArchiveSetDefault(archive);
        props = PropContextCreate(kPropInteractive | kPropNoCreate);
        ExeThreadSetSlots(props);
        context = EvtContextRecordAlloc();
        context->flags = kEvtCtxMain;
        PropSet(kPropSlotEventContext, context);
        ASSERT_TRUE(MsgServerKeySet(sizeof kTestServerKeyBlob, kTestServerKeyBlob));
        s_events.clear();
        EvtHookEvent(kEvtPosted, Record, -1);
        log = LogReaderOpen(0);
    }
    void TearDown() override {
        Stop();
        EvtUnhookEvent(kEvtPosted, Record);
        LogReaderClose(log);
        MsgServerKeySet(0, nullptr);
        PropSet(kPropSlotEventContext, nullptr);
        EvtContextRecordFree(context);
        ExeThreadSetSlots(nullptr);
        PropContextDestroy(props);
        HandleClose(archive);
        WaitClosed();
        TempFolderTest::TearDown();
    }
    void WaitClosed() {
        for (int k = 0; k < 3000; ++k) {
            HANDLE h = CreateFileW(Path(L"Vt.dat").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
            if (h != INVALID_HANDLE_VALUE) {
                CloseHandle(h);
                return;
            }
            Sleep(10);
        }
    }

    // The layer against one server.
    void Start(const ExeNetAddr& server) {
        ASSERT_TRUE(GcConnSetFixedServer(&server));
        ASSERT_EQ(1u, GcApiStart(server.port ? ExeAddrGetPort(&server) : 6112));
        started = true;
    }
    void Stop() {
        if (!started)
            return;
        started = false;
        GcApiShutdown();
        // Events still queued belong to the connections just ended.
        EvtRunPosted(context);
    }

    static void Record(const EvtInfo*, const void* payload) {
        EvtPostHeader h;
        memcpy(&h, payload, sizeof h);
        const auto* bytes = static_cast<const uint8_t*>(payload) + sizeof h;
        s_events.push_back({h.code, std::vector<uint8_t>(bytes, bytes + h.size)});
    }

    // Runs posted events, timers and flushes until the condition holds
    // (bounded).
    template <class F>
    bool Pump(F condition, uint32_t timeoutMs = 20000) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            EvtRunPosted(context);
            GcApiFlush(16, 16);
            if (condition())
                return true;
            if (std::chrono::steady_clock::now() > end)
                return false;
            Sleep(1);
        }
    }
    // Waits for the double to have that many messages of the id while
    // the client's side runs.
    bool WaitIds(AuthServerDouble& server, uint32_t id, uint32_t count = 1) {
        return Pump([&] {
            uint32_t n = 0;
            for (uint32_t x : server.Ids())
                n += x == id;
            return n >= count;
        });
    }
    std::vector<Event> EventsOf(uint32_t code) {
        std::vector<Event> out;
        for (const Event& e : s_events) {
            if (e.code == code)
                out.push_back(e);
        }
        return out;
    }
    bool HasEvent(uint32_t code) { return !EventsOf(code).empty(); }
    bool Logged(const std::wstring& text) {
        int level;
        bool found = false;
        while (const wchar_t* line = LogReaderNext(log, &level))
            found |= std::wstring(line).find(text) != std::wstring::npos;
        return found;
    }
    std::vector<std::wstring> LogLines() {
        std::vector<std::wstring> lines;
        int level;
        while (const wchar_t* line = LogReaderNext(log, &level))
            lines.push_back(line);
        return lines;
    }
};

// The plain bytes of the client's message with that id, the n-th of them,
// cut from the deciphered stream by the parsed records' order: the double
// parses in order, so the bytes are found by searching the expected ones.
inline bool StreamHas(const std::string& plain, const uint8_t* bytes, size_t size) {
    return plain.find(std::string(reinterpret_cast<const char*>(bytes), size)) != std::string::npos;
}
