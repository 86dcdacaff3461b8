#include "ActTestSupport.h"
#include "ActNetTestSupport.h"
#include "AuthServerDouble.h"
#include "CptSha.h"
#include "File.h"
#include "FileCloseWait.h"
#include "FrCodes.h"
#include "FrLocal.h"
#include "GcApi.h"
#include "GcAuth.h"
#include "GcConn.h"
#include "GcLocal.h"
#include "GcPortal.h"
#include "MsgConn.h"
#include "TempFolderTest.h"
#include "TestMachineLock.h"
#include <chrono>
#include <fstream>
#include <memory>
#include <mutex>

#include "../../Client/Account/AuthMessageCases.inc"

// The login screen against the account client itself: the project's own
// portal library (pinned and carried in the archive as the client does)
// hands out the token, and the authentication double on loopback answers
// the token login with the reply the case chooses.
namespace {

using namespace ActTest;

template <size_t N>
std::vector<uint8_t> V(const uint8_t (&a)[N]) {
    return std::vector<uint8_t>(a, a + N);
}

class ArchiveFolder : public TempFolderTest {
public:
    ArchiveFolder() : TempFolderTest(L"ActLoginNet") {}
    void TestBody() override {}
    using TempFolderTest::SetUp;
    using TempFolderTest::TearDown;
    std::wstring Path(const wchar_t* name) const { return dir + name; }
};

class ActLoginNet : public ActLoginFixture {
protected:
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
        ActLoginFixture::SetUp();
        // The account client and the portal are the real ones here.
        const ActLoginServices& real = ActRealServices();
        ActLoginServices* s = ActGetServices();
        s->portalLoginStart = real.portalLoginStart;
        s->setPasswordLength = real.setPasswordLength;
        s->cancelRequests = real.cancelRequests;
        s->sessionReset = real.sessionReset;
        s->accountTerritory = real.accountTerritory;
        context->flags = kEvtCtxMain;
        ASSERT_TRUE(MsgServerKeySet(sizeof kTestServerKeyBlob, kTestServerKeyBlob));
        ASSERT_NO_FATAL_FAILURE(ActNetTest::InstallLibrary());
    }
    void TearDown() override {
        if (started) {
            GcApiShutdown();
            EvtRunPosted(context);
        }
        auth.reset();
        ActNetTest::Unpin();
        MsgServerKeySet(0, nullptr);
        ActLoginFixture::TearDown();
        FileArchiveSetDefault(nullptr);
        if (archive)
            CloseFileAndWait(archive);
        folder.TearDown();
    }
    void Start(const AuthServerDouble::Script& script) {
        auth = std::make_unique<AuthServerDouble>(script);
        ExeNetAddr server = auth->Address();
        ASSERT_TRUE(GcConnSetFixedServer(&server));
        ASSERT_EQ(1u, GcApiStart(ExeAddrGetPort(&server)));
        started = true;
        ASSERT_TRUE(Pump([] { return GcAuthStatus(nullptr) == 0; }));
    }
    // Posted events, timers and flushes until the condition holds (bounded).
    template <class F>
    bool Pump(F condition) {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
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
    static void Type(HFrame f, const std::wstring& chars) {
        for (wchar_t c : chars) {
            FrCharMsg msg = {uint32_t(c), 0, 0};
            FrSendToFrame(FrGetRecord(f), kFrCodeChar.code, uintptr_t(&msg), 0);
        }
    }
};

TEST_F(ActLoginNet, PortalLoginThroughTheScreen) {
    static const struct {
        const char* name;
        uint8_t status;
        uint8_t accepted;
        bool card;
        int32_t opened;  // -1: the screen is done
    } kCases[] = {
        {"every step passed", 0, 5, false, -1},
        {"card step", 0, 5, true, kActRowMatrixCard},
        {"agreement newer", 0, 4, false, kActRowEula},
        {"address not validated", 3, 5, true, kActRowValidationError},
    };
    // Territory 0's agreement is at version 5.
    std::vector<ConstEula::CEula> rows(1);
    rows[0].territory = 0;
    rows[0].version = 5;
    ConstTableSwap eulas(ConstEulaTable(), rows);
    // What the double answers to the login, set between the cases. The
    // script owns a share of it: the double's thread never reaches the
    // test's locals, whatever order the two end in.
    struct Answer {
        std::mutex lock;
        std::vector<uint8_t> status, account;
        bool card = false;
        uint32_t answered = 0;  // logins answered in full
    };
    auto answer = std::make_shared<Answer>();
    AuthServerDouble::Script server;
    server.onMessage = [answer](AuthServerDouble& d, const AuthMessage& m) {
        if (m.id != 56)
            return;
        std::lock_guard<std::mutex> hold(answer->lock);
        d.SendRaw(answer->status);
        d.SendRaw(V(kServerMsg7));
        d.SendRaw(V(kServerMsg22));
        d.SendRaw(answer->account);
        if (answer->card)
            d.SendRaw({0x22, 0x00, 0x29, 0, 0, 0, 0, 0, 0, 0, 80, 0, 0, 0, 40, 0, 0, 0});
        d.SendRaw(V(kServerMsg27));
        ++answer->answered;
    };
    Start(server);
    uint32_t logins = 0;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        {
            std::lock_guard<std::mutex> hold(answer->lock);
            answer->status = V(kServerMsg20);
            answer->status[6] = c.status;
            answer->account = V(kServerMsg17);
            answer->account[answer->account.size() - 5] = c.accepted;
            answer->card = c.card;
        }
        notes.clear();
        HFrame screen = FrCreate(parent, 0x80, 0, ActFrLoginProc, 0, nullptr);
        HFrame dialog = FrGetChild(screen, kActFrLoginFirstDialog + kActRowLogin);
        HFrame page = ActCtlLoginHostGetPage(FrGetChild(dialog, kActDlgLoginChildHost));
        Type(FrGetChild(page, kActLoginChildAccount), L"Mixed@Example.com");
        Type(FrGetChild(page, kActLoginChildPassword), L"secret-pass");
        GcRequestSetLastSerial(40);  // the serial of the recorded replies
        FrNotify(FrGetChild(dialog, kActDlgLoginChildLogin), kCtlBtnNotifyClicked);
        const bool done = Pump([&] {
            if (c.opened >= 0)
                return ActFrLoginGetDialog(screen, uint32_t(c.opened)) != 0;
            for (const CtlTest::Note& n : notes)
                if (n.frame == screen && n.code == 6)
                    return true;
            return false;
        });
        ASSERT_TRUE(done);
        // The next case's answer is set only once this one went out whole.
        ++logins;
        ASSERT_TRUE(auth->WaitUntil([&] {
            std::lock_guard<std::mutex> hold(answer->lock);
            return answer->answered >= logins;
        }));
        const LoginScreenState* st = ActFrLoginGetState(screen);
        EXPECT_EQ(0u, st->reply.result);
        EXPECT_EQ(uint32_t(c.status), st->validationStatus);
        EXPECT_EQ(uint32_t(c.accepted), st->reply.eulaVersion);
        if (c.opened == kActRowMatrixCard) {
            const uint32_t* cells = reinterpret_cast<const uint32_t*>(s_created[kActFrLoginFirstDialog + c.opened]);
            EXPECT_EQ(0u, cells[0]);
            EXPECT_EQ(80u, cells[1]);
            EXPECT_EQ(40u, cells[2]);
        }
        if (c.opened < 0) {
            EXPECT_FALSE(FrIsEnabled(screen));
        }
        // The dialog keeps no copy of the password once the login took it.
        EXPECT_EQ(0, log.Count(L"secret-pass"));
        FrDestroy(screen);
        GcSessionReset();
        EvtRunPosted(context);
    }
}

}  // namespace
