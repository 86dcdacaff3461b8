#include "UiStartup.h"
#include "AuthServerDouble.h"
#include "ConstManifest.h"
#include "CrashFolder.h"
#include "DepListWriter.h"
#include "FileServerDouble.h"
#include "TestMachineLock.h"
#include "ExeIo.h"
#include "ExePump.h"
#include "GcConn.h"
#include "Log.h"
#include "Param.h"
#include "TestChild.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <string>

// The start-up opens the content archive beside the program and fetches
// the start-up list before the main context goes on, so every run of it
// gets a file server and an authentication server on loopback. One run at
// a time on the machine: the archive beside the executables, the single-
// instance mutex and the file server's port are shared by every process.
// The file server's address goes to the client (and this test's children)
// through "VT_FILE_SERVER"; its last byte, 210 to 249, keeps clear of the
// pool tests' doubles.
class StartupServers {
public:
    StartupServers() : m_auth(AuthServerDouble::Script{}), m_files(uint8_t(210 + GetCurrentProcessId() % 40), Script()) {
        uint32_t count = 0;
        const uint32_t* ids = ConstManifestGet(0, &count);
        std::vector<DepListRecord> list;
        for (uint32_t i = 0; i < 8; ++i) {
            list.push_back({0x00E00000 + i, ids[i], {}});
            m_files.SetFile(0x00E00000 + i, {std::string(3000 + i, char('a' + i))});
        }
        m_files.SetFile(Script().listId, {DepListWrite(list)});
        std::wstring address = L"127.0.0." + std::to_wstring(210 + GetCurrentProcessId() % 40);
        SetEnvironmentVariableW(L"VT_FILE_SERVER", address.c_str());
    }
    ~StartupServers() { SetEnvironmentVariableW(L"VT_FILE_SERVER", nullptr); }
    StartupServers(const StartupServers&) = delete;
    StartupServers& operator=(const StartupServers&) = delete;
    uint32_t AuthPort() const {
        ExeNetAddr address = m_auth.Address();
        return (address.port >> 8 | address.port << 8) & 0xFFFF;
    }
    size_t FilesSent() { return m_files.FilesSent().size(); }

private:
    static FileServerScript Script() {
        FileServerScript script;
        script.ports = {6112};
        script.exeId = ConstManifestExecutableId();  // current: no update
        script.listId = 0x00F00001;
        return script;
    }
    TestMachineLock m_lock{L"VtTestClientStart"};
    AuthServerDouble m_auth;
    FileServerDouble m_files;
};

// Vt.exe itself, started as the user starts it, against the servers: it
// must run its start-up (the splash fetches the start-up list), its pumps
// and its exit in order and end with code 0.
TEST(UiStartup, VtExeStartsAndExitsWithCodeZero) {
    StartupServers servers;
    std::wstring folder = CrashFolderMake(L"vt-exe");
    wchar_t self[MAX_PATH];
    ASSERT_NE(0u, GetModuleFileNameW(nullptr, self, MAX_PATH));
    std::wstring path(self);
    path = path.substr(0, path.find_last_of(L"\\/") + 1) + L"" VT_EXE_RELATIVE_PATH;
    // A fresh archive beside it, so that the start-up list is fetched.
    std::wstring archive = path.substr(0, path.find_last_of(L"\\/") + 1) + L"Vt.dat";
    DeleteFileW(archive.c_str());
    std::wstring command = L"\"" + path + L"\" -authsrv 127.0.0.1:" + std::to_wstring(servers.AuthPort());
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                               &process))
        << GetLastError();
    DWORD code = 0xffffffffu;
    if (WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0)
        GetExitCodeProcess(process.hProcess, &code);
    else
        TerminateProcess(process.hProcess, code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    EXPECT_EQ(0u, code);
    EXPECT_EQ(9u, servers.FilesSent());  // the list and its eight files
}

// The same sequence in a child of this test, where it can be watched.
// Exit codes: 0, or 10 + n when the n-th check failed.
TEST_CHILD(ClientRunsThroughTheEntrySequence) {
    CrashFolderUse();
    LogReader* reader = LogReaderOpen(0);
    if (ExeMainRun(ClientStartup, ClientShutdown) != 0)
        return 11;
    // The start handler ran on the main context's first turn, and the end
    // of that context removed the event pump.
    bool started = false;
    int level = 0;
    while (const wchar_t* line = LogReaderNext(reader, &level))
        started |= wcscmp(line, L"OnClientStart(): main context started") == 0;
    LogReaderClose(reader);
    if (!started)
        return 12;
    if (ExePumpCount() != 0)
        return 13;
    return 0;  // the exit list then stops the executive, asserting what is left
}

TEST(UiStartup, ClientRunsThroughTheEntrySequence) {
    StartupServers servers;
    std::wstring folder = CrashFolderMake(L"client-start");
    EXPECT_EQ(0u, TestRunChild("ClientRunsThroughTheEntrySequence"));
    EXPECT_FALSE(CrashFolderHas(folder, L"Brimvale.log"));
}

// The "authsrv" switch gives the authentication server list its one
// address; no address is looked up for it, so a request finds the list
// filled (58 until a server answers). Without the switch the list stays
// empty (26) until the start of the login layer looks the servers up.
TEST(UiStartup, AuthSrvSwitchFillsTheServerList) {
    const struct {
        const wchar_t* commandLine;
        int32_t state;
    } kCases[] = {{L"-authsrv 127.0.0.1:7010", 58}, {L"-authsrv 127.0.0.1", 58}, {L"", 26}, {L"-authsrv 0.0.0.0", 26}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.commandLine);
        ParamParseText(c.commandLine);
        ClientFillAuthServers();
        EXPECT_EQ(c.state, GcAuthAddressState());
        GcConnShutdown();
        GcConnShutdownWait();
    }
    ParamParseText(L"");
}

// A run recorded through the record setting replays through the playback
// setting. Exit codes: 0, or 10 + n when the n-th check failed.
std::wstring RecordingPath() {
    wchar_t folder[MAX_PATH] = {};
    GetEnvironmentVariableW(kCrashFolderVariable, folder, MAX_PATH);
    return std::wstring(folder) + L"client.rec";
}

TEST_CHILD(ClientRecordsItsRun) {
    CrashFolderUse();
    ParamSetString(kParamRecord, RecordingPath().c_str());
    return ExeMainRun(ClientStartup, ClientShutdown) != 0 ? 11 : 0;
}

TEST_CHILD(ClientReplaysARecordedRun) {
    CrashFolderUse();
    ParamSetString(kParamPlayback, RecordingPath().c_str());
    LogReader* reader = LogReaderOpen(0);
    if (ExeMainRun(ClientStartup, ClientShutdown) != 0)
        return 11;
    bool started = false;
    int level = 0;
    while (const wchar_t* line = LogReaderNext(reader, &level))
        started |= wcscmp(line, L"OnClientStart(): main context started") == 0;
    LogReaderClose(reader);
    return started ? 0 : 12;
}

TEST(UiStartup, ARecordedRunReplays) {
    StartupServers servers;
    std::wstring folder = CrashFolderMake(L"client-record");
    ASSERT_EQ(0u, TestRunChild("ClientRecordsItsRun"));
    std::string log = CrashFolderRead(folder, L"client.rec");
    ASSERT_GE(log.size(), 9u);
    EXPECT_EQ(std::string("rtve\x12\x90\0\0", 8), log.substr(0, 8));
    EXPECT_EQ(4, log[8]);  // the start event comes first
    EXPECT_EQ(0u, TestRunChild("ClientReplaysARecordedRun"));
    EXPECT_FALSE(CrashFolderHas(folder, L"Brimvale.log"));
}
