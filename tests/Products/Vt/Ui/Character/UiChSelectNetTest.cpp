/*
 * Runs the character select screen against the real account client and a local authentication
 * server double. Setup pins the portal library by its SHA-256 in the registry and writes it into a
 * fresh archive. A server key is also installed before the client starts against the double's
 * loopback address. The double's Script answers the login with three characters and account data,
 * and answers a play request. The test pumps posted events and client flushes until each expected
 * state appears. It then checks the entries the screen adds, the slot-count text and the three
 * play paths: immediate, rename first, and asked of the service.
 */
#include "AuthServerDouble.h"
#include "CptSha.h"
#include "CtlButton.h"
#include "CtlEdit.h"
#include "CtlText.h"
#include "EncodedWords.h"
#include "File.h"
#include "FileCloseWait.h"
#include "FrCodes.h"
#include "GcApi.h"
#include "GcAuth.h"
#include "GcConn.h"
#include "GcPortal.h"
#include "MsgConn.h"
#include "SummaryDataWriter.h"
#include "TempFolderTest.h"
#include "TestMachineLock.h"
#include "TextApi.h"
#include "UiAllStrings.h"
#include "UiChModel.h"
#include "UiChSelect.h"
#include "UiChSelector.h"
#include <chrono>
#include <fstream>
#include <memory>


// The select screen against the account client itself: the login goes
// through the project's own portal library (pinned and carried in the
// archive as the client does) to the authentication double on loopback,
// which lists the account's characters; the screen then reads them, and
// its play request goes to the double and back.
namespace {

using namespace UiTest;

const wchar_t* const kNames[3] = {L"Aren Vale", L"Corin Ash", L"Mira Holt"};
// The third character's status 107 sends a play of it to the rename dialog instead of to the
// service.
constexpr uint32_t kStatuses[3] = {0, 0, 107};  // Mira must be renamed first

// Each index gives a different summary, so a play record's data shows which character it came
// from.
std::vector<uint8_t> SummaryOf(uint32_t i) {
    return SummaryHeader(6, 10 + i, 0, (1 + i) << 20, 0, SummaryPacked(1, 5 + i, 0, 0, 0), 0).bytes;
}

uintptr_t Ptr(const void* p) {
    return reinterpret_cast<uintptr_t>(p);
}

std::wstring ExeFolder() {
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring s(path);
    // Keeps the trailing backslash (find_last_of + 1), so file names can be appended directly.
    return s.substr(0, s.find_last_of(L'\\') + 1);
}

std::vector<uint8_t> ProjectLibrary() {
    std::wstring relative;
    // The build-time relative path uses forward slashes; each one becomes a backslash for the
    // Windows path.
    for (const char* p = VT_PORTAL_DLL_RELATIVE_PATH; *p; ++p)
        relative.push_back(*p == '/' ? L'\\' : wchar_t(*p));
    std::ifstream in((ExeFolder() + relative).c_str(), std::ios::binary);
    // A missing file reads as empty, which SetUp's size assertion then rejects.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Pin(const std::vector<uint8_t>& bytes) {
    uint8_t digest[CptSha::kSha256DigestSize];
    CptSha::CSha256 sha;
    CptSha256Init(&sha);
    CptSha256Update(&sha, bytes.data(), uint32_t(bytes.size()));
    CptSha256Final(&sha, digest);
    std::wstring hex;
    // Each digest byte becomes two lowercase hex digits. The buffer of 3 holds the two digits plus
    // the terminator, so the 32-byte SHA-256 becomes 64 characters.
    for (uint8_t b : digest) {
        wchar_t two[3];
        swprintf(two, 3, L"%02x", b);
        hex += two;
    }
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Veltrane", 0, nullptr, 0, KEY_SET_VALUE,
                                             nullptr, &key, nullptr));
    // REG_SZ sizes are in bytes including the terminator: (64 + 1) * 2 = 130.
    RegSetValueExW(key, kPortalPinValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(hex.c_str()),
                   DWORD((hex.size() + 1) * 2));
    RegCloseKey(key);
}

class ArchiveFolder : public TempFolderTest {
public:
    // Wraps the temp-folder fixture so it can be a member of another fixture. TestBody is given an
    // empty body because the gtest base declares it pure virtual, and SetUp and TearDown are made
    // public for the owner to call.
    ArchiveFolder() : TempFolderTest(L"UiChSelectNet") {}
    void TestBody() override {}
    using TempFolderTest::SetUp;
    using TempFolderTest::TearDown;
    std::wstring Path(const wchar_t* name) const { return dir + name; }
};

// What the screen told its parent.
struct Heard {
    uint32_t code;
    std::wstring name;
    std::vector<uint8_t> data;
};
std::vector<Heard> s_heard;

uintptr_t Scene(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kFrCodeChildNotify.code) {
        const auto* n = reinterpret_cast<const FrNotifyRecord*>(w);
        if (n->childId == 1 && n->code == kCharSelectNotifyAddEntry.code) {
            const auto* add = reinterpret_cast<const CharSelectorAddRecord*>(n->wparam);
            // A null entry is recorded as "-", which stands for a blank slot card.
            const std::wstring name =
                add->entry ? std::wstring(add->entry->name, wcsnlen(add->entry->name, 20)) : L"-";
            s_heard.push_back({n->code, name, {}});
        } else if (n->childId == 1 && n->code == kCharSelectNotifyPlay.code) {
            const auto* r = reinterpret_cast<const CharSelectPlayRecord*>(n->wparam);
            // The play record's data is copied out at once because the record lives only during
            // the notification.
            s_heard.push_back({n->code, std::wstring(r->name, wcsnlen(r->name, 20)),
                               std::vector<uint8_t>(r->data, r->data + r->dataSize)});
        }
    }
    return FrDefProc(m, w, l);
}

// No device here: the strip keeps its cards' default look.
const CharSelectorServices kNoDrawing = {
    [] { return 0u; },
    [](uint32_t) -> HHandle { return nullptr; },
    [](uint32_t, uint32_t) -> HHandle { return nullptr; },
    [](HHandle, uint32_t) -> HHandle { return nullptr; },
    [](HHandle) -> HHandle { return nullptr; },
    [](HHandle, Vec3, uint32_t, const HHandle*, HHandle) {},
    [](HHandle) -> HHandle { return nullptr; },
    [](HHandle, HHandle) {},
    HandleCloseIfSet,
};

const CtlEditImeOps kQuietIme = {
    [](uint32_t, uint32_t) {},          [](const wchar_t*, uint32_t) {}, [](uint32_t, uint32_t, uint32_t) {},
    [](int32_t, int32_t, int32_t, int32_t) {}, [](uint32_t, uint32_t) {},    [](uint32_t) {},
};

class UiChSelectNet : public UiAllTexts {
protected:
    // Being a member, the lock is taken when the fixture is constructed, before SetUp, and
    // released only when the fixture is destroyed.
    TestMachineLock portalLock{L"VtTestPortalLibrary"};
    ArchiveFolder folder;
    HArchive archive = nullptr;
    std::unique_ptr<AuthServerDouble> auth;
    bool started = false;

    void SetUp() override {
        // The default archive is set before the test's thread has its slots.
        folder.SetUp();
        archive = FileArchiveOpen(folder.Path(L"Vt.dat").c_str(), kFileWrite, nullptr, nullptr);
        ASSERT_TRUE(archive);
        FileArchiveSetDefault(archive);
        UiAllTexts::SetUp();
        // The test's event context is flagged as the main one before the client starts.
        context->flags = kEvtCtxMain;
        s_heard.clear();
        CharSelectSetServices(nullptr);
        CharSelectorSetServices(&kNoDrawing);
        CtlEditSetImeOps(&kQuietIme);
        ASSERT_TRUE(MsgServerKeySet(sizeof kTestServerKeyBlob, kTestServerKeyBlob));
        std::vector<uint8_t> library = ProjectLibrary();
        ASSERT_GT(library.size(), 1024u);
        // Any portal DLL beside the executable is removed and the script variable cleared before
        // the library is pinned and written to the archive.
        DeleteFileW((ExeFolder() + L"VtLoginClient.dll").c_str());
        SetEnvironmentVariableW(L"VT_PORTAL_SCRIPT", nullptr);
        Pin(library);
        HFile f = FileOpenId(kPortalFileId, kFileWrite, nullptr);
        ASSERT_TRUE(f);
        FileWrite(f, library.data(), uint32_t(library.size()));
        HandleClose(f);
    }
    void TearDown() override {
        // Shutdown runs only if Start got far enough; the posted events it leaves are then run
        // before the double goes away.
        if (started) {
            GcApiShutdown();
            EvtRunPosted(context);
        }
        auth.reset();
        HKEY key;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Veltrane", 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
            RegDeleteValueW(key, kPortalPinValue);
            RegCloseKey(key);
        }
        MsgServerKeySet(0, nullptr);
        CtlEditSetImeOps(nullptr);
        UiAllTexts::TearDown();
        CharSelectorSetServices(nullptr);
        // The live-count checks run after the texts and services are torn down, so entries or
        // models still alive at that point are counted.
        EXPECT_EQ(0u, CharSelectorLiveEntries());
        EXPECT_EQ(0u, UiChModelLiveCount());
        FileArchiveSetDefault(nullptr);
        // The archive is detached as default before it is closed and waited on, and the folder is
        // removed last.
        if (archive)
            CloseFileAndWait(archive);
        folder.TearDown();
    }
    // The account: three characters with their summaries, a key/value
    // table whose key 1 gives one slot beyond the first two; a play is
    // granted.
    static void Script(AuthServerDouble& d, const AuthMessage& m) {
        // Every reply echoes the request's serial from its first word, so the client can match
        // answers to requests.
        const uint32_t serial = m.U32(0);
        static const uint8_t zero[16] = {};
        if (m.id == 56) {
            d.Send({20, serial, 0});
            static const std::vector<uint8_t> data[3] = {SummaryOf(0), SummaryOf(1), SummaryOf(2)};
            for (uint32_t i = 0; i < 3; ++i) {
                // All three characters share this one id buffer.
                static const uint8_t id[16] = {0x61};
                d.Send({7, serial, Ptr(id), kStatuses[i], Ptr(kNames[i]), data[i].size(), Ptr(data[i].data())});
            }
            static const uint8_t content[8] = {3, 0, 0, 0, 5, 0, 0, 0};
            static const uint8_t features[8] = {9};
            static const uint8_t table[8] = {0x09, 0x00, 0x84, 0x03, 0x01, 0x00, 0x01, 0x00};
            d.Send({17, serial, 0x65, 0x66, Ptr(content), Ptr(features), Ptr(zero), Ptr(zero), 7, sizeof table,
                    Ptr(table), 0, 0x68});
            d.Send({27, serial, 1, 2, 0});
        } else if (m.id == 10) {
            d.Send({17, serial, 0, 0, Ptr(zero), Ptr(zero), Ptr(zero), Ptr(zero), 0, 0, Ptr(zero), 0, 0});
            d.Send({3, serial, 0});
        }
    }
    void Start() {
        AuthServerDouble::Script script;
        script.onMessage = Script;
        auth = std::make_unique<AuthServerDouble>(script);
        ExeNetAddr server = auth->Address();
        // The client is pointed at the double's address and started on its port; started is set
        // only after GcApiStart succeeds.
        ASSERT_TRUE(GcConnSetFixedServer(&server));
        ASSERT_EQ(1u, GcApiStart(ExeAddrGetPort(&server)));
        started = true;
        ASSERT_TRUE(Pump([] { return GcAuthStatus(nullptr) == 0; }));
    }
    // Posted events (the account events reach the screen as broadcasts),
    // timers and flushes until the condition holds (bounded).
    template <class F>
    bool Pump(F condition) {
        // The loop gives up after 20 seconds rather than hanging the run.
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (;;) {
            EvtRunPosted(context);
            // Each round runs posted events and then flushes the client, so a broadcast caused by
            // a flush is seen on the next round. The condition is checked after both steps, and
            // Sleep(1) keeps the wait from spinning a core.
            GcApiFlush(16, 16);
            if (condition())
                return true;
            if (std::chrono::steady_clock::now() > end)
                return false;
            Sleep(1);
        }
    }
    std::vector<Heard> HeardCode(uint32_t code) const {
        std::vector<Heard> out;
        for (const Heard& h : s_heard)
            if (h.code == code)
                out.push_back(h);
        return out;
    }
    uint32_t PlaysHeard() {
        uint32_t n = 0;
        // Counts the play requests (id 10) the double received, so a play that was expected to
        // stay local can be shown not to reach the service.
        for (uint32_t id : auth->Ids())
            n += id == 10;
        return n;
    }
};

}  // namespace

TEST_F(UiChSelectNet, LoginListsTheCharactersAndPlaysOneThroughTheAccountService) {
    ASSERT_NO_FATAL_FAILURE(Start());
    GcPortalLoginStart(L"tester@veltrane.test", L"secret-pass", nullptr, nullptr);
    ASSERT_TRUE(Pump([] { return GcGetAccountTableValue(1) == 1; })) << "the login's account data";
    GcApi::CCharacter current = {};
    GcGetCharacterSummary(nullptr, &current);
    // Without a character named at the login, the first listed is the
    // account's current one.
    ASSERT_EQ(std::wstring(kNames[0]), current.name);

    HFrame scene = FrCreate(parent, 0, 5, Scene, 0, nullptr);
    FrSetRect(scene, {0, 0}, {1024, 768});
    // The screen reports its slot entries while being created, so they are in s_heard as soon as
    // FrCreate returns.
    HFrame screen = FrCreate(scene, 0x80, 1, CharSelectProc, 0, nullptr);
    // The strip in name order with a blank for the free slot (three slots).
    std::vector<std::wstring> added;
    for (const Heard& h : HeardCode(kCharSelectNotifyAddEntry.code))
        added.push_back(h.name);
    EXPECT_EQ(std::vector<std::wstring>({kNames[0], kNames[1], kNames[2]}),
              std::vector<std::wstring>(added.begin(), added.begin() + std::min<size_t>(3, added.size())));
    ASSERT_EQ(3u, added.size()) << "three characters in three slots: no blank";
    Array<wchar_t> source;
    // The slot-count text is compared by its encoded source words, not by rendered text.
    FrSend(FrGetChild(screen, kCharSelectChildSlotCount), kCtlTextGetSource, {}, &source);
    EXPECT_EQ(WordsOf(TextEncodeStringArgs(41843, 1, 3u, 2, 3u, 0)), Words(source.begin(), source.end()));

    // The current character plays at once, without asking the service.
    FrSend(screen, kCharSelectSelectName, kNames[0]);
    FrNotifyParent(FrGetChild(screen, kCharSelectChildPlay), kCtlBtnNotifyClicked.code, 0, 0);
    ASSERT_EQ(1u, HeardCode(kCharSelectNotifyPlay.code).size());
    EXPECT_EQ(std::wstring(kNames[0]), HeardCode(kCharSelectNotifyPlay.code)[0].name);
    EXPECT_EQ(SummaryOf(0), HeardCode(kCharSelectNotifyPlay.code)[0].data);

    // A character to be renamed opens the rename dialog and asks nothing.
    FrSend(screen, kCharSelectSelectName, kNames[2]);
    FrNotifyParent(FrGetChild(screen, kCharSelectChildPlay), kCtlBtnNotifyClicked.code, 0, 0);
    EXPECT_TRUE(FrGetChild(screen, kCharSelectChildRenameDialog));
    // The test removes the rename dialog directly and re-enables the screen before the next
    // selection.
    FrDestroy(FrGetChild(screen, kCharSelectChildRenameDialog));
    FrEnable(screen, 1);

    // A playable one is asked for (message 10); the service's answer lets
    // the screen hand its parent the play record with the stored summary.
    FrSend(screen, kCharSelectSelectName, kNames[1]);
    FrNotifyParent(FrGetChild(screen, kCharSelectChildPlay), kCtlBtnNotifyClicked.code, 0, 0);
    EXPECT_TRUE(FrGetChild(screen, kCharSelectChildPlayWait));
    ASSERT_TRUE(Pump([&] { return HeardCode(kCharSelectNotifyPlay.code).size() == 2; }));
    // Exactly one request 10 overall shows that the earlier current-character play did not ask the
    // service.
    EXPECT_EQ(1u, PlaysHeard());
    std::vector<AuthMessage> heard = auth->Messages();
    auto play = std::find_if(heard.begin(), heard.end(), [](const AuthMessage& m) { return m.id == 10; });
    ASSERT_NE(heard.end(), play);
    // The play request carries the character's name as text at word 8, up to 20 characters.
    EXPECT_EQ(std::wstring(kNames[1]), play->Text(8, 20));
    const Heard played = HeardCode(kCharSelectNotifyPlay.code)[1];
    EXPECT_EQ(std::wstring(kNames[1]), played.name);
    EXPECT_EQ(SummaryOf(1), played.data);
    // Once the answer arrives, the wait child is gone and the screen is enabled again.
    EXPECT_FALSE(FrGetChild(screen, kCharSelectChildPlayWait));
    EXPECT_TRUE(FrIsEnabled(screen));
    FrDestroy(scene);
}
