#pragma once
#include "ActAccountLocal.h"
#include "CtlButton.h"
#include "CtlTextMl.h"
#include "DlgMsg.h"
#include "UiShellCodes.h"
#include "File.h"
#include "FileCloseWait.h"
#include "LogWatch.h"
#include "TempFolderTest.h"
#include "UiAllStrings.h"
#include "EvtApi.h"
#include "ExeTime.h"
#include "FrModel.h"
#include "FrTime.h"
#include <map>
#include <string>
#include <vector>

// The account windows on the product dialogs' fixture (which counts the
// frames and graphics objects of every test when the framework stops): a default archive
// in a fresh folder (for the message-of-the-day file), a clock whose date
// the test sets, and every service of another module replaced by a
// recorder that writes each call as a line ("GcCreateAccount ...",
// "UiOpenUrl 17", ...) and answers what the test sets. Error dialogs are
// plain frames, written as "Error <child> <event> <result>".
namespace ActAcct {

inline std::vector<std::string> s_calls;
inline int32_t s_queryResult, s_region, s_territory;
inline uint32_t s_language, s_type;
inline uint64_t s_content, s_features;
inline std::map<uint16_t, uint16_t> s_table;
inline std::wstring s_email, s_password;
inline std::vector<std::wstring> s_address;
inline uint64_t s_fileTime;

inline std::string Narrow(const wchar_t* s) {
    std::string out;
    for (; s && *s; ++s)
        out.push_back(*s < 128 ? char(*s) : '?');
    return out;
}
inline void Call(const std::string& line) { s_calls.push_back(line); }

inline uintptr_t PlainFrame(const FrMessage* m, uintptr_t w, uintptr_t l) {
    return m->code >= kFrFirstControlCode ? 0 : FrDefProc(m, w, l);
}

inline ActAccountServices Double() {
    ActAccountServices d = ActAccountRealServices();
    d.queryRegion = [](int32_t* r) {
        if (s_queryResult == 0)
            *r = s_region;
        return s_queryResult;
    };
    d.createAccount = [](const wchar_t* e, const wchar_t* p) {
        s_email = e;
        s_password = p;
        Call("GcCreateAccount " + Narrow(e));
    };
    d.setAccountAddress = [](const wchar_t* const f[7]) {
        s_address.assign(f, f + 7);
        Call("GcSetAccountAddress");
    };
    d.cancelRequests = [](uint32_t k) { Call("GcCancelRequests " + std::to_string(k)); };
    d.sessionReset = [] { Call("GcSessionReset"); };
    d.accountType = [] { return s_type; };
    d.accountTerritory = [] { return s_territory; };
    d.contentBits = [](uint32_t) { return s_content; };
    d.featureBits = [](uint32_t) { return s_features; };
    d.accountTableValue = [](uint16_t key) -> uint16_t {
        auto it = s_table.find(key);
        return it == s_table.end() ? 0 : it->second;
    };
    d.textLanguage = [] { return s_language; };
    d.playSound = [](const wchar_t*, uint32_t) { Call("UiPlaySound"); };
    d.openUrl = [](uint32_t link) { Call("UiOpenUrl " + std::to_string(link)); };
    d.requestUrl = [](const wchar_t* a) { Call("UiRequestUrlW " + Narrow(a)); };
    d.showRequestError = [](HFrame parent, int32_t child, uint32_t event, uint32_t result) {
        Call("Error " + std::to_string(child) + " " + std::to_string(event) + " " + std::to_string(result));
        FrCreate(parent, 0, child, PlainFrame, 0, nullptr);
    };
    return d;
}

inline void Reset() {
    s_calls.clear();
    s_queryResult = 0;
    s_region = 0;
    s_territory = 0;
    s_language = 0;
    s_type = 0;
    s_content = s_features = 0;
    s_table.clear();
    s_email.clear();
    s_password.clear();
    s_address.clear();
    s_fileTime = 0;
}

// The wall clock of the tests: the date is the test's, the other clocks
// the machine's.
inline uint32_t ClockMs() { return GetTickCount(); }
inline uint64_t ClockCounter() {
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    return uint64_t(c.QuadPart);
}
inline uint64_t ClockFrequency() {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return uint64_t(f.QuadPart);
}
inline uint64_t ClockFileTime() { return s_fileTime; }
inline const ExeTimeSource kClock = {ClockMs, ClockCounter, ClockFrequency, ClockFileTime};

// A UTC moment as a file time, by the system's own conversion.
inline uint64_t FileTimeOf(uint16_t year, uint16_t month, uint16_t day, uint16_t hour, uint16_t minute = 0) {
    SYSTEMTIME st = {};
    st.wYear = year;
    st.wMonth = month;
    st.wDay = day;
    st.wHour = hour;
    st.wMinute = minute;
    FILETIME ft = {};
    SystemTimeToFileTime(&st, &ft);
    return (uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

class ArchiveFolder : public TempFolderTest {
public:
    ArchiveFolder() : TempFolderTest(L"ActAccount") {}
    void TestBody() override {}
    using TempFolderTest::SetUp;
    using TempFolderTest::TearDown;
    std::wstring Path(const wchar_t* name) const { return dir + name; }
};

}  // namespace ActAcct

class ActAccountFixture : public UiTest::UiAllTexts {
protected:
    ActAccountServices saved{};
    LogWatch log;
    ActAcct::ArchiveFolder folder;
    HArchive archive = nullptr;

    ActAccountFixture() {
        texts[8] = L"%str1%";  // the text that shows a string as it stands
    }
    void SetUp() override {
        folder.SetUp();
        archive = FileArchiveOpen(folder.Path(L"Vt.dat").c_str(), kFileWrite, nullptr, nullptr);
        ASSERT_TRUE(archive);
        FileArchiveSetDefault(archive);
        UiTest::UiAllTexts::SetUp();
        ActAcct::Reset();
        ActAcct::s_fileTime = ActAcct::FileTimeOf(2026, 3, 3, 12);
        ExeTimeSetSource(&ActAcct::kClock);
        saved = *ActAccountGetServices();
        *ActAccountGetServices() = ActAcct::Double();
    }
    void TearDown() override {
        *ActAccountGetServices() = saved;
        ExeTimeSetSource(nullptr);
        UiTest::UiAllTexts::TearDown();
        FileArchiveSetDefault(nullptr);
        if (archive)
            CloseFileAndWait(archive);
        folder.TearDown();
    }
    bool Called(const std::string& line) const {
        for (const std::string& c : ActAcct::s_calls)
            if (c == line)
                return true;
        return false;
    }
    bool LogSaw(const wchar_t* text) const { return log.Count(text) > 0; }
    // An account event posted to the main context, as the frames hear it.
    static void Post(uint32_t event, const void* data, uint32_t size) {
        std::vector<uint8_t> payload(sizeof(EvtPostHeader) + size);
        EvtPostHeader header = {event, 0, size};
        memcpy(payload.data(), &header, sizeof header);
        if (size)
            memcpy(payload.data() + sizeof header, data, size);
        EvtInfo info = {0, 0, uint32_t(payload.size()), nullptr, nullptr};
        FrOnPosted(&info, payload.data());
    }
    static void PostWord(uint32_t event, uint32_t word) { Post(event, &word, 4); }
    // Writes content file id into the default archive.
    static void WriteContent(uint32_t id, const std::wstring& text) {
        HFile f = FileOpenId(id, kFileWrite, nullptr);
        ASSERT_TRUE(f);
        std::wstring bytes = L"\xFEFF" + text;
        FileWrite(f, bytes.data(), uint32_t(bytes.size() * sizeof(wchar_t)));
        HandleClose(f);
    }
};
