/*
 * Tests two command-line parsers. The Param functions parse text against the client's switch table
 * into flag, number and string stores, which ParamGet* read and ParamSet* write. CmdParserCreate
 * builds a parser handle from a caller's ParamSwitch rows; CmdParse fills its values and reports
 * problems through an error callback, and CmdGet* and CmdIsGiven read the results. The tests cover
 * separators, combined tokens, value and count errors, response files named with @, reporting
 * without a callback, misuse asserts, and a child process that parses its own command line.
 */
#include "Cmd.h"
#include "Param.h"
#include "Str.h"
#include "TestChild.h"
#include "Log.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <bit>
#include <string>
#include <vector>

namespace {

// Parses with the client's table and reads the stores back.
void Parse(const wchar_t* text) {
    // Each call starts from the defaults: the empty text in the Flags cases reads windowed as 0
    // right after a case that set it.
    ParamParseText(text);
}

// Positional rows have no kCmdSwitch bit and no name, while switch rows are found by name. The
// last column is the index the getters take, and kCmdMatchCase makes -V match only in that case,
// as the -v error below shows.
const ParamSwitch kRows[] = {
    {kCmdRequired | kCmdString, nullptr, 1},
    {0x01 | kCmdUint, nullptr, 2},  // optional positional
    {kCmdSwitch | kCmdFloat, L"scale", 3},
    {kCmdSwitch | kCmdInt, L"offset", 4},
    {kCmdSwitch | kCmdFlag | kCmdDefaultOn, L"color", 5},
    {kCmdSwitch | kCmdFlag | kCmdMatchCase, L"V", 6},
    {kCmdSwitch | kCmdString, L"name", 100},  // beyond the index map: searched
};

// Collects each callback report in order, with the message and its kind at the same position.
struct Errors {
    std::vector<std::wstring> messages;
    std::vector<uint32_t> kinds;
};

// The two unnamed text arguments are ignored; user is the Errors object passed to CmdParse.
void CollectError(const wchar_t* message, uint32_t error, const wchar_t*, const wchar_t*, void* user) {
    Errors* errors = static_cast<Errors*>(user);
    errors->messages.push_back(message);
    errors->kinds.push_back(error);
}

// Returns 1 for any surplus positional, which lets "a 1 extra" parse without an error.
int32_t AcceptExtra(const wchar_t*, void*) {
    return 1;
}

// A response file in the temporary folder: UTF-16 with a byte-order mark
// unless asked otherwise. Returns its path.
std::wstring WriteResponseFile(const wchar_t* name, const std::wstring& text, bool mark = true) {
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    std::wstring path = std::wstring(folder) + name;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(INVALID_HANDLE_VALUE, file);
    // U+FEFF as the first character forms the byte-order mark. The byte count is characters times
    // two because wchar_t is two bytes on Windows, and CREATE_ALWAYS replaces a file left over
    // from an earlier run.
    std::wstring content = (mark ? std::wstring(1, L'\xFEFF') : std::wstring()) + text;
    DWORD written;
    WriteFile(file, content.data(), DWORD(content.size() * 2), &written, nullptr);
    CloseHandle(file);
    return path;
}

class CmdFixture : public testing::Test {
protected:
    // Each test gets a new parser, so values never carry from one test into another, and the
    // handle is closed after each test.
    void SetUp() override { parser = CmdParserCreate(kRows, uint32_t(std::size(kRows))); }
    void TearDown() override { HandleClose(parser); }
    bool Run(const wchar_t* text, CmdExtraArgProc extra = nullptr) {
        // The errors member is the user data, so CollectError fills it.
        return CmdParse(parser, extra, CollectError, text, &errors);
    }
    HCmdParser parser = nullptr;
    Errors errors;
};

}  // namespace

TEST(Param, NumberForms) {
    // The same value given through '=', ':', a space, no separator, a slash prefix in upper case,
    // and a quoted value after another switch.
    for (const wchar_t* text : {L"-fps=60", L"-fps:60", L"-fps 60", L"/FPS60", L"-windowed -fps \"60\""}) {
        SCOPED_TRACE(testing::Message() << static_cast<const void*>(text));
        Parse(text);
        EXPECT_EQ(60u, ParamGetNumber(kParamFps));
    }
    Parse(L"-port6112");
    EXPECT_EQ(6112u, ParamGetNumber(kParamPort));
    // Base 0 lets a 0x prefix select hexadecimal, so 0x10 reads as 16.
    Parse(L"-port=0x10");  // base 0
    EXPECT_EQ(16u, ParamGetNumber(kParamPort));
}

TEST(Param, Flags) {
    static const struct { const wchar_t* text; uint32_t windowed; } kCases[] = {
        {L"-windowed+", 1}, {L"-windowed-", 0}, {L"-windowed", 1}, {L"/WINDOWED", 1}, {L"", 0},
        {L"-wind", 0},        // no abbreviations
        {L"-windowedx", 1},   // no switch named x: the token fails, the flag before it stays
        {L"-bogus -windowed", 0},  // an unknown switch ends the parse
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << static_cast<const void*>(c.text));
        Parse(c.text);
        EXPECT_EQ(c.windowed, ParamGetFlag(kParamWindowed));
    }
}

TEST(Param, CombinedTokensAndLongestMatch) {
    // One token can hold several switches back to back: -nosoundui sets nosound and noui, and
    // noshaders, which is not named, stays 0.
    Parse(L"-nosoundui");
    EXPECT_EQ(1u, ParamGetFlag(kParamNoSound));
    EXPECT_EQ(1u, ParamGetFlag(kParamNoUi));
    EXPECT_EQ(0u, ParamGetFlag(kParamNoShaders));
    // A + or - after a flag sets or clears it, and the next name may follow directly:
    // -mutewindowed-lodfull sets mute, clears windowed and sets lodfull.
    Parse(L"-mutewindowed-lodfull");
    EXPECT_EQ(1u, ParamGetFlag(kParamMute));
    EXPECT_EQ(0u, ParamGetFlag(kParamWindowed));
    EXPECT_EQ(1u, ParamGetFlag(kParamLodFull));

    // The longest name wins, so -portaldll is not read as -portal followed by dll; the next parse
    // leaves portaldll empty again.
    Parse(L"-portaldll=x");
    EXPECT_STREQ(L"x", ParamGetString(kParamPortalDll));
    EXPECT_STREQ(L"", ParamGetString(kParamPortal));
    // A space separates a string switch from its value, and quotes keep the space inside the
    // e-mail value.
    Parse(L"-portal=p -authsrv host:6112 -email \"a b@example.com\"");
    EXPECT_STREQ(L"p", ParamGetString(kParamPortal));
    EXPECT_STREQ(L"", ParamGetString(kParamPortalDll));
    EXPECT_STREQ(L"host:6112", ParamGetString(kParamAuthSrv));
    EXPECT_STREQ(L"a b@example.com", ParamGetString(kParamEmail));
}

TEST(Param, ValueErrorsLetTheParseGoOn) {
    // A bad flag value and trailing text in a number are errors, yet the parse goes on: windowed
    // stays 0, fps keeps the 60 converted before the x, and the later -mute still takes effect.
    Parse(L"-windowed=maybe -fps=60x -mute");
    EXPECT_EQ(0u, ParamGetFlag(kParamWindowed));
    EXPECT_EQ(60u, ParamGetNumber(kParamFps));  // the partly converted number stays
    EXPECT_EQ(1u, ParamGetFlag(kParamMute));
}

TEST(Param, SettersAndLimits) {
    EXPECT_EQ(1u, ParamSetString(kParamPlayback, L"demo.rec"));
    EXPECT_STREQ(L"demo.rec", ParamGetString(kParamPlayback));
    // A string longer than the store is cut to 259 characters rather than refused, and the setter
    // still returns 1.
    std::wstring longText(300, L'y');
    EXPECT_EQ(1u, ParamSetString(kParamRecord, longText.c_str()));
    EXPECT_EQ(259u, StrLenW(ParamGetString(kParamRecord)));
    // A flag keeps the value it is set to, 7 here, not just 0 or 1.
    EXPECT_EQ(1u, ParamSetFlag(0, 7));
    EXPECT_EQ(7u, ParamGetFlag(0));
}

TEST(ParamDeathTest, IndexOutsideItsStore) {
    // An index outside its store asserts, and the output names Param.cpp with a line number in
    // parentheses.
    EXPECT_EXIT(ParamGetFlag(39), testing::ExitedWithCode(1), "/Param\\.cpp\\(\\d+\\)");
    EXPECT_EXIT(ParamGetString(38), testing::ExitedWithCode(1), "/Param\\.cpp\\(\\d+\\)");
    EXPECT_EXIT(ParamSetString(51, L"x"), testing::ExitedWithCode(1), "/Param\\.cpp\\(\\d+\\)");
    EXPECT_EXIT(ParamGetNumber(55), testing::ExitedWithCode(1), "/Param\\.cpp\\(\\d+\\)");
}

TEST_F(CmdFixture, ValuesAndDefaults) {
    // Values can be read before any parse: the default-on flag reads 1 and the string at index 100
    // is empty.
    EXPECT_EQ(1u, CmdGetFlag(parser, 5));  // default on
    EXPECT_STREQ(L"", CmdGetString(parser, 100));
    EXPECT_TRUE(Run(L"in.txt 7 -scale=1.5 -offset -12 -color -V -name \"x y\""));
    EXPECT_TRUE(errors.messages.empty());
    EXPECT_STREQ(L"in.txt", CmdGetString(parser, 1));
    EXPECT_EQ(7u, CmdGetNumber(parser, 2));
    // A float switch stores its bit pattern in the number slot, so bit_cast recovers it; an int
    // switch stores its two's-complement value, read back through int32_t as -12.
    EXPECT_EQ(1.5f, std::bit_cast<float>(CmdGetNumber(parser, 3)));
    EXPECT_EQ(-12, int32_t(CmdGetNumber(parser, 4)));
    // Naming a default-on flag turns it off.
    EXPECT_EQ(0u, CmdGetFlag(parser, 5));  // the opposite of its default
    EXPECT_EQ(1u, CmdGetFlag(parser, 6));
    EXPECT_STREQ(L"x y", CmdGetString(parser, 100));
    EXPECT_TRUE(CmdIsGiven(parser, 100));
}

TEST_F(CmdFixture, ErrorMessages) {
    // Value errors are reported but do not fail the parse: Run still returns true, and offset
    // keeps the 12 read before "abc".
    EXPECT_TRUE(Run(L"a -offset=12abc -color=on"));
    ASSERT_EQ(2u, errors.messages.size());
    EXPECT_EQ(L"Argument offset invalid value: 12abc", errors.messages[0]);
    EXPECT_EQ(L"Argument color invalid value: on", errors.messages[1]);
    EXPECT_EQ(kCmdErrorValue, errors.kinds[0]);
    EXPECT_EQ(12, int32_t(CmdGetNumber(parser, 4)));

    errors = {};
    // Without the required positional the parse fails with one report of too few arguments.
    EXPECT_FALSE(Run(L"-scale=2"));
    ASSERT_EQ(1u, errors.messages.size());
    EXPECT_EQ(L"Too few arguments", errors.messages[0]);
    EXPECT_EQ(kCmdErrorTooFew, errors.kinds[0]);

    errors = {};
    // With no extra-argument callback, a third positional is an error that ends the parse, so the
    // -color after it is never read.
    EXPECT_FALSE(Run(L"a 1 extra -color"));
    ASSERT_EQ(1u, errors.messages.size());
    EXPECT_EQ(L"Too many arguments: extra", errors.messages[0]);
    EXPECT_EQ(1u, CmdGetFlag(parser, 5));  // the parse ended before it

    errors = {};
    EXPECT_TRUE(Run(L"a 1 extra", AcceptExtra));
    EXPECT_TRUE(errors.messages.empty());

    // Matched with case: -v is unknown, and then too many arguments.
    errors = {};
    EXPECT_FALSE(Run(L"a 1 -v"));
    ASSERT_EQ(2u, errors.messages.size());
    EXPECT_EQ(L"Invalid argument: v", errors.messages[0]);
    EXPECT_EQ(L"Too many arguments: -v", errors.messages[1]);
}

TEST_F(CmdFixture, ResponseFiles) {
    // The file holds a quoted name, a positional, a CRLF line break and a trailing \x1A character.
    // Its tokens count as if written in place of @path, and the -offset after it is still parsed.
    std::wstring path = WriteResponseFile(L"VtCmdTest1.rsp", L"\"file name\" 9\r\n-scale=2.5\x1A");
    EXPECT_TRUE(Run((L"@" + path + L" -offset=3").c_str()));
    EXPECT_TRUE(errors.messages.empty());
    EXPECT_STREQ(L"file name", CmdGetString(parser, 1));
    EXPECT_EQ(9u, CmdGetNumber(parser, 2));
    EXPECT_EQ(2.5f, std::bit_cast<float>(CmdGetNumber(parser, 3)));
    EXPECT_EQ(3, int32_t(CmdGetNumber(parser, 4)));
    DeleteFileW(path.c_str());

    errors = {};
    // A missing response file is reported as kCmdErrorFile with the name as written, and the parse
    // fails and stops there.
    EXPECT_FALSE(Run(L"a @VtNoSuchFile.rsp -color"));
    ASSERT_EQ(1u, errors.messages.size());
    EXPECT_EQ(L"Invalid file: VtNoSuchFile.rsp", errors.messages[0]);
    EXPECT_EQ(kCmdErrorFile, errors.kinds[0]);

    // Without its byte-order mark the text is refused.
    path = WriteResponseFile(L"VtCmdTest2.rsp", L"b", false);
    errors = {};
    EXPECT_FALSE(Run((L"@" + path).c_str()));
    ASSERT_EQ(1u, errors.messages.size());
    EXPECT_EQ(kCmdErrorFile, errors.kinds[0]);
    DeleteFileW(path.c_str());
}

// Without an error callback nothing is reported, not even to the log; the
// parse still ends where the error ends it.
TEST_F(CmdFixture, ErrorsWithoutACallbackAreNotReported) {
    std::wstring path = WriteResponseFile(L"VtCmdTest4.rsp", L"b", false);
    // The reader is opened before the parses, so any line they write would show up in
    // LogReaderNext below.
    LogReader* reader = LogReaderOpen(0);
    // All four calls reuse one parser, and values stay from earlier parses: the offset of 12 set
    // by the first call still reads 12 after the others, none of which names it.
    EXPECT_TRUE(CmdParse(parser, nullptr, nullptr, L"a -offset=12abc", nullptr));
    EXPECT_FALSE(CmdParse(parser, nullptr, nullptr, L"a @VtNoSuchFile.rsp -color", nullptr));
    EXPECT_FALSE(CmdParse(parser, nullptr, nullptr, (L"a @" + path).c_str(), nullptr));
    EXPECT_FALSE(CmdParse(parser, nullptr, nullptr, L"a 1 -v", nullptr));
    int level;
    // A null line means nothing reached the log.
    const wchar_t* line = LogReaderNext(reader, &level);
    EXPECT_EQ(nullptr, line) << line;
    LogReaderClose(reader);
    EXPECT_EQ(12, int32_t(CmdGetNumber(parser, 4)));
    EXPECT_EQ(1u, CmdGetFlag(parser, 5));  // the parse ended at the missing file
    DeleteFileW(path.c_str());
}

// A file that names itself stops at the nesting limit with error 1.
TEST_F(CmdFixture, ResponseFileNamingItself) {
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    std::wstring path = std::wstring(folder) + L"VtCmdTest3.rsp";
    // The file names itself in quotes after -scale=1, so each read opens it again until the
    // nesting limit. Only one error is reported, and it names the full path.
    WriteResponseFile(L"VtCmdTest3.rsp", L"-scale=1 \"@" + path + L"\"");
    EXPECT_FALSE(Run((L"a @" + path).c_str()));
    ASSERT_EQ(1u, errors.messages.size());
    EXPECT_EQ(L"Invalid file: " + path, errors.messages[0]);
    // The -scale=1 read before the failing nested step is kept.
    EXPECT_EQ(1.0f, std::bit_cast<float>(CmdGetNumber(parser, 3)));
    DeleteFileW(path.c_str());
}

TEST(CmdDeathTest, Misuse) {
    // A positional row must have no name; giving it one asserts in CmdParserCreate.
    const ParamSwitch namedPositional[] = {{kCmdRequired | kCmdString, L"x", 1}};
    EXPECT_EXIT(CmdParserCreate(namedPositional, 1), testing::ExitedWithCode(1), "/Cmd\\.cpp\\(\\d+\\)");
    HCmdParser parser = CmdParserCreate(kRows, uint32_t(std::size(kRows)));
    // Index 7 is not one of the kRows indices and neither is 99, so both getters assert in
    // Cmd.cpp.
    EXPECT_EXIT(CmdGetFlag(parser, 7), testing::ExitedWithCode(1), "/Cmd\\.cpp\\(\\d+\\)");
    EXPECT_EXIT(CmdGetNumber(parser, 99), testing::ExitedWithCode(1), "/Cmd\\.cpp\\(\\d+\\)");
    struct CObject : CRefObject {};
    // A handle of another kind, created under a different key, fails the type check in Handle.h
    // when it is passed to a Cmd getter.
    HHandle other = HandleCreate(new CObject, "HOther", HandleKey('o', 't', 'h', 'r'), nullptr, nullptr);
    EXPECT_EXIT(CmdGetFlag(other, 5), testing::ExitedWithCode(1), "Handle\\.h\\(\\d+\\)");
    HandleClose(other);
    HandleClose(parser);
}

// The child runs with the command line "<program> --test-child=CmdProcessLine":
// a null text parses it with the program skipped.
TEST_CHILD(CmdProcessLine) {
    const ParamSwitch rows[] = {
        {kCmdSwitch | kCmdFlag | kCmdDefaultOn, L"test", 1},
        {kCmdSwitch | kCmdString, L"child", 2},
    };
    HCmdParser parser = CmdParserCreate(rows, 2);
    Errors errors;
    // With a null text CmdParse reads the process command line and skips the program name. The
    // token --test-child=CmdProcessLine splits into -test-, which clears the default-on flag and
    // marks it given, followed by child=CmdProcessLine.
    bool ok = CmdParse(parser, nullptr, CollectError, nullptr, &errors);
    // The result is 42 only when every check holds and 1 otherwise, so the parent test expects
    // exactly 42.
    int result = ok && errors.messages.empty() && CmdGetFlag(parser, 1) == 0 && CmdIsGiven(parser, 1) &&
                         StrCompareW(CmdGetString(parser, 2), L"CmdProcessLine") == 0
                     ? 42
                     : 1;
    HandleClose(parser);
    return result;
}

TEST(Cmd, ProcessCommandLine) {
    EXPECT_EQ(42u, TestRunChild("CmdProcessLine"));
}
