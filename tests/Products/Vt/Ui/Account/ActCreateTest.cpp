/*
 * Tests account creation: the pure e-mail/password checks and address validity, the address page's
 * country list and its fill/edit state, the e-mail page rechecking after each typed character, and
 * the wizard's page flow, create request, result event and cancels. Pages and wizard run on
 * ActAccountFixture, whose recorder services log calls such as GcCreateAccount and
 * GcSetAccountAddress. The tests drive frames by sending char messages and button notifications,
 * then read state back through getters. ToEmailPage is the shared path to an e-mail page with
 * Create enabled.
 */
#include "ActAccountTestSupport.h"
#include "ActCreate.h"
#include "ConstAccount.h"
#include "ConstTableSwap.h"
#include "CtlDropList.h"
#include "CtlEdit.h"
#include "FrCodes.h"
#include "FrKey.h"
#include "FrLocal.h"
#include "GcApi.h"

namespace {

using namespace ActAcct;

// Children of the pages the tests type into.
constexpr int32_t kEmailEdit = 3, kEmailVerifyEdit = 5, kPasswordEdit = 7, kPasswordVerifyEdit = 9;
// Children of the address page.
constexpr int32_t kCityEdit = 10, kCountryList = 14;

TEST(ActCrEmail, Checks) {
    static const struct {
        const char* name;
        const wchar_t *email, *verify, *password, *passwordVerify;
        ActCrEmailChecks expected;
    } kCases[] = {
        {"all pass", L"me@example.com", L"me@example.com", L"sevenxx", L"sevenxx", {true, true, true, true}},
        {"upper case passes check 1", L"Me@Example.COM", L"Me@Example.COM", L"sevenxx", L"sevenxx",
         {true, true, true, true}},
        {"a space fails check 1", L"m e@example.com", L"m e@example.com", L"sevenxx", L"sevenxx",
         {false, false, true, true}},
        {"no dot after the at sign", L"me@example", L"me@example", L"sevenxx", L"sevenxx",
         {false, false, true, true}},
        {"verify differs in case only", L"Me@Example.com", L"me@example.com", L"sevenxx", L"sevenxx",
         {true, false, true, true}},
        {"six characters fail check 3", L"me@example.com", L"me@example.com", L"sixxxx", L"sixxxx",
         {true, true, false, false}},
        {"seven characters pass", L"me@example.com", L"me@example.com", L"1234567", L"1234567",
         {true, true, true, true}},
        {"password verify differs", L"me@example.com", L"me@example.com", L"1234567", L"1234568",
         {true, true, true, false}},
        {"password verify differs in case", L"me@example.com", L"me@example.com", L"Abcdefg", L"abcdefg",
         {true, true, true, false}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const ActCrEmailChecks got = ActCrEmailCheck(c.email, c.verify, c.password, c.passwordVerify);
        EXPECT_EQ(c.expected.email, got.email);
        EXPECT_EQ(c.expected.emailVerify, got.emailVerify);
        EXPECT_EQ(c.expected.password, got.password);
        EXPECT_EQ(c.expected.passwordVerify, got.passwordVerify);
    }
}

// Fills every field with a value that passes; each Validity case then changes a single field.
AddressRecord Full() {
    AddressRecord r = {};
    wcscpy(r.firstName, L"Ada");
    wcscpy(r.lastName, L"Lovel");
    wcscpy(r.address1, L"1 Road");
    wcscpy(r.address2, L"Flat 2");
    wcscpy(r.postalCode, L"12345");
    wcscpy(r.city, L"Town");
    wcscpy(r.countryCode, L"DE");
    return r;
}

// Either address line alone is enough, but not neither; every other field must be non-empty, and
// the country code "__" is refused.
TEST(ActCrAddress, Validity) {
    static const struct {
        const char* name;
        void (*change)(AddressRecord*);
        bool valid;
    } kCases[] = {
        {"every field", [](AddressRecord*) {}, true},
        {"only address line 2", [](AddressRecord* r) { r->address1[0] = 0; }, true},
        {"only address line 1", [](AddressRecord* r) { r->address2[0] = 0; }, true},
        {"no address line", [](AddressRecord* r) { r->address1[0] = r->address2[0] = 0; }, false},
        {"empty postal code", [](AddressRecord* r) { r->postalCode[0] = 0; }, false},
        {"empty first name", [](AddressRecord* r) { r->firstName[0] = 0; }, false},
        {"empty last name", [](AddressRecord* r) { r->lastName[0] = 0; }, false},
        {"empty city", [](AddressRecord* r) { r->city[0] = 0; }, false},
        {"country __", [](AddressRecord* r) { wcscpy(r->countryCode, L"__"); }, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        AddressRecord r = Full();
        c.change(&r);
        EXPECT_EQ(c.valid, ActCrAddressValid(r));
    }
}

class ActCreatePages : public ActAccountFixture {
protected:
    // A country table of the test's own, in no useful order; names read as
    // given (one in lower case: the order ignores case).
    std::vector<ConstCountry> countries = {
        {L"ZW", 1001}, {L"US", 1002}, {L"AL", 1003}, {L"GB", 1004}, {L"BA", 1005}, {L"ES", 1006},
        {L"IT", 1007}, {L"DE", 1008}, {L"FR", 1009}, {L"CA", 1010}, {L"AD", 1011},
    };
    ActCreatePages() {
        // Text 79 is the list's placeholder; texts 1001 to 1011 give the names, in the same order
        // as the codes above.
        texts[79] = L"(choose)";
        const wchar_t* names[] = {L"Zimbabwe", L"United States", L"albania", L"United Kingdom", L"Bosnia",
                                  L"Spain",    L"Italy",         L"Germany", L"France",         L"Canada",
                                  L"Andorra"};
        for (uint32_t k = 0; k < 11; ++k)
            texts[1001 + k] = names[k];
    }
    static void Type(HFrame f, const std::wstring& chars) {
        for (wchar_t c : chars) {
            FrCharMsg msg = {uint32_t(c), 0, 0};
            FrSendToFrame(FrGetRecord(f), kFrCodeChar.code, uintptr_t(&msg), 0);
        }
    }
    std::vector<uint32_t> Heard(HFrame from) const {
        std::vector<uint32_t> out;
        for (const CtlTest::Note& n : notes)
            if (n.frame == from && n.code >= 6)
                out.push_back(n.code);
        return out;
    }
    // Reads each entry into a zeroed 64-character buffer, so an entry cut off at the buffer's size
    // still ends in a terminator.
    static std::vector<std::wstring> ListTexts(HFrame list) {
        uint32_t count = 0;
        FrSend(list, kCtlDropListGetCount, &count);
        std::vector<std::wstring> out;
        for (uint32_t k = 0; k < count; ++k) {
            wchar_t text[64] = {};
            CtlDropListText get = {k, 64, text};
            FrSend(list, kCtlDropListGetText, &get);
            out.push_back(text);
        }
        return out;
    }
};

TEST_F(ActCreatePages, CountryListPlaceholderThenPreferredThenByName) {
    ConstTableSwap<ConstCountry> swap(ConstCountryTable(), countries);
    HFrame page = FrCreate(parent, 0, 0, ActCrAddressProc, 0, nullptr);
    for (int i = 0; i < 4; ++i)
        TextCacheTick(32);
    FrLayoutAll();
    // Expected order: the placeholder first, then Canada, France, Germany, Italy, Spain, United
    // Kingdom and United States sorted by name, then the rest sorted without regard to case, so
    // "albania" comes before "Andorra".
    EXPECT_EQ((std::vector<std::wstring>{L"(choose)", L"Canada", L"France", L"Germany", L"Italy", L"Spain",
                                         L"United Kingdom", L"United States", L"albania", L"Andorra", L"Bosnia",
                                         L"Zimbabwe"}),
              ListTexts(FrGetChild(page, kCountryList)));
    int32_t selected = -1;
    FrSend(FrGetChild(page, kCountryList), kCtlDropListGetSelection, &selected);
    EXPECT_EQ(0, selected);
}

// Filling by message with the lower-case code "de" stores "DE" and reports valid 1 and edited 0
// with notification 7; the outputs start at 9 so the test shows they were written.
TEST_F(ActCreatePages, FillingByCodeAloneIsNotReportedValid) {
    ConstTableSwap<ConstCountry> swap(ConstCountryTable(), countries);
    HFrame page = FrCreate(parent, 0, 0, ActCrAddressProc, 0, nullptr);
    notes.clear();
    AddressRecord r = Full();
    wcscpy(r.countryCode, L"de");  // the code matches without case
    FrSend(page, kActCrFillAddress, &r);
    uint32_t valid = 9, edited = 9;
    ASSERT_TRUE(ActCrAddressGetState(page, &valid, &edited));
    EXPECT_EQ(1u, valid);
    EXPECT_EQ(0u, edited);
    EXPECT_EQ(std::vector<uint32_t>{7}, Heard(page));
    AddressRecord back = {};
    FrSend(page, kActCrAddressGetRecord, {}, &back);
    EXPECT_EQ(std::wstring(L"DE"), back.countryCode);
    EXPECT_EQ(std::wstring(L"Flat 2"), back.address2);
    // The player's first edit makes the valid page count.
    notes.clear();
    // One typed character makes edited 1, and the last notification becomes 6.
    Type(FrGetChild(page, kCityEdit), L"s");
    ASSERT_TRUE(ActCrAddressGetState(page, &valid, &edited));
    EXPECT_EQ(1u, edited);
    ASSERT_FALSE(Heard(page).empty());
    EXPECT_EQ(6u, Heard(page).back());
}

TEST_F(ActCreatePages, EmailPageChecksAfterEveryEdit) {
    HFrame page = FrCreate(parent, 0, 5, ActCrEmailProc, 0, nullptr);
    Type(FrGetChild(page, kEmailEdit), L"Me@Example.com");
    ActCrEmailChecks checks = {};
    ASSERT_TRUE(ActCrEmailGetChecks(page, &checks));
    EXPECT_TRUE(checks.email);
    EXPECT_FALSE(checks.emailVerify);
    Type(FrGetChild(page, kEmailVerifyEdit), L"me@Example.com");
    ASSERT_TRUE(ActCrEmailGetChecks(page, &checks));
    EXPECT_FALSE(checks.emailVerify);
    Type(FrGetChild(page, kPasswordEdit), L"sixsix");
    Type(FrGetChild(page, kPasswordVerifyEdit), L"sixsix");
    ASSERT_TRUE(ActCrEmailGetChecks(page, &checks));
    EXPECT_FALSE(checks.password);
    EXPECT_FALSE(checks.passwordVerify);
    EXPECT_EQ(7u, Heard(page).back());
    // Mend the verify field and lengthen both passwords: all four pass.
    CtlEditSetText(FrGetChild(page, kEmailVerifyEdit), L"");
    // Type appends, so the password becomes "sixsix7"; notes are cleared before the last
    // character, so that only the one 6 sent on the final, all-passing recheck is heard.
    Type(FrGetChild(page, kEmailVerifyEdit), L"Me@Example.com");
    Type(FrGetChild(page, kPasswordEdit), L"7");
    notes.clear();
    Type(FrGetChild(page, kPasswordVerifyEdit), L"7");
    ASSERT_TRUE(ActCrEmailGetChecks(page, &checks));
    EXPECT_TRUE(checks.email && checks.emailVerify && checks.password && checks.passwordVerify);
    EXPECT_EQ(std::vector<uint32_t>{6}, Heard(page));
    ActCrEmailRecord record = {};
    FrSend(page, kActCrEmailGetRecord, {}, &record);
    EXPECT_EQ(std::wstring(L"Me@Example.com"), record.email);
    EXPECT_EQ(std::wstring(L"sixsix7"), record.password);
}

class ActCreateWizard : public ActCreatePages {
protected:
    // Passed by address as the wizard's creation parameter.
    int32_t region = 2;
    HFrame wizard = 0;

    void Open() {
        wizard = FrCreate(parent, 0, 1, ActCreateProc, uintptr_t(&region), nullptr);
        FrSetRect(wizard, {0, 0}, {800, 600});
        FrLayoutAll();
    }
    ActCreateState State() const {
        ActCreateState s = {};
        EXPECT_TRUE(ActCreateGetState(wizard, &s));
        return s;
    }
    HFrame Child(int32_t id) const { return FrGetChild(wizard, id); }
    void Click(int32_t id) { FrNotify(Child(id), kCtlBtnNotifyClicked); }
    // Through the first page and a valid address to a valid e-mail page.
    void ToEmailPage() {
        Open();
        FrNotify(Child(kActCreateChildFirst), kActCrFirstNotifyCreate);
        ASSERT_EQ(kActCreatePageAddress, State().page);
        AddressRecord r = Full();
        FrSend(Child(kActCreateChildAddress), kActCrFillAddress, &r);
        // Filling the address without an edit leaves next at -1 and Next disabled, as on the bare
        // page.
        EXPECT_EQ(-1, State().next);
        EXPECT_FALSE(FrIsEnabled(Child(kActCreateChildNext)));
        // Typing "s" marks the page edited and also makes the city "Towns", which is what the
        // later address call carries.
        Type(FrGetChild(Child(kActCreateChildAddress), kCityEdit), L"s");
        EXPECT_EQ(kActCreatePageEmail, State().next);
        EXPECT_TRUE(FrIsEnabled(Child(kActCreateChildNext)));
        Click(kActCreateChildNext);
        ASSERT_EQ(kActCreatePageEmail, State().page);
        EXPECT_FALSE(FrIsShown(Child(kActCreateChildAddress)));
        EXPECT_FALSE(FrIsEnabled(Child(kActCreateChildCreate)));
        HFrame email = Child(kActCreateChildEmail);
        Type(FrGetChild(email, kEmailEdit), L"new@example.com");
        Type(FrGetChild(email, kEmailVerifyEdit), L"new@example.com");
        Type(FrGetChild(email, kPasswordEdit), L"Seven77");
        Type(FrGetChild(email, kPasswordVerifyEdit), L"Seven77");
        EXPECT_TRUE(FrIsEnabled(Child(kActCreateChildCreate)));
    }
};

TEST_F(ActCreateWizard, StartsOnTheFirstPageWithTheRegion) {
    region = -1;
    Open();
    const ActCreateState s = State();
    EXPECT_EQ(kActCreatePageFirst, s.page);
    EXPECT_EQ(0, s.region);  // -1 is kept as 0
    EXPECT_TRUE(FrIsShown(Child(kActCreateChildFirst)));
    EXPECT_TRUE(FrIsShown(Child(kActCreateChildCancel)));
    EXPECT_FALSE(FrIsEnabled(Child(kActCreateChildNext)));
    // The e-mail page is created only when reached, and the first page has no Back child.
    EXPECT_EQ(0, FrGetChild(wizard, kActCreateChildEmail));
    // Back is not on the first page; cancel ends the wizard.
    EXPECT_EQ(0, FrGetChild(wizard, kActCreateChildPrev));
    notes.clear();
    Click(kActCreateChildCancel);
    EXPECT_EQ(std::vector<uint32_t>{6}, Heard(wizard));
    EXPECT_TRUE(Called("GcSessionReset"));
}

TEST_F(ActCreateWizard, CreatesTheAccountThenSendsTheAddress) {
    ToEmailPage();
    Click(kActCreateChildCreate);
    EXPECT_TRUE(Called("GcCreateAccount new@example.com"));
    EXPECT_EQ(std::wstring(L"Seven77"), s_password);
    EXPECT_TRUE(State().busy);
    EXPECT_TRUE(FrGetChild(wizard, kActCreateChildWait));
    // While busy, Back and the e-mail page are disabled, and a second click of Create sends
    // nothing.
    EXPECT_FALSE(FrIsEnabled(Child(kActCreateChildPrev)));
    EXPECT_FALSE(FrIsEnabled(Child(kActCreateChildEmail)));
    // A second press while the request runs sends nothing more.
    s_calls.clear();
    Click(kActCreateChildCreate);
    EXPECT_FALSE(Called("GcCreateAccount new@example.com"));
    PostWord(kGcEvtCreateAccount, 0);
    // Holds when the wait child is absent or being destroyed.
    EXPECT_EQ(0, FrGetChild(wizard, kActCreateChildWait) && !FrIsDestroying(FrGetChild(wizard, kActCreateChildWait)));
    EXPECT_TRUE(FrGetChild(wizard, kActCreateChildInfo));
    ASSERT_TRUE(Called("GcSetAccountAddress"));
    // The address goes out only after the create event reports result 0, as seven strings in
    // record order.
    EXPECT_EQ((std::vector<std::wstring>{L"Ada", L"Lovel", L"1 Road", L"Flat 2", L"12345", L"Towns", L"DE"}),
              s_address);
    notes.clear();
    FrNotify(Child(kActCreateChildInfo), kUiErrNotifyOk);
    EXPECT_EQ(std::vector<uint32_t>{6}, Heard(wizard));
    EXPECT_TRUE(Called("GcSessionReset"));
}

// Result 1 re-enables the page quietly. Result 29 shows an error recorded as "Error 18 13 29"
// (child, event, result), and Back stays disabled until that dialog's OK. Each case destroys its
// wizard so that ToEmailPage opens a fresh one.
TEST_F(ActCreateWizard, RefusalsAndCancels) {
    static const struct {
        const char* name;
        uint32_t result;
        const char* error;  // the error dialog's line, or null
    } kCases[] = {
        {"cancelled: silently enabled again", 1, nullptr},
        {"refused: the event's error", 29, "Error 18 13 29"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        s_calls.clear();
        ToEmailPage();
        Click(kActCreateChildCreate);
        PostWord(kGcEvtCreateAccount, c.result);
        EXPECT_FALSE(Called("GcSetAccountAddress"));
        EXPECT_FALSE(State().busy);
        if (c.error) {
            EXPECT_TRUE(Called(c.error));
            EXPECT_FALSE(FrIsEnabled(Child(kActCreateChildPrev)));
            FrNotify(Child(kActCreateChildError), kUiErrNotifyOk);
        }
        EXPECT_TRUE(FrIsEnabled(Child(kActCreateChildPrev)));
        EXPECT_TRUE(FrIsEnabled(Child(kActCreateChildCreate)));
        FrDestroy(wizard);
    }
    // The wait dialog's cancel cancels the creation request.
    ToEmailPage();
    Click(kActCreateChildCreate);
    // The wait dialog's second button sends GcCancelRequests with 0.
    FrNotify(Child(kActCreateChildWait), kDlgMsgNotifyButton2);
    EXPECT_TRUE(Called("GcCancelRequests 0"));
}

TEST_F(ActCreateWizard, BackFromTheEmailPageKeepsTheAddress) {
    ToEmailPage();
    Click(kActCreateChildPrev);
    EXPECT_EQ(kActCreatePageAddress, State().page);
    // next stays on the e-mail page, since the address is still valid and edited.
    EXPECT_EQ(kActCreatePageEmail, State().next);
    EXPECT_TRUE(FrIsShown(Child(kActCreateChildAddress)));
    EXPECT_FALSE(FrIsShown(Child(kActCreateChildEmail)));
}

TEST_F(ActCreateWizard, AnEventOfTheWrongSizeIsRefusedWithALine) {
    ToEmailPage();
    Click(kActCreateChildCreate);
    // A one-byte payload instead of the four-byte result word leaves the wizard busy, sends no
    // address and writes a log line naming ActCreateProc().
    Post(kGcEvtCreateAccount, "\x01", 1);
    EXPECT_TRUE(State().busy);
    EXPECT_TRUE(LogSaw(L"ActCreateProc()"));
    EXPECT_FALSE(Called("GcSetAccountAddress"));
}

}  // namespace
