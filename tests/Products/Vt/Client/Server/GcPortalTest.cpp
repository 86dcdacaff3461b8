/*
 * Tests the portal login layer against the portal library built with the project. The library is
 * loaded from the archive, and the layer writes it beside the exe and checks it against a SHA-256
 * pinned in the registry. SetUp carries and pins the built library; StartLayer then starts the
 * layer with an authentication double that answers the token login with recorded replies. The
 * library writes each call it gets to portal.log and follows the VT_PORTAL_SCRIPT environment
 * variable. Tests compare that log (Calls) and the login event's payload (LoginResult). A
 * machine-wide lock keeps tests in separate shards from touching the shared file and registry
 * value at the same time.
 */
#include "CptSha.h"
#include "GcPortal.h"
#include "GcTestSupport.h"
#include "Param.h"
#include "PortalApi.h"
#include "TestMachineLock.h"
#include <fstream>
#include <sstream>

#include "AuthMessageCases.inc"

namespace {

// Copies a byte array into a vector; N comes from the array's type, so only true arrays can be
// passed, not pointers.
template <size_t N>
std::vector<uint8_t> V(const uint8_t (&a)[N]) {
    return std::vector<uint8_t>(a, a + N);
}

// Keeps the exe's folder with its trailing backslash; a path with no backslash gives find_last_of
// npos, and npos + 1 wraps to 0, giving an empty string.
std::wstring ExeFolder() {
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring s(path);
    return s.substr(0, s.find_last_of(L'\\') + 1);
}

// Reads the file as raw bytes; a file that cannot be opened gives an empty vector, which the
// callers' size assertions then catch.
std::vector<uint8_t> ReadWhole(const std::wstring& path) {
    std::ifstream in(path.c_str(), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The library the build made for this width, as the archive carries it.
std::vector<uint8_t> ProjectLibrary() {
    // Turns the build's forward-slash relative path into backslashes, widening each char as it is.
    std::wstring relative;
    for (const char* p = VT_PORTAL_DLL_RELATIVE_PATH; *p; ++p)
        relative.push_back(*p == '/' ? L'\\' : wchar_t(*p));
    return ReadWhole(ExeFolder() + relative);
}

// Two lowercase hex digits per byte; the 3-char buffer holds the two digits and swprintf's
// terminator, so a 32-byte digest gives 64 characters.
std::wstring Hex(const uint8_t* bytes, size_t size) {
    std::wstring out;
    for (size_t k = 0; k < size; ++k) {
        wchar_t two[3];
        swprintf(two, 3, L"%02x", bytes[k]);
        out += two;
    }
    return out;
}

// The portal against the project's library, scripted through its
// environment; the authentication double takes the token login. The
// library beside the exe and its pinned digest in the registry are shared
// by every shard of this executable, so each test holds them alone.
class GcPortal : public GcTest {
protected:
    // Held for the fixture's whole life, which covers SetUp through TearDown.
    TestMachineLock portalLock{L"VtTestPortalLibrary"};
    std::unique_ptr<AuthServerDouble> auth;
    std::vector<uint8_t> library;
    // Where the layer writes the library; SetUp deletes it so that each test sees a fresh write.
    std::wstring target = ExeFolder() + L"VtLoginClient.dll";

    // Order matters: the built library is read, the old copy removed, the call log redirected and
    // any script cleared, then the library is pinned and carried before a test starts the layer.
    void SetUp() override {
        GcTest::SetUp();
        library = ProjectLibrary();
        ASSERT_GT(library.size(), 1024u);
        DeleteFileW(target.c_str());
        SetEnvironmentVariableW(L"VT_PORTAL_LOG", Path(L"portal.log").c_str());
        SetEnvironmentVariableW(L"VT_PORTAL_SCRIPT", nullptr);
        Pin(library);
        Carry(library);
    }
    // Stops the layer before clearing the pin, environment and portal host setting, so the next
    // test starts unpinned and unscripted.
    void TearDown() override {
        Stop();
        auth.reset();
        HKEY key;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Veltrane", 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
            RegDeleteValueW(key, kPortalPinValue);
            RegCloseKey(key);
        }
        SetEnvironmentVariableW(L"VT_PORTAL_LOG", nullptr);
        SetEnvironmentVariableW(L"VT_PORTAL_SCRIPT", nullptr);
        ParamSetString(kParamPortal, L"");
        GcTest::TearDown();
    }
    // The setting that pins the library's SHA-256.
    void Pin(const std::vector<uint8_t>& bytes) {
        // SHA-256 of the bytes, stored as a hex REG_SZ; the size is in bytes with the terminator,
        // (64 + 1) * 2 = 130.
        uint8_t digest[CptSha::kSha256DigestSize];
        CptSha::CSha256 sha;
        CptSha256Init(&sha);
        CptSha256Update(&sha, bytes.data(), uint32_t(bytes.size()));
        CptSha256Final(&sha, digest);
        std::wstring hex = Hex(digest, sizeof digest);
        HKEY key;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Veltrane", 0, nullptr, 0,
                                                 KEY_SET_VALUE, nullptr, &key, nullptr));
        RegSetValueExW(key, kPortalPinValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(hex.c_str()),
                       DWORD((hex.size() + 1) * 2));
        RegCloseKey(key);
    }
    void Carry(const std::vector<uint8_t>& bytes) {
        // Writes the bytes as the archive's portal file, which the layer reads at start.
        HFile f = FileOpenId(kPortalFileId, kFileWrite, nullptr);
        ASSERT_TRUE(f);
        FileWrite(f, bytes.data(), uint32_t(bytes.size()));
        HandleClose(f);
    }
    // The double answers only the token login (message 56), with five recorded replies in order;
    // every other message gets no answer.
    void StartLayer() {
        AuthServerDouble::Script script;
        script.onMessage = [](AuthServerDouble& d, const AuthMessage& m) {
            if (m.id != 56)
                return;
            for (const auto& bytes : {V(kServerMsg20), V(kServerMsg7), V(kServerMsg22), V(kServerMsg17),
                                      V(kServerMsg27)})
                d.SendRaw(bytes);
        };
        auth = std::make_unique<AuthServerDouble>(script);
        Start(auth->Address());
    }
    // Reads the log again on each call, so it reflects every call the library has logged so far.
    std::vector<std::string> Calls() {
        std::ifstream in(Path(L"portal.log").c_str());
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    bool Called(const std::string& line) {
        for (const std::string& l : Calls()) {
            if (l == line)
                return true;
        }
        return false;
    }
    // Copies the last login event only when its payload is exactly a GcLoginResult; otherwise
    // every field stays zero.
    GcLoginResult LoginResult() {
        GcLoginResult r = {};
        std::vector<Event> events = EventsOf(kGcEvtLogin);
        if (!events.empty() && events.back().payload.size() == sizeof r)
            memcpy(&r, events.back().payload.data(), sizeof r);
        return r;
    }
};

TEST_F(GcPortal, WindowsXpOrLater) {
    static const struct {
        uint32_t major, minor;
        bool supported;
    } kCases[] = {{4, 10, false}, {5, 0, false}, {5, 1, true}, {5, 2, true}, {6, 0, true}, {10, 0, true}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.major << "." << c.minor);
        EXPECT_EQ(c.supported, GcPortalWindowsSupported(c.major, c.minor));
    }
}

TEST_F(GcPortal, WrittenBesideTheExeLoadedAndLoggedInThroughTheToken) {
    StartLayer();
    EXPECT_TRUE(GcPortalIsInitialized());
    EXPECT_TRUE(Logged(L"Portal initialized = 1"));
    // The library written beside the exe must equal the built library byte for byte.
    EXPECT_EQ(library, ReadWhole(target));
    EXPECT_TRUE(Called("PortalInitialize 6112"));

    ASSERT_TRUE(Pump([&] { return GcAuthStatus(nullptr) == 0; }));
    GcSetLanguage(3);
    GcRequestSetLastSerial(40);  // the serial of the recorded replies
    // The library's login answers 1.
    EXPECT_EQ(1, GcPortalLoginStart(L"Mixed@Example", L"secret-pass", L"Kestrel", nullptr));
    ASSERT_TRUE(Pump([&] { return HasEvent(kGcEvtLogin); }));
    EXPECT_EQ(0u, LoginResult().result);
    EXPECT_TRUE(Logged(L"Portal login success"));
    // The token login carried the library's user id and token.
    std::vector<AuthMessage> sent = auth->Messages();
    auto login = std::find_if(sent.begin(), sent.end(), [](const AuthMessage& m) { return m.id == 56; });
    ASSERT_NE(sent.end(), login);
    // The token login record carries the library's 16-byte user id at offset 8 and its 16-byte
    // token at offset 24.
    EXPECT_EQ(0, memcmp(login->record.data() + 8, kUserId, 16));
    EXPECT_EQ(0, memcmp(login->record.data() + 24, kToken, 16));

    // After Stop, the log must hold exactly these calls in this order, ending with cleanup and
    // destroy; language 3 appears as "de".
    Stop();
    std::vector<std::string> expected = {
        "PortalInitialize 6112",
        "PortalRegisterNotify 0",
        "PortalLogin Mixed@Example de",
        "PortalListGameAccounts Vt1",
        "PortalRequestGameToken Vt1 Game1",
        "PortalGetUserId",
        "PortalStartCleanup",
        "PortalDestroy",
    };
    EXPECT_EQ(expected, Calls());
    EXPECT_FALSE(GcPortalIsInitialized());
}

// The login event carries what the login screen decides its steps by: the
// account's accepted agreement version (the account reply's W), whether the
// matrix card step is due (the login's 12-byte value came) with its three
// cells, and the character the account played last.
TEST_F(GcPortal, LoginEventCarriesAgreementAndCardStep) {
    // Two cases: agreement version 9 with a card step, and version 0 with none.
    static const struct {
        const char* name;
        uint8_t accepted;
        bool card;
    } kCases[] = {{"card due", 9, true}, {"no card", 0, false}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        s_events.clear();
        std::vector<uint8_t> account = V(kServerMsg17);
        // Changes the account reply's W byte, which sits before its closing u32, to the case's
        // version.
        account[account.size() - 5] = c.accepted;  // W, before the closing u32
        // Message 34: serial 41 and the cells 0, 80 and 40.
        const std::vector<uint8_t> cells = {0x22, 0x00, 0x29, 0, 0, 0, 0, 0, 0, 0, 80, 0, 0, 0, 40, 0, 0, 0};
        AuthServerDouble::Script script;
        // By value: the double runs the script on its own thread, which a
        // failed assertion below leaves running past this iteration.
        script.onMessage = [account, cells, card = c.card](AuthServerDouble& d, const AuthMessage& m) {
            if (m.id != 56)
                return;
            d.SendRaw(V(kServerMsg20));
            d.SendRaw(V(kServerMsg7));
            d.SendRaw(account);
            if (card)
                d.SendRaw(cells);
            d.SendRaw(V(kServerMsg27));
        };
        auth = std::make_unique<AuthServerDouble>(script);
        Start(auth->Address());
        ASSERT_TRUE(Pump([&] { return GcAuthStatus(nullptr) == 0; }));
        GcRequestSetLastSerial(40);
        GcPortalLoginStart(L"Mixed@Example", L"secret-pass", L"Kestrel", nullptr);
        ASSERT_TRUE(Pump([&] { return HasEvent(kGcEvtLogin); }));
        GcLoginResult r = LoginResult();
        EXPECT_EQ(0u, r.result);
        EXPECT_EQ(uint32_t(c.accepted), r.eulaVersion);
        EXPECT_EQ(c.card ? 1u : 0u, r.cardFlag);
        // Without the card message, all three challenge cells must be zero.
        const uint32_t expected[3] = {0, c.card ? 80u : 0u, c.card ? 40u : 0u};
        EXPECT_EQ(0, memcmp(expected, r.cardChallenge, sizeof expected));
        EXPECT_EQ(std::wstring(L"Kestrel"), std::wstring(r.characterName));
        // The validation status came before, as event 15.
        ASSERT_TRUE(HasEvent(kGcEvtAccountStatus));
        // The account status event comes before the login event and carries 3.
        EXPECT_EQ(3u, EventsOf(kGcEvtAccountStatus)[0].U32());
        Stop();
        auth.reset();
    }
}

// The agreement's acceptance: message 38 with the version's one byte, and
// nothing without a connection.
TEST_F(GcPortal, AcceptanceByteGoesAsMessage38) {
    // With no connection the byte is not sent and the call returns 0.
    EXPECT_EQ(0u, GcSendLoginByte(5));
    StartLayer();
    ASSERT_TRUE(Pump([&] { return GcAuthStatus(nullptr) == 0; }));
    // Only the low byte goes: 0x107 arrives as 7 in message 38.
    EXPECT_NE(0u, GcSendLoginByte(0x107));
    ASSERT_TRUE(WaitIds(*auth, 38));
    for (const AuthMessage& m : auth->Messages())
        if (m.id == 38) {
            ASSERT_GE(m.record.size(), 8u);
            EXPECT_EQ(7u, m.U32(0));
        }
    // Round trip of the password length.
    GcSetPasswordLength(404);
    EXPECT_EQ(404u, GcGetPasswordLength());
}

TEST_F(GcPortal, UnchangedLibraryIsNotRewritten) {
    StartLayer();
    Stop();
    auth.reset();
    // An old time on the file: a rewrite would replace it.
    HANDLE h = CreateFileW(target.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    FILETIME old = {0x12345678, 0x01C00000};
    ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &old));
    CloseHandle(h);
    StartLayer();
    EXPECT_TRUE(GcPortalIsInitialized());
    WIN32_FILE_ATTRIBUTE_DATA data;
    ASSERT_TRUE(GetFileAttributesExW(target.c_str(), GetFileExInfoStandard, &data));
    EXPECT_EQ(old.dwLowDateTime, data.ftLastWriteTime.dwLowDateTime);
    EXPECT_EQ(old.dwHighDateTime, data.ftLastWriteTime.dwHighDateTime);
}

TEST_F(GcPortal, PortalHostWithoutPortSettingUses6600) {
    // Host only: the library must be initialized with port 6600, both after the host and as its
    // own argument.
    ParamSetString(kParamPortal, L"127.0.0.1");
    StartLayer();
    EXPECT_TRUE(GcPortalIsInitialized());
    EXPECT_TRUE(Called("PortalInitializeWithParams 1 0 127.0.0.1:6600 6600 Vt1"));
    EXPECT_TRUE(Logged(L"Using Portal DLL"));
}

TEST_F(GcPortal, NotifyCodesBecomeLoginResults) {
    static const struct {
        const wchar_t* script;
        uint32_t result;
        uint16_t codes[4];
        const wchar_t* logged;
    } kCases[] = {
        {L"login=42", 242, {42, 0, 0, 0}, nullptr},
        {L"login=7,1,2,3", 7, {7, 1, 2, 3}, nullptr},
        {L"accounts=0", 244, {}, L"No Vt1 account associated with this portal account"},
        {L"accounts=0;accountsError=9", 249, {9, 0, 0, 0}, L"No Vt1 account associated"},
        {L"accounts=2", 245, {}, L"Too many Vt1 accounts associated with this portal account (n=2)"},
        {L"token=13", 13, {13, 0, 0, 0}, L"Portal login failure"},
        {L"token=42", 42, {42, 0, 0, 0}, L"Portal login failure"},
        {L"notify=3", 243, {}, L"Unknown PortalNotify code = PORTAL_NOTIFY_UNKNOWN_CODE"},
        {L"notify=5", 243, {}, L"Unknown PortalNotify code = PORTAL_NOTIFY_MIGRATE_ACCOUNT"},
        {L"notify=16", 243, {}, L"PORTAL_NOTIFY_PRESENCE_CHANNEL_TALK"},
    };
    StartLayer();
    ASSERT_TRUE(GcPortalIsInitialized());
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << std::string(c.script, c.script + wcslen(c.script)));
        s_events.clear();
        LogLines();
        // The layer is started once, so the script is read at each login call and can change
        // between cases.
        SetEnvironmentVariableW(L"VT_PORTAL_SCRIPT", c.script);
        GcPortalLoginStart(L"Mixed@Example", L"secret-pass", nullptr, nullptr);
        ASSERT_TRUE(Pump([&] { return HasEvent(kGcEvtLogin); }));
        ASSERT_EQ(1u, EventsOf(kGcEvtLogin).size());
        GcLoginResult r = LoginResult();
        EXPECT_EQ(c.result, r.result);
        EXPECT_EQ(0, memcmp(c.codes, r.portalCodes, sizeof c.codes));
        // Only the zero-accounts result must echo the account name that was typed.
        if (c.result == 244) {
            EXPECT_EQ(std::wstring(L"Mixed@Example"), std::wstring(r.accountName));
        }
        if (c.logged) {
            EXPECT_TRUE(Logged(c.logged));
        }
    }
}

TEST_F(GcPortal, SecondStepPostsItsValueAndCode6IsIgnored) {
    StartLayer();
    // The second step posts its value, 77, as its own event.
    SetEnvironmentVariableW(L"VT_PORTAL_SCRIPT", L"second=77");
    GcPortalLoginStart(L"Mixed@Example", L"secret-pass", nullptr, nullptr);
    ASSERT_TRUE(Pump([&] { return HasEvent(kGcEvtPortalSecondStep); }));
    EXPECT_EQ(77u, EventsOf(kGcEvtPortalSecondStep)[0].U32());

    s_events.clear();
    SetEnvironmentVariableW(L"VT_PORTAL_SCRIPT", L"notify=6");
    GcPortalLoginStart(L"Mixed@Example", L"secret-pass", nullptr, nullptr);
    EXPECT_TRUE(Called("PortalLogin Mixed@Example en"));
    // Code 6 must post no login event: the posted events are run once here instead of pumping
    // until a condition.
    EvtRunPosted(context);
    EXPECT_FALSE(HasEvent(kGcEvtLogin));
}

// With more than one game account the user picks one from the library's
// list; a later login without credentials asks a token for that one.
TEST_F(GcPortal, ChosenGameAccountAndCancel) {
    StartLayer();
    ASSERT_TRUE(Pump([&] { return GcAuthStatus(nullptr) == 0; }));
    // Two accounts: the login finishes with 245 and the list keeps both names.
    SetEnvironmentVariableW(L"VT_PORTAL_SCRIPT", L"accounts=2");
    GcPortalLoginStart(L"Mixed@Example", L"secret-pass", L"Kestrel", nullptr);
    ASSERT_TRUE(Pump([&] { return HasEvent(kGcEvtLogin); }));
    EXPECT_EQ(245u, LoginResult().result);
    PortalAccountList list = {};
    GcPortalGetAccountList(&list);
    ASSERT_EQ(2u, list.count);
    // Names sit in fixed-width slots, so the second one starts kPortalGameAccountChars characters
    // in.
    EXPECT_EQ(std::wstring(L"Game2"), std::wstring(list.names + kPortalGameAccountChars));

    s_events.clear();
    SetEnvironmentVariableW(L"VT_PORTAL_SCRIPT", nullptr);
    GcRequestSetLastSerial(40);  // the serial of the recorded replies
    GcPortalChooseAccount(L"Game2");
    EXPECT_TRUE(Called("PortalRequestGameToken Vt1 Game2"));
    ASSERT_TRUE(Pump([&] { return HasEvent(kGcEvtLogin); }));
    EXPECT_EQ(0u, LoginResult().result);

    // A login without credentials reuses the chosen account, so a second token request for Game2
    // must appear in the log.
    GcPortalLoginStart(nullptr, nullptr, nullptr, nullptr);
    uint32_t asked = 0;
    for (const std::string& line : Calls())
        asked += line == "PortalRequestGameToken Vt1 Game2";
    EXPECT_EQ(2u, asked);

    // Cancelling passes its argument, 1, to the library.
    GcCancelRequests(1);
    EXPECT_TRUE(Called("PortalCancelLogin 1"));
}

TEST_F(GcPortal, TamperedOrUnpinnedLibraryIsRefusedAndLoginsFailWith248) {
    static const struct {
        const char* name;
        bool tamper;
        bool pin;
        const wchar_t* logged;
    } kCases[] = {
        {"tampered", true, true, L"does not match its pinned SHA-256"},
        {"unpinned", false, false, L"no valid SHA-256 pinned for the portal library"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        s_events.clear();
        LogLines();
        std::vector<uint8_t> bytes = library;
        if (c.tamper)
            bytes[bytes.size() / 2] ^= 0x5A;
        Carry(bytes);
        if (!c.pin) {
            HKEY key;
            ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Veltrane", 0, KEY_SET_VALUE, &key));
            RegDeleteValueW(key, kPortalPinValue);
            RegCloseKey(key);
        }
        StartLayer();
        EXPECT_FALSE(GcPortalIsInitialized());
        EXPECT_TRUE(Logged(c.logged));
        EXPECT_EQ(0, GcPortalLoginStart(L"Mixed@Example", L"secret-pass", nullptr, nullptr));
        ASSERT_TRUE(Pump([&] { return HasEvent(kGcEvtLogin); }));
        EXPECT_EQ(248u, LoginResult().result);
        EXPECT_TRUE(Calls().empty());
        Stop();
        auth.reset();
        // Restores the pin for the next case, whose Carry rewrites the archive file.
        Pin(library);
    }
}

TEST_F(GcPortal, LibraryWithoutTheFunctionsIsNotBound) {
    // A real library of the system's that exports none of them.
    wchar_t system[MAX_PATH];
    GetSystemDirectoryW(system, MAX_PATH);
    // version.dll is both carried and pinned, so the digest check passes and only the function
    // lookup fails.
    std::vector<uint8_t> other = ReadWhole(std::wstring(system) + L"\\version.dll");
    ASSERT_GT(other.size(), 0u);
    Carry(other);
    Pin(other);
    StartLayer();
    EXPECT_FALSE(GcPortalIsInitialized());
    EXPECT_TRUE(Logged(L"Portal function PortalInitialize not found in DLL"));
    GcPortalLoginStart(L"Mixed@Example", L"secret-pass", nullptr, nullptr);
    ASSERT_TRUE(Pump([&] { return HasEvent(kGcEvtLogin); }));
    EXPECT_EQ(248u, LoginResult().result);
}

TEST_F(GcPortal, NoLibraryInTheArchiveLeavesThePortalUninitialised) {
    // With the portal file deleted from the archive, the layer has nothing to load and logs that
    // it is not initialized.
    FileDeleteId(nullptr, kPortalFileId);
    StartLayer();
    EXPECT_FALSE(GcPortalIsInitialized());
    EXPECT_TRUE(Logged(L"Portal initialized = 0"));
}

}  // namespace
