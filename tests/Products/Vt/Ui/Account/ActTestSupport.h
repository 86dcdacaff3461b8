#pragma once
#include "ActDlgLogin.h"
#include "ActDlgValidation.h"
#include "ActFrLogin.h"
#include "ActLocal.h"
#include "ConstEula.h"
#include "ConstTableSwap.h"
#include "EvtApi.h"
#include "CtlButton.h"
#include "CtlEdit.h"
#include "CtlTextMl.h"
#include "DlgMsg.h"
#include "UiShellCodes.h"
#include "FrCodes.h"
#include "FrTime.h"
#include "LogWatch.h"
#include "PortalApi.h"
#include "TextLocal.h"
#include "Prop.h"
#include "Param.h"
#include "PrApi.h"
#include "UiAllStrings.h"
#include <map>
#include <string>
#include <vector>

// The login screen and dialog on the product dialogs' fixture, with every
// service of another module replaced by a recorder that writes each call as
// a line ("GcSessionReset", "GcCancelRequests 1", ...) and answers what the
// test sets. The dialogs that follow a login are plain frames that keep
// their creation value; error dialogs are plain frames too, and their calls
// are written as "Error <child> <event> <result>".
namespace ActTest {

inline std::vector<std::string> s_calls;
inline int32_t s_queryResult, s_region, s_territory, s_locale, s_install;
inline uint32_t s_userLanguage, s_textLanguage, s_passwordLength;
inline std::map<int32_t, uintptr_t> s_created;  // creation value by child id
inline std::wstring s_account, s_password, s_security, s_character, s_current, s_sessionAccount;
// The portal's game accounts, the one in use, and the password the
// address change was given.
inline std::vector<std::wstring> s_gameAccounts;
inline std::wstring s_gameAccountInUse, s_changePassword;

inline std::string Narrow(const wchar_t* s) {
    std::string out;
    for (; s && *s; ++s)
        out.push_back(*s < 128 ? char(*s) : '?');
    return out;
}
inline void Call(const std::string& line) { s_calls.push_back(line); }

// The validation dialog's creation record, read while it is valid when a
// test asks (others give the rows values that are no records).
inline ActValidationCreate s_validation;
inline bool s_readValidation;

inline uintptr_t Dialog(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kFrCodeCreate.code) {
        const uintptr_t value = *reinterpret_cast<const uintptr_t*>(w);
        s_created[FrGetChildId(m->frame)] = value;
        if (FrGetChildId(m->frame) == kActFrLoginFirstDialog + int32_t(kActRowValidationError) && s_readValidation)
            s_validation = *reinterpret_cast<const ActValidationCreate*>(value);
    }
    return m->code >= kFrFirstControlCode ? 0 : FrDefProc(m, w, l);
}

inline ActLoginServices Double() {
    ActLoginServices d = ActRealServices();
    d.portalLoginStart = [](const wchar_t* a, const wchar_t* p, const wchar_t* c, const wchar_t* s) -> int32_t {
        s_account = a ? a : L"(null)";
        s_password = p ? p : L"(null)";
        s_character = c ? c : L"(null)";
        s_security = s ? s : L"(null)";
        Call("GcPortalLoginStart");
        return 1;
    };
    d.setPasswordLength = [](uint32_t n) { s_passwordLength = n; };
    d.submitCode = [](const wchar_t* c, uint32_t r) { Call("GcSubmitCode " + Narrow(c) + " " + std::to_string(r)); };
    d.cardAnswer = [](const wchar_t* a) { Call("GcCardAnswer " + Narrow(a)); };
    d.eulaAccept = [](uint32_t v) { Call("GcEulaAccept " + std::to_string(v)); };
    d.chooseGameAccount = [](const wchar_t* n) { Call("GcChooseGameAccount " + Narrow(n)); };
    d.cancelRequests = [](uint32_t k) { Call("GcCancelRequests " + std::to_string(k)); };
    d.sessionReset = [] { Call("GcSessionReset"); };
    d.queryRegion = [](int32_t* r) {
        Call("GcQueryRegion");
        if (s_queryResult == 0)
            *r = s_region;
        return s_queryResult;
    };
    d.accountTerritory = [] { return s_territory; };
    d.getAccountName = [](wchar_t* out, uint32_t capacity) {
        if (capacity)
            wcsncpy(out, s_sessionAccount.c_str(), capacity - 1)[capacity - 1] = 0;
    };
    d.currentCharacter = [](wchar_t* out, uint32_t capacity) {
        if (capacity)
            wcsncpy(out, s_current.c_str(), capacity - 1)[capacity - 1] = 0;
    };
    d.gameAccountList = [](PortalAccountList* out) {
        static std::vector<wchar_t> names;
        names.assign(s_gameAccounts.size() * kPortalGameAccountChars, 0);
        for (size_t i = 0; i < s_gameAccounts.size(); ++i)
            wcsncpy(names.data() + i * kPortalGameAccountChars, s_gameAccounts[i].c_str(), kPortalGameAccountChars - 1);
        *out = {names.empty() ? nullptr : names.data(), uint32_t(s_gameAccounts.size())};
    };
    d.gameAccountInUse = [](wchar_t* out, uint32_t capacity) {
        if (capacity)
            wcsncpy(out, s_gameAccountInUse.c_str(), capacity - 1)[capacity - 1] = 0;
    };
    d.resendValidation = [] { Call("GcResendValidation"); };
    d.changeEmail = [](const wchar_t* address, const wchar_t* password) {
        Call("GcChangeEmail " + Narrow(address));
        s_changePassword = password ? password : L"(null)";
    };
    d.localeRegion = [] {
        Call("OsGetLocaleRegion");
        return s_locale;
    };
    d.userLanguage = [] { return s_userLanguage; };
    d.textLanguage = [] { return s_textLanguage; };
    d.installTerritory = [] { return s_install; };
    d.documentsDir = [](wchar_t* out, uint32_t capacity) {
        if (capacity)
            out[0] = 0;
    };
    d.friendReset = [] { Call("FriendClear"); };
    d.resetChapterMasks = [] { Call("MsCliResetChapterMasks"); };
    d.openUrl = [](uint32_t link) { Call("UiOpenUrl " + std::to_string(link)); };
    d.stopSounds = [](uint32_t ms) { Call("SndStopAll " + std::to_string(ms)); };
    d.startNetDiag = [](const wchar_t*) { Call("DiagRun"); };
    d.showEventError = [](HFrame parent, int32_t child, uint32_t event, const LoginReply* reply) {
        Call("Error " + std::to_string(child) + " " + std::to_string(event) + " " + std::to_string(reply->result));
        FrCreate(parent, 0, child, Dialog, 0, nullptr);
    };
    d.showRequestError = [](HFrame parent, int32_t child, uint32_t event, uint32_t result) {
        Call("Error " + std::to_string(child) + " " + std::to_string(event) + " " + std::to_string(result));
        FrCreate(parent, 0, child, Dialog, 0, nullptr);
    };
    for (uint32_t row = 0; row < kActRowCount; ++row)
        if (row != kActRowLogin)
            d.rows[row] = Dialog;
    d.motd = Dialog;
    d.waitDialog = Dialog;
    return d;
}

// The system's input method stays out of the tests' edit boxes.
inline const CtlEditImeOps kNoIme = {
    [](uint32_t, uint32_t) {}, [](const wchar_t*, uint32_t) {}, [](uint32_t, uint32_t, uint32_t) {},
    [](int32_t, int32_t, int32_t, int32_t) {}, [](uint32_t, uint32_t) {}, [](uint32_t) {},
};

inline void Reset() {
    s_calls.clear();
    s_created.clear();
    s_queryResult = 1;  // no server value yet
    s_region = -1;
    s_territory = -1;
    s_locale = -1;
    s_install = -1;
    s_userLanguage = s_textLanguage = 0;
    s_passwordLength = 0;
    s_account.clear();
    s_password.clear();
    s_security.clear();
    s_character.clear();
    s_current.clear();
    s_sessionAccount.clear();
    s_validation = {};
    s_readValidation = false;
    s_gameAccounts.clear();
    s_gameAccountInUse.clear();
    s_changePassword.clear();
}

}  // namespace ActTest

class ActLoginFixture : public UiTest::UiAllTexts {
protected:
    ActLoginServices saved{};
    LogWatch log;
    bool LogSaw(const wchar_t* text) const { return log.Count(text) > 0; }

    void SetUp() override {
        UiTest::UiAllTexts::SetUp();
        ActTest::Reset();
        saved = *ActGetServices();
        *ActGetServices() = ActTest::Double();
        ParamSetString(kParamEmail, L"");
        ParamSetString(kParamCharacter, L"");
        CtlEditSetImeOps(&ActTest::kNoIme);
    }
    void TearDown() override {
        // The bare context is made without a generator, so one found here was
        // lent by the test from its own storage and must be taken back first:
        // the context's end would hand the heap an address it never gave out.
        EXPECT_EQ(nullptr, PropGet(kPropSlotRandom)) << "the test's generator is still the context's";
        PropSet(kPropSlotRandom, nullptr);
        CtlEditSetImeOps(nullptr);
        ParamSetString(kParamEmail, L"");
        ParamSetString(kParamCharacter, L"");
        *ActGetServices() = saved;
        UiTest::UiAllTexts::TearDown();
    }
    std::vector<std::string> Calls() const { return ActTest::s_calls; }
    // The calls without the region questions, which every refresh of the
    // account field's suffix asks.
    std::vector<std::string> Actions() const {
        std::vector<std::string> out;
        for (const std::string& c : ActTest::s_calls)
            if (c != "GcQueryRegion")
                out.push_back(c);
        return out;
    }
    bool Called(const std::string& line) const {
        for (const std::string& c : ActTest::s_calls)
            if (c == line)
                return true;
        return false;
    }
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
    // One time step and draw of the frame layer.
    static void Draw(uint32_t ms) {
        EvtInfo step = {0, kEvtTimeStep, 4, nullptr, nullptr};
        FrOnTimeStep(&step, &ms);
        uint32_t counters[2] = {};
        EvtInfo info = {0, kEvtDraw, 4, nullptr, counters};
        FrOnDraw(&info, &ms);
    }
};
