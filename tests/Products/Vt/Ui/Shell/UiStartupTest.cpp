#include "UiLanguage.h"
#include "MainCli.h"
#include "MainCliLocal.h"
#include "PrApi.h"
#include "AuthServerDouble.h"
#include "ConstManifest.h"
#include "ConstText.h"
#include "CpsData.h"
#include "CpsDataWriter.h"
#include "CrashFolder.h"
#include "DepListWriter.h"
#include "DnApi.h"
#include "DnLocal.h"
#include "FcApi.h"
#include "File.h"
#include "FileCloseWait.h"
#include "FileServerDouble.h"
#include "StringFileWriter.h"
#include "TempFolderTest.h"
#include "TestMachineLock.h"
#include "ExeIo.h"
#include "ExePump.h"
#include "ExeSocket.h"
#include "GcConn.h"
#include "Log.h"
#include "Param.h"
#include "Prop.h"
#include "TestChild.h"
#include "TextApi.h"
#include "../../../../Base/os/InTestInit.h"
#include "../../../../Net/Msg/FcTestPool.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <memory>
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
    ~StartupServers() {
        SetEnvironmentVariableW(L"VT_FILE_SERVER", nullptr);
        SetEnvironmentVariableW(L"VT_TEST_AUTHSRV", nullptr);
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, kProductKey, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
            RegDeleteValueW(key, L"Path");
            RegCloseKey(key);
        }
    }
    // The client about to run is the registered install, so that its start
    // goes on to the download without the installer.
    void RegisterInstall(const std::wstring& executable) {
        HKEY key = nullptr;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, kProductKey, 0, nullptr, 0, KEY_SET_VALUE,
                                                 nullptr, &key, nullptr));
        RegSetValueExW(key, L"Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(executable.c_str()),
                       DWORD((executable.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(key);
    }
    // A child of this test is registered and logs in to the double.
    void RegisterTestChild() {
        wchar_t self[MAX_PATH];
        GetModuleFileNameW(nullptr, self, MAX_PATH);
        RegisterInstall(self);
        std::wstring address = L"127.0.0.1:" + std::to_wstring(AuthPort());
        SetEnvironmentVariableW(L"VT_TEST_AUTHSRV", address.c_str());
    }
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
    static constexpr const wchar_t* kProductKey = L"Software\\Brimvale\\Veltrane";
    TestMachineLock m_lock{L"VtTestClientStart"};
    TestMachineLock m_registry{L"VtTestInstallRegistry"};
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
    servers.RegisterInstall(path);
    std::wstring command = L"\"" + path + L"\" -authsrv 127.0.0.1:" + std::to_wstring(servers.AuthPort());
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                               &process))
        << GetLastError();
    DWORD code = 0xffffffffu;
    if (WaitForSingleObject(process.hProcess, kTestChildWaitMs) == WAIT_OBJECT_0)
        GetExitCodeProcess(process.hProcess, &code);
    else
        TerminateProcess(process.hProcess, code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    EXPECT_EQ(0u, code);
    EXPECT_EQ(9u, servers.FilesSent());  // the list and its eight files
}

// "exit" ends the start before the install check and the download layer:
// the process ends with code 0 and has made no archive beside itself.
TEST(UiStartup, VtExeWithExitEndsBeforeTheArchive) {
    TestMachineLock lock{L"VtTestClientStart"};
    wchar_t self[MAX_PATH];
    ASSERT_NE(0u, GetModuleFileNameW(nullptr, self, MAX_PATH));
    std::wstring path(self);
    path = path.substr(0, path.find_last_of(L"\\/") + 1) + L"" VT_EXE_RELATIVE_PATH;
    std::wstring archive = path.substr(0, path.find_last_of(L"\\/") + 1) + L"Vt.dat";
    DeleteFileW(archive.c_str());
    std::wstring command = L"\"" + path + L"\" -exit";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                               &process))
        << GetLastError();
    DWORD code = 0xffffffffu;
    if (WaitForSingleObject(process.hProcess, kTestChildWaitMs) == WAIT_OBJECT_0)
        GetExitCodeProcess(process.hProcess, &code);
    else
        TerminateProcess(process.hProcess, code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    EXPECT_EQ(0u, code);
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(archive.c_str()));
}

// With the composite data in its archive the start goes on to the game
// window, which stays open until the player closes it: closing it ends the
// client with code 0.
TEST(UiStartup, ClosingTheGameWindowEndsTheClient) {
    StartupServers servers;
    wchar_t self[MAX_PATH];
    ASSERT_NE(0u, GetModuleFileNameW(nullptr, self, MAX_PATH));
    std::wstring path(self);
    path = path.substr(0, path.find_last_of(L"\\/") + 1) + L"" VT_EXE_RELATIVE_PATH;
    std::wstring archivePath = path.substr(0, path.find_last_of(L"\\/") + 1) + L"Vt.dat";
    DeleteFileW(archivePath.c_str());
    {
        HArchive archive = FileArchiveOpen(archivePath.c_str(), kFileWrite, nullptr, nullptr);
        ASSERT_NE(nullptr, archive);
        CpsDataFile composite;
        composite.List(0, 2, 11, {1});
        composite.Add(CpsTestHeader(11, 2), {{0, 500}});
        std::string bytes = composite.Bytes();
        HFile file = FileOpenArchiveId(archive, kCpsDataFileId, 0, kFileWrite, nullptr);
        ASSERT_NE(nullptr, file);
        FileWrite(file, bytes.data(), uint32_t(bytes.size()));
        HandleClose(file);
        CloseFileAndWait(archive);
    }
    servers.RegisterInstall(path);
    std::wstring command =
        L"\"" + path + L"\" -windowed -authsrv 127.0.0.1:" + std::to_wstring(servers.AuthPort());
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                               &process))
        << GetLastError();
    // The client's own window, once it shows; the process ending first
    // (with any code) is a failure below.
    HWND window = nullptr;
    for (uint32_t tries = 0; tries < kTestChildWaitMs / 100 && !window; ++tries) {
        if (WaitForSingleObject(process.hProcess, 100) == WAIT_OBJECT_0)
            break;
        HWND found = FindWindowW(L"Brimvale_Dx_Window_Class", L"Veltrane");
        DWORD owner = 0;
        if (found && GetWindowThreadProcessId(found, &owner) && owner == process.dwProcessId && IsWindowVisible(found))
            window = found;
    }
    DWORD code = 0xffffffffu;
    if (window) {
        PostMessageW(window, WM_CLOSE, 0, 0);
        if (WaitForSingleObject(process.hProcess, kTestChildWaitMs) == WAIT_OBJECT_0)
            GetExitCodeProcess(process.hProcess, &code);
    }
    if (WaitForSingleObject(process.hProcess, 0) != WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, code);
        WaitForSingleObject(process.hProcess, 10000);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    DeleteFileW(archivePath.c_str());
    EXPECT_NE(nullptr, window) << "the client ended or never showed its game window";
    EXPECT_EQ(0u, code);
}

// The same sequence in a child of this test, where it can be watched.
// Exit codes: 0, or 10 + n when the n-th check failed.
// The switches of this process are the test's own: the child takes the
// authentication server from its parent.
static void UseParentAuthServer() {
    ParamParse();
    wchar_t address[64] = {};
    GetEnvironmentVariableW(L"VT_TEST_AUTHSRV", address, 64);
    ParamSetString(kParamAuthSrv, address);
}

TEST_CHILD(ClientRunsThroughTheEntrySequence) {
    CrashFolderUse();
    UseParentAuthServer();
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
    servers.RegisterTestChild();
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
        GcConnShutdown(SocketDrainDeadline());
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
    UseParentAuthServer();
    ParamSetString(kParamRecord, RecordingPath().c_str());
    return ExeMainRun(ClientStartup, ClientShutdown) != 0 ? 11 : 0;
}

TEST_CHILD(ClientReplaysARecordedRun) {
    CrashFolderUse();
    UseParentAuthServer();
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
    servers.RegisterTestChild();
    std::wstring folder = CrashFolderMake(L"client-record");
    ASSERT_EQ(0u, TestRunChild("ClientRecordsItsRun"));
    std::string log = CrashFolderRead(folder, L"client.rec");
    ASSERT_GE(log.size(), 9u);
    EXPECT_EQ(std::string("rtve\x12\x90\0\0", 8), log.substr(0, 8));
    EXPECT_EQ(4, log[8]);  // the start event comes first
    EXPECT_EQ(0u, TestRunChild("ClientReplaysARecordedRun"));
    EXPECT_FALSE(CrashFolderHas(folder, L"Brimvale.log"));
}

// The text cache of a fresh property set over the download layer, with the
// file client on a fresh local archive and one file-server double on
// loopback (the pool's names resolve to it, no name server is asked).
class UiMissingText : public TempFolderTest {
protected:
    UiMissingText() : TempFolderTest(L"UiMissingText") {}
    void SetUp() override {
        TempFolderTest::SetUp();
        InTestInit();
        FcSrvSetServerDomain(L"fc.test");
        FcSrvSetResolver(&FcTest::kResolver);
        FcSrvSetPortStore(&FcTest::kPortStore);
        archivePath = Path(L"local.dat");
        *DnGetHooks() = {};
        DnGetHooks()->archivePath = archivePath.c_str();
        DnGetHooks()->sleep = [](uint32_t) {};
        // Opened where the start-up opens it: on a thread without slots.
        ASSERT_EQ(1u, DnArchiveOpen(1));
        DnInit(1);
        props = PropContextCreate(kPropInteractive);
        ExeThreadSetSlots(props);
    }
    void TearDown() override {
        ExeThreadSetSlots(nullptr);
        DnShutdown();
        DnInit(0);
        server.reset();
        if (props)
            PropContextDestroy(props);
        FcSrvSetResolver(nullptr);
        FcSrvSetPortStore(nullptr);
        *DnGetHooks() = {};
        TempFolderTest::TearDown();
    }
    static void Shown(void* user, const wchar_t* text) { *static_cast<std::wstring*>(user) = text; }

    std::wstring archivePath;
    PropContext* props = nullptr;
    std::unique_ptr<FileServerDouble> server;
};

// The first string file of the first language, missing from the archive:
// the cache asks the download for it once, the file client fetches it from
// the file server into the archive, and the text that waited for it is
// delivered from there.
TEST_F(UiMissingText, AMissingStringFileIsFetchedThroughTheDownload) {
    const uint32_t fileId = FileNameToId(ConstTextGetStringFiles(0)[0]);
    ASSERT_NE(0u, fileId);
    constexpr uint32_t kVersion = 0x10001;  // the version the dependency list names
    FileServerScript script;
    server = std::make_unique<FileServerDouble>(FcTest::Host(2), script);
    server->SetFile(kVersion, {StringFileWriter().Empty(5).Text(L"Fetched text").Empty(1018).Bytes()});
    server->SetFile(script.listId, {DepListWrite({{kVersion, fileId, {}}})});
    FcTest::SetSlots({{1, 2}});
    FcInit(DnArchiveGet(), 0);
    DnSetMode(0);
    UiLanguageRegisterTables();
    TextSetLanguage(0);
    EXPECT_FALSE(FileExistsId(nullptr, fileId, 0));

    std::wstring shown;
    TextDecodeString(TextEncodeString(5), Shown, &shown);
    // Asked for at once, as one tracked request of that file alone, and not
    // again while the cache polls for it.
    ASSERT_EQ(1u, DnTrackedCount(0));
    EXPECT_EQ(1u, DnTrackedIds(0, 0));
    for (int i = 0; i < 20; ++i)
        TextCacheTick(200);
    EXPECT_EQ(1u, DnTrackedCount(0));
    EXPECT_TRUE(shown.empty());

    ASSERT_TRUE(TestWaitUntil([&] {
        DnPump();
        DnPoll(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        TextCacheTick(200);
        TextReleaseBuffers();
        return !shown.empty();
    }));
    EXPECT_EQ(L"Fetched text", shown);
    EXPECT_TRUE(FileExistsId(nullptr, fileId, 0));
    std::vector<uint32_t> asked;
    for (const auto& request : server->Requests())
        if (request.first == kVersion)
            asked.push_back(request.first);
    EXPECT_EQ(1u, asked.size());
}

// The local profile lives in the archive, which the download layer opens:
// the preferences are read after it, so what one run stores the next one
// reads. The start handler's text step is where these children look and
// store (it runs however far the start then gets). Exit codes: 0, or
// 10 + n when the n-th check failed.
static constexpr uint32_t kPrNumberVolMaster = 39;
static uint32_t s_volumeSeen;

static void TextStepThatStoresAVolume(uint32_t noTextId) {
    s_volumeSeen = PrGetNumber(kPrNumberVolMaster);
    PrSetNumber(kPrNumberVolMaster, 37);
    MainCliRealServices().textInitLanguage(noTextId);
}
static void TextStepThatReadsTheVolume(uint32_t noTextId) {
    s_volumeSeen = PrGetNumber(kPrNumberVolMaster);
    MainCliRealServices().textInitLanguage(noTextId);
}

TEST_CHILD(ClientStoresAPreference) {
    CrashFolderUse();
    UseParentAuthServer();
    MainCliGetServices()->textInitLanguage = TextStepThatStoresAVolume;
    if (ExeMainRun(ClientStartup, ClientShutdown) != 0)
        return 11;
    return s_volumeSeen != 37 ? 0 : 12;  // a fresh archive holds the default
}

TEST_CHILD(ClientReadsTheStoredPreference) {
    CrashFolderUse();
    UseParentAuthServer();
    MainCliGetServices()->textInitLanguage = TextStepThatReadsTheVolume;
    if (ExeMainRun(ClientStartup, ClientShutdown) != 0)
        return 11;
    return s_volumeSeen == 37 ? 0 : 12;
}

TEST(UiStartup, APreferenceStoredInOneRunIsReadInTheNext) {
    StartupServers servers;
    servers.RegisterTestChild();
    std::wstring folder = CrashFolderMake(L"client-prefs");
    wchar_t self[MAX_PATH];
    ASSERT_NE(0u, GetModuleFileNameW(nullptr, self, MAX_PATH));
    std::wstring archive(self);
    archive = archive.substr(0, archive.find_last_of(L"\\/") + 1) + L"Vt.dat";
    DeleteFileW(archive.c_str());
    EXPECT_EQ(0u, TestRunChild("ClientStoresAPreference"));
    EXPECT_EQ(0u, TestRunChild("ClientReadsTheStoredPreference"));
    EXPECT_FALSE(CrashFolderHas(folder, L"Brimvale.log"));
}
