/*
 * Tests how error texts are composed from a kind, a code and a record, and which error dialogs
 * appear and what they tell their parent. SetUp saves the error services and installs the
 * functions defined here: the reconnect address comes from s_kept, opened pages and login-form
 * styles are recorded, territory names are 500 plus the territory, and the account's territory is
 * 3. GetText also checks that the out code equals the record's code. UiErrorShown adds readable
 * templates so the composed strings can be compared as plain text, while the other tests compare
 * encoded words. The death test uses the plain frame fixture, since the check fails before any
 * frame or text is needed.
 */
#include "FrCodes.h"
#include "UiError.h"
#include "UiRootLocal.h"
#include "UiCtlDialog.h"
#include "UiAllStrings.h"
#include "UiFrameTest.h"
#include "CtlTextMl.h"
#include "CtlView.h"
#include "DlgMsg.h"
#include "EncodedWords.h"
#include "FrRect.h"
#include "LogLines.h"
#include <cstring>

namespace {

using namespace UiTest;

ExeNetAddr s_kept;                 // the reconnect file's address
std::vector<uint32_t> s_opened;    // web addresses opened
std::vector<uint32_t> s_formStyles;  // login forms made, by style

// Copies the first 24 bytes of s_kept; an all-zero s_kept stands for no reconnect address.
void ReadKept(uint8_t out[24]) { memcpy(out, &s_kept, 24); }
void OpenUrl(uint32_t id) { s_opened.push_back(id); }
// So territory 2 names text 502 and the account's territory 3 names 503.
uint32_t TerritoryName(int32_t territory) { return 500 + uint32_t(territory); }
uint32_t AccountTerritory() { return 3; }
// Records the style of each create message and otherwise behaves as a default frame.
uintptr_t LoginForm(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kFrCodeCreate.code)
        s_formStyles.push_back(m->style);
    return FrDefProc(m, w, l);
}

ExeNetAddr Address(const wchar_t* text) {
    ExeNetAddr a{};
    // 6112 is the port used when the text names none; parsing must succeed.
    EXPECT_TRUE(ExeAddrParse(&a, text, 6112));
    return a;
}

Words Text(uint32_t id) { return WordsOf(TextEncodeString(id)); }
// Encodes text as the argument of string 8, whose template in UiErrorShown is the argument alone,
// so the literal shows unchanged.
const uint16_t* Literal(const wchar_t* text) { return TextEncodeStringArgs(8, 7, text, 0); }

class UiError : public UiAllTexts {
protected:
    UiErrorServices saved{};
    void SetUp() override {
        UiAllTexts::SetUp();
        // Kept so TearDown can put back whatever services were installed before.
        saved = *UiErrorGetServices();
        *UiErrorGetServices() = {ReadKept, OpenUrl, TerritoryName, AccountTerritory, LoginForm};
        s_kept = {};
        s_opened.clear();
        s_formStyles.clear();
    }
    void TearDown() override {
        *UiErrorGetServices() = saved;
        UiAllTexts::TearDown();
    }
    static Words GetText(uint32_t kind, const UiErrorRecord& record) {
        uint32_t code = 0;
        // The out code must come back equal to the record's code, whatever kind is asked for.
        Words words = WordsOf(UiErrorGetText(kind, &record, &code));
        EXPECT_EQ(record.code, code);
        return words;
    }
    static UiErrorRecord Record(uint32_t code, const wchar_t* name = L"", uint32_t detail = 0) {
        UiErrorRecord r{};
        r.code = code;
        // The record is zeroed first, and at most 63 characters are copied.
        wcsncpy(r.name, name, 63);
        r.detail = detail;
        return r;
    }
};
// Death tests need no frames or texts: the check comes first.
using UiErrorDeathTest = UiFrameTest;

// The display text of an encoded string (everything is in the cache).
std::wstring Shown(const uint16_t* text) {
    std::wstring out;
    // The callback assigns the decoded display text into out; the tick then lets the cache
    // advance.
    TextDecodeString(text, [](void* to, const wchar_t* t) { *static_cast<std::wstring*>(to) = t; }, &out);
    TextCacheTick(32);
    return out;
}

// The composed texts as the player reads them, with templates that show
// where each argument lands.
class UiErrorShown : public UiError {
protected:
    void SetUp() override {
        // Each id maps to a template whose %str and %num places show where each argument lands in
        // the composed text.
        texts = {{8, L"%str1%"},          {17, L"help"},      {502, L"Ascalon"},
                 {1240, L"%str1% (%str2%)"}, {1241, L"%str1% at %str2%"}, {1258, L"Lost"},
                 {1257, L"Gone"},          {1295, L"Not in %str1%: %str2%"},
                 {1296, L"Not in %str1% at %str2%: %str3%"}, {1319, L"Banned %num1% h"},
                 {38864, L"%str1% at %str2% or %str3%"}, {79423, L"%str1% %num1%"}, {81877, L"days"}};
        UiError::SetUp();
    }
};

TEST_F(UiErrorShown, ArgumentsLandInTheirPlaces) {
    // The number is padded to three digits, so 5 shows as 005 in the (%str2%) place.
    EXPECT_EQ(L"Lost (005)", Shown(UiErrorAddNumber(5, TextEncodeString(1258))));
    UiErrorRecord r = Record(7);
    ExeAddrParse(&r.address, L"10.1.2.3:6112", 6112);
    ExeAddrParse(&s_kept, L"10.9.9.9:7000", 6112);
    // Kind 30 with code 7 appends both the record's address and the reconnect address; with s_kept
    // cleared only the record's remains.
    EXPECT_EQ(L"Gone at 10.1.2.3:6112 or 10.9.9.9:7000", Shown(UiErrorGetText(30, &r, &r.code)));
    s_kept = {};
    EXPECT_EQ(L"Gone at 10.1.2.3:6112", Shown(UiErrorGetText(30, &r, &r.code)));
    r = Record(8);
    r.territory = 2;
    // Territory 2 names text 502 through TerritoryName, and the reason is text 17.
    EXPECT_EQ(L"Not in Ascalon: help", Shown(UiErrorGetText(kUiErrKindLogin, &r, &r.code)));
    ExeAddrParse(&r.territoryAddress, L"10.4.4.4:6112", 6112);
    EXPECT_EQ(L"Not in Ascalon at 10.4.4.4:6112: help", Shown(UiErrorGetText(kUiErrKindLogin, &r, &r.code)));
    r = Record(45);
    r.banTime = 3600, r.banReason = 1;
    // A ban time of 3600 shows as 60 hours, and reason 25 switches to the days template with the
    // same 60.
    EXPECT_EQ(L"Banned 60 h", Shown(UiErrorGetText(kUiErrKindLogin, &r, &r.code)));
    r.banReason = 25;
    EXPECT_EQ(L"days 60", Shown(UiErrorGetText(kUiErrKindLogin, &r, &r.code)));
}

// Rows map a kind and code to a text id; named rows pass the record's name as a type-7 argument.
// An unlisted kind, such as 99, or an unlisted code falls back to 1272.
TEST_F(UiError, TextByKindAndCode) {
    struct Case {
        uint32_t kind, code, detail;
        uint32_t id;    // the text
        bool named;     // with the record's name as its argument
    };
    static const Case kCases[] = {
        {13, 22, 0, 1270, true},   {13, 23, 0, 1272, false},  {16, 22, 0, 1270, true},
        {16, 70, 0, 1252, false},  {18, 21, 0, 1277, true},   {18, 67, 0, 1278, true},
        {18, 68, 0, 1269, false},  {29, 19, 0, 1289, false},  {29, 19, 1, 1290, false},
        {29, 33, 0, 1291, false},  {37, 25, 0, 1273, true},   {37, 31, 0, 1275, true},
        {203, 29, 0, 1274, true},  {203, 232, 0, 88054, true}, {203, 235, 0, 87738, true},
        {37, 232, 0, 1272, false}, {99, 22, 0, 1272, false},
        // The generic table through a kind without texts of its own.
        {22, 3, 0, 1262, false},   {22, 4, 0, 1262, false},   {22, 10, 0, 1262, false},
        {22, 241, 0, 1262, false}, {22, 127, 0, 1262, false}, {22, 5, 0, 1258, false},
        {22, 104, 0, 1246, false}, {22, 186, 0, 47358, false}, {22, 247, 0, 99707, false},
        {22, 2, 0, 1272, false},   {22, 250, 0, 1272, false}, {22, 0x7FFFFFFF, 0, 1272, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " code " << c.code << " detail " << c.detail);
        Words want = c.named ? WordsOf(TextEncodeStringArgs(c.id, 7, L"Rurik", 0)) : Text(c.id);
        EXPECT_EQ(want, GetText(c.kind, Record(c.code, L"Rurik", c.detail)));
    }
    // Texts with a text as their argument.
    EXPECT_EQ(WordsOf(TextEncodeStringArgs(81872, 10, TextEncodeString(81862), 0)),
              WordsOf(UiErrorGenericText(128, nullptr)));
    EXPECT_EQ(WordsOf(TextEncodeStringArgs(31413, 10, TextEncodeString(31412), 0)),
              WordsOf(UiErrorGenericText(167, nullptr)));
    uint32_t flag = 1;
    // For code 5 the flag is cleared to 0.
    UiErrorGenericText(5, &flag);
    EXPECT_EQ(0u, flag);
}

TEST_F(UiError, LoginTexts) {
    struct Case {
        const char* what;
        uint32_t banTime, reason;
        uint32_t id;
        int hours;  // the number argument, -1 none
        bool days;  // {text 81877, h}
    };
    static const Case kCases[] = {
        {"no time left", 0, 1, 1271, -1, false},
        {"one second is an hour", 1, 1, 1319, 1, false},
        {"just under a year", 525540, 2, 1321, 8759, false},
        {"a year is permanent", 525541, 4, 1315, -1, false},
        {"permanent, other reason", 525541, 1, 1310, -1, false},
        {"permanent, reason 30", 600000, 30, 88053, -1, false},
        {"timed reason 25", 3600, 25, 79423, 60, true},
        {"timed, other reason", 3600, 3, 1323, 60, false},
        {"timed reason 22", 61, 22, 1334, 2, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        UiErrorRecord r = Record(45);
        r.banTime = c.banTime;
        r.banReason = c.reason;
        // The days case passes text 81877 as argument 10 ahead of the number, matching the "%str1%
        // %num1%" template above.
        Words want = c.days        ? WordsOf(TextEncodeStringArgs(c.id, 10, TextEncodeString(81877), 1, c.hours, 0))
                     : c.hours >= 0 ? WordsOf(TextEncodeStringArgs(c.id, 1, c.hours, 0))
                                    : Text(c.id);
        EXPECT_EQ(want, GetText(kUiErrKindLogin, r));
    }
    struct Other {
        uint32_t code, id, arg;
        bool named;
    };
    // Other login codes: named rows take the record's name, rows with arg take that text as an
    // argument, and the others are the text alone.
    static const Other kOthers[] = {
        {18, 1280, 0, false}, {21, 1277, 0, true},  {32, 1261, 0, false},  {128, 81872, 81862, false},
        {224, 81871, 0, false}, {225, 81873, 81864, false}, {226, 82873, 0, false}, {227, 89055, 0, false},
        {244, 99708, 0, true}, {249, 1272, 0, false}, {5, 1258, 0, false},
    };
    for (const Other& o : kOthers) {
        SCOPED_TRACE(testing::Message() << "login code " << o.code);
        Words want = o.named ? WordsOf(TextEncodeStringArgs(o.id, 7, L"Mhenlo", 0))
                     : o.arg ? WordsOf(TextEncodeStringArgs(o.id, 10, TextEncodeString(o.arg), 0))
                             : Text(o.id);
        EXPECT_EQ(want, GetText(kUiErrKindLogin, Record(o.code, L"Mhenlo")));
    }
}

TEST_F(UiError, LoginSuffixOnlyWithAFirstNumber) {
    struct Case {
        int16_t n0;
        uint16_t n1, n2;
        int16_t n3;
        const wchar_t* suffix;  // null: none
    };
    // The suffix is added only when diag0 is nonzero, even if later fields are set; n0 and n3
    // print signed and n1 and n2 unsigned.
    static const Case kCases[] = {
        {0, 7, 8, -9, nullptr},
        {0, 0, 0, 0, nullptr},
        {-3, 65535, 2, -32768, L"\n\n[-3:65535:2:-32768]"},
        {12, 0, 0, 0, L"\n\n[12:0:0:0]"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.n0 << ":" << c.n1 << ":" << c.n2 << ":" << c.n3);
        UiErrorRecord r = Record(18);
        r.diag0 = c.n0, r.diag1 = c.n1, r.diag2 = c.n2, r.diag3 = c.n3;
        Words want = c.suffix ? WordsOf(TextEncodeAppendArgs(TextEncodeString(1280), 8, 7, c.suffix, 0)) : Text(1280);
        EXPECT_EQ(want, GetText(kUiErrKindLogin, r));
    }
}

TEST_F(UiError, Addresses) {
    // a is the record's address and b the reconnect address in the cases below.
    const ExeNetAddr a = Address(L"10.1.2.3:6112"), b = Address(L"10.9.9.9:7000");
    struct Case {
        const char* what;
        uint32_t kind, code;
        const ExeNetAddr* given;  // the record's
        const ExeNetAddr* kept;   // the reconnect file's
        const wchar_t* first;
        const wchar_t* second;
    };
    // Only kind 30 with code 7 reads the reconnect address; when it equals the record's it appears
    // once, and kind 16 shows no address at all.
    const Case kCases[] = {
        {"one address", 22, 3, &a, nullptr, L"10.1.2.3:6112", nullptr},
        {"no address", 22, 3, nullptr, nullptr, nullptr, nullptr},
        {"the file's is read only for code 7", 22, 3, &a, &b, L"10.1.2.3:6112", nullptr},
        {"code 7: two addresses", 30, 7, &a, &b, L"10.1.2.3:6112", L"10.9.9.9:7000"},
        {"code 7 without the record's: the file's alone", 30, 7, nullptr, &b, L"10.9.9.9:7000", nullptr},
        {"code 7, equal addresses once", 30, 7, &a, &a, L"10.1.2.3:6112", nullptr},
        {"a kind without an address", 16, 3, &a, nullptr, nullptr, nullptr},
        {"login", 14, 18, &a, nullptr, L"10.1.2.3:6112", nullptr},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        UiErrorRecord r = Record(c.code);
        if (c.given)
            r.address = *c.given;
        // Cleared when the case has no reconnect address, so nothing from an earlier case is read.
        s_kept = c.kept ? *c.kept : ExeNetAddr{};
        const uint16_t* plain = UiErrorGenericText(c.code, nullptr);
        // Login code 18 uses text 1280 rather than the generic text.
        if (c.kind == 14)
            plain = TextEncodeString(1280);
        // Two addresses use template 38864, one uses 1241, and none leaves the plain text.
        Words want = c.second ? WordsOf(TextEncodeStringArgs(38864, 10, plain, 11, Literal(c.first), 12,
                                                              Literal(c.second), 0))
                     : c.first ? WordsOf(TextEncodeStringArgs(1241, 10, plain, 11, Literal(c.first), 0))
                               : WordsOf(plain);
        EXPECT_EQ(want, GetText(c.kind, r));
    }
}

TEST_F(UiError, TerritoryTextShowsItsAddressInstead) {
    const ExeNetAddr server = Address(L"10.1.2.3:6112"), territory = Address(L"10.4.4.4:6112");
    UiErrorRecord r = Record(8);
    r.address = server;
    r.territory = 2;
    // Without a territory address: the server's is appended.
    Words without = WordsOf(TextEncodeStringArgs(
        1241, 10,
        TextEncodeStringArgs(1295, 10, TextEncodeString(502), 11, TextEncodeString(17), 0), 11,
        Literal(L"10.1.2.3:6112"), 0));
    EXPECT_EQ(without, GetText(kUiErrKindLogin, r));
    // With one: shown in the text, and no server address appended.
    r.territoryAddress = territory;
    Words with = WordsOf(TextEncodeStringArgs(1296, 10, TextEncodeString(502), 11, Literal(L"10.4.4.4:6112"), 12,
                                              TextEncodeString(17), 0));
    EXPECT_EQ(with, GetText(kUiErrKindLogin, r));
    // Operation kind 35 names the account's territory.
    r = Record(8);
    Words account = WordsOf(TextEncodeStringArgs(1295, 10, TextEncodeString(503), 11, TextEncodeString(17), 0));
    EXPECT_EQ(account, GetText(kUiErrKindTerritory, r));
}

TEST_F(UiError, NumbersAndArgumentTexts) {
    const uint16_t* inner = TextEncodeString(1258);
    // Padding applies only below three digits; 1234 keeps all four.
    EXPECT_EQ(WordsOf(TextEncodeStringArgs(1240, 10, inner, 8, L"005", 0)), WordsOf(UiErrorAddNumber(5, inner)));
    EXPECT_EQ(WordsOf(TextEncodeStringArgs(1240, 10, inner, 8, L"1234", 0)), WordsOf(UiErrorAddNumber(1234, inner)));
    static const struct {
        uint32_t code, id;
    } kArgs[] = {{25, 1273}, {29, 1274}, {31, 1275}};
    // Only codes 25, 29 and 31 take the argument; code 5 ignores it.
    for (auto c : kArgs) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(WordsOf(TextEncodeStringArgs(c.id, 7, L"Gwen", 0)), WordsOf(UiErrorTextWithArg(c.code, L"Gwen")));
    }
    EXPECT_EQ(Text(1258), WordsOf(UiErrorTextWithArg(5, L"Gwen")));
}

TEST_F(UiError, DialogKindByCode) {
    // Code 14: the account login form, no text and no number.
    HFrame relogin = UiErrorCreateDialog(parent, 14, TextEncodeString(1258), 14);
    EXPECT_TRUE(FrHasHandler(relogin, UiErrorReloginDialogProc));
    EXPECT_EQ(uint32_t(kUiErrStyleNumbered), FrGetRecord(relogin)->style & 0xFFFF);
    ASSERT_EQ(std::vector<uint32_t>{0x30}, s_formStyles);
    EXPECT_FALSE(FrGetChild(relogin, 1));
    // Code 104: two buttons.
    HFrame choice = UiErrorCreateDialog(parent, 15, TextEncodeString(1246), 104);
    EXPECT_TRUE(FrHasHandler(choice, UiErrorChoiceDialogProc));
    EXPECT_EQ(uint32_t(kUiErrStyle), FrGetRecord(choice)->style & 0xFFFF);
    // Both buttons sit in child 0, which has the dialog look.
    HFrame box = FrGetChild(choice, 0);
    ASSERT_TRUE(box);
    EXPECT_TRUE(FrGetChild(box, kDlgMsgChildButton2));
    EXPECT_TRUE(FrGetChild(box, kDlgMsgChildButton5));
    EXPECT_TRUE(FrHasHandler(box, UiCtlDialogProc));
    // Others: one button; 227 with its own style.
    static const struct {
        uint32_t code, style;
    } kOne[] = {{7, 0xA0}, {227, 0x20A0}, {9999, 0xA0}};
    for (auto c : kOne) {
        SCOPED_TRACE(c.code);
        HFrame f = UiErrorCreateDialogForCode(parent, 20, c.code);
        EXPECT_TRUE(FrHasHandler(f, UiErrorDialogProc));
        EXPECT_EQ(c.style, FrGetRecord(f)->style & 0xFFFF);
        HFrame body = FrGetChild(f, 0);
        ASSERT_TRUE(body);
        EXPECT_TRUE(FrGetChild(body, kDlgMsgChildButton5));
        EXPECT_FALSE(FrGetChild(body, kDlgMsgChildButton2));
        FrDestroy(f);
    }
}

TEST_F(UiError, OutcomesReachTheParentAndTheDialogCloses) {
    struct Case {
        const char* what;
        uint32_t code;
        uint32_t notification;  // from child 0
        uint32_t parentHears;   // 0: nothing, the dialog stays
    };
    // The one-button dialog reports 6; the two-button dialog reports 7 for button 5 and 6 for
    // button 2; the login form maps its own 6 and 7 to 7 and 6. Anything else leaves the dialog
    // open.
    static const Case kCases[] = {
        {"one button", 7, kDlgMsgNotifyButton5.code, 6},
        {"one button, a link", 7, kDlgMsgNotifyLink.code, 0},
        {"two buttons, first", 104, kDlgMsgNotifyButton5.code, 7},
        {"two buttons, second", 104, kDlgMsgNotifyButton2.code, 6},
        {"re-login, done", 14, 6, 7},
        {"re-login, back", 14, 7, 6},
        {"re-login, other", 14, 9, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        notes.clear();
        HFrame f = UiErrorCreateDialogForCode(parent, 21, c.code);
        FrNotifyParent(FrGetChild(f, 0), c.notification, 0, 0);
        std::vector<Note> heard;
        // Only notes from this dialog with codes of 6 or more count as outcomes.
        for (const Note& n : notes)
            if (n.frame == f && n.code >= 6)
                heard.push_back(n);
        if (!c.parentHears) {
            EXPECT_TRUE(heard.empty());
            EXPECT_TRUE(FrIsValid(f));
            FrDestroy(f);
            continue;
        }
        ASSERT_EQ(1u, heard.size());
        EXPECT_EQ(c.parentHears, heard[0].code);
        EXPECT_FALSE(FrIsValid(f));
    }
}

TEST_F(UiError, HelpLinksOpenTheirPages) {
    HFrame f = UiErrorCreateDialogForCode(parent, 21, 7);
    HFrame body = FrGetChild(f, 0);
    // Eleven link numbers give nine opened pages, so two of them open nothing, and no link closes
    // the dialog.
    for (uint32_t link = 0; link <= 10; ++link)
        FrNotify(body, kDlgMsgNotifyLink, link);
    EXPECT_EQ((std::vector<uint32_t>{17, 8, 37, 13, 14, 16, 18, 11, 12}), s_opened);
    EXPECT_TRUE(FrIsValid(f));
}

TEST_F(UiError, BodyStyleFollowsTheDialogStyle) {
    // A modal dialog drops the icon, a wide one gets a wide body, and every body stays open.
    static const struct {
        uint32_t modal, wide;
        bool icon, wideBody;
    } kCases[] = {{0, 0, true, false}, {1, 0, false, false}, {0, 1, true, true}, {1, 1, false, true}};
    for (auto c : kCases) {
        SCOPED_TRACE(testing::Message() << "modal " << c.modal << " wide " << c.wide);
        HFrame f = UiShowErrorDialog(parent, 22, TextEncodeString(1258), c.modal, c.wide);
        uint32_t body = FrGetRecord(FrGetChild(f, 0))->style;
        EXPECT_EQ(c.icon, (body & kDlgMsgIconC) != 0);
        EXPECT_EQ(c.wideBody, (body & kDlgMsgWide) != 0);
        EXPECT_TRUE(body & kDlgMsgStayOpen);
        FrDestroy(f);
    }
}

TEST_F(UiError, ScreenManagerRecordsMakeTheirDialogs) {
    static const struct {
        const char* what;
        UiErrorData data;
        FrProc proc;
    } kCases[] = {
        {"a text id", {1382, 0, 3, 0, 0}, UiErrorDialogProc},
        {"a failed request", {0, 29, 19, 1, 0}, UiErrorDialogProc},
        {"re-login", {0, 29, 14, 0, 0}, UiErrorReloginDialogProc},
        {"a choice", {0, 29, 104, 0, 0}, UiErrorChoiceDialogProc},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        HFrame f = FrCreate(parent, 0, 23, UiErrorScreenProc, uintptr_t(&c.data), nullptr);
        EXPECT_TRUE(FrHasHandler(f, c.proc));
        EXPECT_TRUE(FrGetChild(f, 0));
        FrDestroy(f);
    }
}

// A text record with an argument shows the text with the argument's text
// in its first text place (the language the account may no longer use).
TEST_F(UiError, ATextRecordCarriesItsArgument) {
    static const struct {
        const char* what;
        UiErrorData data;
        uint32_t argument;  // 0: the text alone
    } kCases[] = {
        {"with an argument", {1382, 0, 0, 0, 100300}, 100300},
        {"without", {1382, 0, 3, 0, 0}, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        HFrame f = FrCreate(parent, 0, 23, UiErrorScreenProc, uintptr_t(&c.data), nullptr);
        HFrame view = FrGetChild(FrGetChild(f, 0), kDlgMsgChildText);
        ASSERT_NE(0u, view);
        // The source text is copied up to its terminator, then terminated again for comparison
        // with the encoded words.
        Array<wchar_t> source;
        FrSend(CtlViewGetContent(view), kCtlTextMlGetSource, {}, &source);
        Words shown;
        for (uint32_t i = 0; i < source.count && source.data[i]; ++i)
            shown.push_back(uint16_t(source.data[i]));
        shown.push_back(0);
        source.Free();
        // With an argument, the argument's text goes in as a type-10 argument of 1382.
        const uint16_t* want = c.argument ? TextEncodeStringArgs(1382, 10, TextEncodeString(c.argument), 0)
                                          : TextEncodeString(1382);
        EXPECT_EQ(WordsOf(want), shown);
        FrDestroy(f);
    }
}

TEST_F(UiErrorDeathTest, TextNeedsItsOutCode) {
    UiErrorRecord r{};
    r.code = 5;
    // A null out code fails the check; the death message must contain 1428.
    EXPECT_DEATH(UiErrorGetText(22, &r, nullptr), "1428");
}

}  // namespace
