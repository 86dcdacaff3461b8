/*
 * Exercises the profile store: a parser for INI-like text with sections, keys and comma-separated
 * indexed values. It also covers string and typed getters and setters, section and key
 * enumerators, and loading and saving files in UTF-16 of either byte order or ANSI. In-memory text
 * is given a byte-order mark first because the parser refuses wide text without one. A getter
 * returns the very default pointer when there is no value, and Check uses this to tell "no value"
 * from an empty one. File tests write their fixtures into a temporary folder from TempFolderTest.
 */
#include "Profile.h"
#include "ProfileLocal.h"
#include "InTestLog.h"
#include "TempFolderTest.h"
#include <gtest/gtest.h>
#include <climits>
#include <string>
#include <vector>

namespace {

// One lookup and what it must give: a null value means "no value" (the
// getter hands back the default).
struct Expect {
    const wchar_t* section;
    const wchar_t* key;
    // Selects one comma-separated value of the key, counting from 0.
    uint32_t index;
    const wchar_t* value;
};

// Compared by address, so its content never matters: a lookup with no value returns this exact
// pointer.
const wchar_t kDefault[] = L"<default>";

void Parse(HProfile profile, const std::wstring& body) {
    // Prepends U+FEFF, the byte-order mark that ProfileParseText requires before it accepts wide
    // text.
    std::wstring text = L"\xfeff" + body;
    ProfileParseText(profile, text.data(), uint32_t(text.size()));
}

std::vector<std::wstring> Sections(HProfile profile) {
    std::vector<std::wstring> names;
    HProfSectionEnum e = ProfileSectionEnumOpen(profile);
    while (const wchar_t* name = ProfileSectionEnumNext(e))
        names.push_back(name);
    // Enumerators are handles, closed with HandleClose like the profile itself.
    HandleClose(e);
    return names;
}

std::vector<std::wstring> Keys(HProfile profile, const wchar_t* section) {
    std::vector<std::wstring> names;
    HProfKeyEnum e = ProfileKeyEnumOpen(profile, section);
    while (const wchar_t* name = ProfileKeyEnumNext(e))
        names.push_back(name);
    HandleClose(e);
    return names;
}

void Check(HProfile profile, const Expect& e) {
    SCOPED_TRACE(std::wstring(L"[") + e.section + L"]" + e.key + L" #" + std::to_wstring(e.index));
    const wchar_t* got = ProfileGetString(profile, e.section, e.key, kDefault, e.index);
    if (!e.value)
        EXPECT_EQ(kDefault, got);
    else
        EXPECT_STREQ(e.value, got);
}

class ProfileFileTest : public TempFolderTest {
protected:
    ProfileFileTest() : TempFolderTest(L"ProfileTest") {}
    void SetUp() override {
        TestMakeTempFolder();
        TempFolderTest::SetUp();
    }
    // Encodes each wide character as two bytes, low byte first or high byte first when swapped, so
    // the mark U+FEFF becomes FF FE or FE FF.
    static std::string Utf16(const std::wstring& text, bool swapped) {
        std::string bytes;
        for (wchar_t c : text) {
            char lo = char(c & 0xff), hi = char(c >> 8);
            bytes += swapped ? hi : lo;
            bytes += swapped ? lo : hi;
        }
        return bytes;
    }
};

}  // namespace

TEST(Profile, ParsesTheFormat) {
    // Each row gives a text and its lookups. A ';' starts a comment only after whitespace, and
    // quotes keep spaces, commas, semicolons and line breaks, with CR LF read as LF. Unquoted
    // values are trimmed, and a repeated key replaces only the indexes it gives. A header is read
    // only at a line start, sections match without case but keep inner spaces, and an unclosed
    // header ends at the line end.
    static const struct {
        const wchar_t* text;
        std::vector<Expect> expect;
    } kCases[] = {
        {L"[a]x=1", {{L"a", L"x", 0, L"1"}, {L"", L"x", 0, nullptr}}},
        {L"a=b;c", {{L"", L"a", 0, L"b;c"}}},
        {L"a=b ;c", {{L"", L"a", 0, L"b"}, {L"", L"a", 1, nullptr}}},
        {L"a=\" x \",y", {{L"", L"a", 0, L" x "}, {L"", L"a", 1, L"y"}}},
        {L"a=  x  ,  y  z  ", {{L"", L"a", 0, L"x"}, {L"", L"a", 1, L"y  z"}}},
        {L"a=\"one\r\ntwo\"", {{L"", L"a", 0, L"one\ntwo"}}},
        {L"a=\"p,q;r=s\"", {{L"", L"a", 0, L"p,q;r=s"}}},
        {L"a=1,2\r\nb=0\r\na=3", {{L"", L"a", 0, L"3"}, {L"", L"a", 1, L"2"}}},
        {L"a=1,2\r\na\r\n", {{L"", L"a", 0, L"1"}, {L"", L"a", 1, L"2"}}},
        {L"a=,x", {{L"", L"a", 0, nullptr}, {L"", L"a", 1, L"x"}}},
        {L"k  =v", {{L"", L"k", 0, L"v"}}},
        {L"; note\r\n  k=v ; tail\r\n", {{L"", L"k", 0, L"v"}, {L"", L"; note", 0, nullptr}}},
        {L"[sec\nk=v", {{L"sec", L"k", 0, L"v"}}},
        {L"[a]b=1[c]d=2", {{L"a", L"b", 0, L"1[c]d=2"}}},
        {L"[a]\tk=1\n[A]\nj=2", {{L"a", L"k", 0, L"1"}, {L"a", L"j", 0, L"2"}, {L"A", L"K", 0, L"1"}}},
        {L"[ a ]\nk=1\n[a]\nk=2", {{L" a ", L"k", 0, L"1"}, {L"a", L"k", 0, L"2"}}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        HProfile profile = ProfileCreate();
        Parse(profile, c.text);
        for (const Expect& e : c.expect)
            Check(profile, e);
        HandleClose(profile);
    }
}

// For readers that take names differing in case as a collision: such
// headers keep sections of their own, an exact repeat still joins the first,
// and lookups prefer the exact spelling before folding.
TEST(Profile, SectionsByCaseKeepEachSpelling) {
    // kProfileSectionsByCase keeps headers that differ only in case as separate sections.
    HProfile profile = ProfileCreate(kProfileSectionsByCase);
    Parse(profile, L"[Form]\r\nk=1\r\n[FORM]\r\nj=2\r\nk=5\r\n[Form]\r\ni=3\r\n[other]\r\nx=4\r\n");
    EXPECT_EQ((std::vector<std::wstring>{L"Form", L"FORM", L"other"}), Sections(profile));
    EXPECT_EQ((std::vector<std::wstring>{L"k", L"i"}), Keys(profile, L"Form"));
    EXPECT_EQ((std::vector<std::wstring>{L"j", L"k"}), Keys(profile, L"FORM"));
    // Setting into "FORM" uses the exact spelling, not the first section that matches when folded.
    ASSERT_TRUE(ProfileSetString(profile, L"FORM", L"h", L"6", 0));
    for (const Expect& e : std::vector<Expect>{{L"Form", L"k", 0, L"1"},
                                               {L"Form", L"i", 0, L"3"},
                                               {L"Form", L"j", 0, nullptr},
                                               {L"FORM", L"k", 0, L"5"},
                                               {L"FORM", L"j", 0, L"2"},
                                               {L"FORM", L"h", 0, L"6"},
                                               {L"Form", L"h", 0, nullptr},
                                               {L"form", L"k", 0, L"1"},  // no exact spelling: the first
                                               {L"OTHER", L"x", 0, L"4"}})
        Check(profile, e);
    HandleClose(profile);
}

TEST(Profile, KeysWithoutValues) {
    HProfile profile = ProfileCreate();
    // "a=" and a pair of quotes give no value; "b=x," gives one.
    Parse(profile, L"a=\r\nq=\"\"\r\nb=x,\r\nlone\r\n[z]\r\n[tail");
    // The root section "" comes first; "[tail", unclosed at the end of the text, makes no section.
    EXPECT_EQ((std::vector<std::wstring>{L"", L"z"}), Sections(profile));
    // Keys keep their file order, bare keys included.
    EXPECT_EQ((std::vector<std::wstring>{L"a", L"q", L"b", L"lone"}), Keys(profile, L""));
    EXPECT_TRUE(Keys(profile, L"z").empty());
    EXPECT_TRUE(Keys(profile, L"missing").empty());
    for (const Expect& e : std::vector<Expect>{{L"", L"a", 0, nullptr},
                                               {L"", L"q", 0, nullptr},
                                               {L"", L"b", 0, L"x"},
                                               {L"", L"b", 1, nullptr},
                                               {L"", L"lone", 0, nullptr}})
        Check(profile, e);
    HandleClose(profile);
}

TEST(Profile, TextWithoutByteOrderMarkIsRefused) {
    HProfile profile = ProfileCreate();
    Parse(profile, L"[s]\r\nk=1");
    InTestLog log;
    std::wstring bare = L"[s]\r\nk=2\r\nj=3";
    // Text without the mark is refused whole and logged once, and the profile keeps what it held
    // before.
    ProfileParseText(profile, bare.data(), uint32_t(bare.size()));
    EXPECT_EQ(1, log.Count(L"Profile: Invalid unicode file", 2)) << log.All();
    EXPECT_STREQ(L"1", ProfileGetString(profile, L"s", L"k", kDefault, 0));
    EXPECT_EQ(kDefault, ProfileGetString(profile, L"s", L"j", kDefault, 0));
    HandleClose(profile);
}

TEST(Profile, TypedGetters) {
    HProfile profile = ProfileCreate();
    Parse(profile,
          L"[n]\r\noct=010\r\nhex=0x1F\r\nneg=-1\r\nbig=99999999999\r\nblank= 7 \r\nf=1.5e2\r\n"
          L"mixed=12abc\r\nword=abc\r\nempty=,5\r\n");
    constexpr float kNoFloat = -999.0f;
    // Integers follow C prefixes: 010 is octal 8 and 0x1F is 31. 99999999999 clamps to INT_MAX and
    // 0xffffffff, and -1 as unsigned becomes 0xffffffff. The float getter reads 010 as 10, and hex
    // has no float expectation.
    static const struct {
        const wchar_t* key;
        int32_t asInt;
        uint32_t asUint;
        float asFloat;
    } kCases[] = {
        {L"oct", 8, 8, 10.0f},
        {L"hex", 31, 31, kNoFloat},
        {L"neg", -1, 0xffffffffu, -1.0f},
        {L"big", INT_MAX, 0xffffffffu, 99999999999.0f},
        {L"blank", 7, 7, 7.0f},
        {L"f", 1, 1, 150.0f},
        {L"missing", -5, 5, 2.5f},  // the defaults
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(c.asInt, ProfileGetInt(profile, L"n", c.key, -5, 0));
        EXPECT_EQ(c.asUint, ProfileGetUint(profile, L"n", c.key, 5, 0));
        if (c.asFloat != kNoFloat) {
            EXPECT_EQ(c.asFloat, ProfileGetFloat(profile, L"n", c.key, 2.5f, 0));
        }
    }
    // Index 0 of "empty" has no value, while index 1 holds 5.
    EXPECT_EQ(5, ProfileGetInt(profile, L"n", L"empty", -5, 1));

    {
        InTestLog log;
        // A number followed by other characters still yields its leading digits but logs one
        // warning.
        EXPECT_EQ(12, ProfileGetInt(profile, L"n", L"mixed", -5, 0));
        EXPECT_EQ(1, log.Count(L"The profile string [n]:mixed:'12abc' contains trailing non-whitespace characters.",
                               1))
            << log.All();
        EXPECT_EQ(1u, log.lines.size());
    }
    {
        InTestLog log;
        // Text with no number gives the default and logs one message per getter.
        EXPECT_EQ(-5, ProfileGetInt(profile, L"n", L"word", -5, 0));
        EXPECT_EQ(5u, ProfileGetUint(profile, L"n", L"word", 5, 0));
        EXPECT_EQ(2.5f, ProfileGetFloat(profile, L"n", L"word", 2.5f, 0));
        EXPECT_EQ(1, log.Count(L"The profile string [n]:word:'abc' is not a valid integer.", 2)) << log.All();
        EXPECT_EQ(1, log.Count(L"The profile string [n]:word:'abc' is not a valid unsigned integer.", 2));
        EXPECT_EQ(1, log.Count(L"The profile string [n]:word:'abc' is not a valid float.", 2));
    }
    {
        InTestLog log;
        // Blanks around the number and differing case in section and key names raise no log.
        EXPECT_EQ(7, ProfileGetInt(profile, L"n", L"blank", -5, 0));
        EXPECT_EQ(8, ProfileGetInt(profile, L"N", L"OCT", -5, 0));
        EXPECT_TRUE(log.lines.empty()) << log.All();
    }
    HandleClose(profile);
}

TEST(Profile, SettersCreateAndReplace) {
    HProfile profile = ProfileCreate();
    // Setting index 2 on a new key leaves index 1 without a value. Section and key are later found
    // as "s" and "K", and the enumerated spelling stays "S".
    EXPECT_TRUE(ProfileSetString(profile, L"S", L"k", L"two", 2));
    EXPECT_TRUE(ProfileSetUint(profile, L"s", L"K", 4000000000u, 0));
    EXPECT_STREQ(L"4000000000", ProfileGetString(profile, L"s", L"k", kDefault, 0));
    EXPECT_EQ(kDefault, ProfileGetString(profile, L"s", L"k", kDefault, 1));
    EXPECT_STREQ(L"two", ProfileGetString(profile, L"s", L"k", kDefault, 2));
    EXPECT_EQ(4000000000u, ProfileGetUint(profile, L"s", L"k", 0, 0));

    // A value the format cannot hold is refused; the stored one stays.
    for (const wchar_t* bad : {L"say \"hi\"", L"a\rb"}) {
        SCOPED_TRACE(bad);
        InTestLog log;
        // Quotes and carriage returns cannot be written in the format, so the setter refuses them,
        // logs, and leaves "two" in place.
        EXPECT_FALSE(ProfileSetString(profile, L"s", L"k", bad, 2));
        EXPECT_EQ(1, log.Count(L"ProfileSetString()", 2)) << log.All();
        EXPECT_STREQ(L"two", ProfileGetString(profile, L"s", L"k", kDefault, 2));
    }
    // A refused value never creates its section, so only "S" exists afterwards.
    EXPECT_FALSE(ProfileSetString(profile, L"new", L"k", L"\"", 0));
    EXPECT_EQ((std::vector<std::wstring>{L"S"}), Sections(profile));
    HandleClose(profile);
}

TEST(Profile, EnumerationKeepsTheProfile) {
    HProfile profile = ProfileCreate();
    Parse(profile, L"[one]\r\na=1\r\n[two]\r\nb=2\r\nc=3\r\n");
    HProfSectionEnum sections = ProfileSectionEnumOpen(profile);
    // Section "two" is found through case folding.
    HProfKeyEnum keys = ProfileKeyEnumOpen(profile, L"TWO");
    // The enumerators still return every name after the profile handle is closed.
    HandleClose(profile);
    EXPECT_STREQ(L"one", ProfileSectionEnumNext(sections));
    EXPECT_STREQ(L"two", ProfileSectionEnumNext(sections));
    EXPECT_EQ(nullptr, ProfileSectionEnumNext(sections));
    EXPECT_STREQ(L"b", ProfileKeyEnumNext(keys));
    EXPECT_STREQ(L"c", ProfileKeyEnumNext(keys));
    EXPECT_EQ(nullptr, ProfileKeyEnumNext(keys));
    HandleClose(sections);
    HandleClose(keys);
}

TEST(ProfileDeathTest, MisuseAsserts) {
    HProfile profile = ProfileCreate();
    // A null key, a null value and a section enumerator passed as a profile each end the process
    // with exit code 1 and a message naming Profile.cpp.
    EXPECT_EXIT(ProfileGetString(profile, L"s", nullptr, L"", 0), testing::ExitedWithCode(1), "Profile.cpp");
    EXPECT_EXIT(ProfileSetString(profile, L"s", L"k", nullptr, 0), testing::ExitedWithCode(1), "Profile.cpp");
    HProfSectionEnum sections = ProfileSectionEnumOpen(profile);
    EXPECT_EXIT(ProfileGetInt(sections, L"s", L"k", 0, 0), testing::ExitedWithCode(1), "Profile.cpp");
    HandleClose(sections);
    HandleClose(profile);
}

TEST_F(ProfileFileTest, ReadsEveryTextForm) {
    // The accented e checks that a non-ASCII character survives each encoding; the ANSI file holds
    // it as one byte.
    std::wstring body = L"[Files]\r\nClientPort=6112\r\nName=caf\xe9\r\n";
    Make(L"le.ini", Utf16(L"\xfeff" + body, false));
    Make(L"be.ini", Utf16(L"\xfeff" + body, true));
    Make(L"ansi.ini", "[Files]\r\nClientPort=6112\r\nName=caf\xe9\r\n");
    for (const wchar_t* name : {L"le.ini", L"be.ini", L"ansi.ini"}) {
        SCOPED_TRACE(name);
        HProfile profile = ProfileCreate();
        EXPECT_TRUE(ProfileLoadFile(profile, Path(name).c_str()));
        // The lookup uses folded case, and the default 80 would show the value never arrived.
        EXPECT_EQ(6112u, ProfileGetUint(profile, L"files", L"clientport", 80, 0));
        EXPECT_STREQ(L"caf\xe9", ProfileGetString(profile, L"Files", L"Name", kDefault, 0));
        HandleClose(profile);
    }
    HProfile profile = ProfileCreate();
    EXPECT_FALSE(ProfileLoadFile(profile, Path(L"missing.ini").c_str()));
    HandleClose(profile);
}

TEST_F(ProfileFileTest, LaterFilesOverwriteValueByValue) {
    Make(L"first.ini", Utf16(L"\xfeff[s]\r\na=1,2\r\nb=x\r\n", false));
    Make(L"second.ini", Utf16(L"\xfeff[s]\r\na=3\r\n[t]\r\nc=4\r\n", false));
    HProfile profile = ProfileCreate();
    EXPECT_TRUE(ProfileLoadFile(profile, Path(L"first.ini").c_str()));
    EXPECT_TRUE(ProfileLoadFile(profile, Path(L"second.ini").c_str()));
    // Loading merges: second.ini's a=3 replaces only index 0, so index 1 and key b survive from
    // first.ini.
    EXPECT_STREQ(L"3", ProfileGetString(profile, L"s", L"a", kDefault, 0));
    EXPECT_STREQ(L"2", ProfileGetString(profile, L"s", L"a", kDefault, 1));
    EXPECT_STREQ(L"x", ProfileGetString(profile, L"s", L"b", kDefault, 0));
    EXPECT_EQ(4, ProfileGetInt(profile, L"t", L"c", 0, 0));
    HandleClose(profile);
    // Still pending when the profile goes: closed unread.
    profile = ProfileCreate();
    EXPECT_TRUE(ProfileLoadFile(profile, Path(L"first.ini").c_str()));
    HandleClose(profile);
}

TEST_F(ProfileFileTest, WritesTheFileForm) {
    HProfile profile = ProfileCreate();
    // The input has a root key, a value with an empty middle slot, a bare key and an empty
    // section.
    Parse(profile, L"k0=v\r\n[b]\r\nx=1,,3\r\nempty\r\n[c]\r\n");
    ProfileSetString(profile, L"b", L"y", L"z", 1);
    ASSERT_TRUE(ProfileSaveFile(profile, Path(L"out.ini").c_str()));
    // Written form: the mark, the root section as "[]", and a blank line after each section. Bare
    // keys are written as "key=", and index 1 set without index 0 gets a leading comma.
    std::wstring expected = L"\xfeff[]\r\nk0=v\r\n\r\n[b]\r\nx=1,,3\r\nempty=\r\ny=,z\r\n\r\n[c]\r\n\r\n";
    EXPECT_EQ(Utf16(expected, false), Read(L"out.ini"));
    // Saving into a folder that does not exist fails.
    EXPECT_FALSE(ProfileSaveFile(profile, Path(L"no\\such\\folder.ini").c_str()));
    HandleClose(profile);
}

TEST_F(ProfileFileTest, SavedValuesReadBackUnchanged) {
    // Separators, comment markers, leading and trailing blanks, a tab, a line feed, header and
    // pair look-alikes and non-ASCII text, each at its own index of one key, must all read back
    // exactly.
    static const wchar_t* const kValues[] = {
        L"plain", L"a,b", L"x;y", L"x ;y", L" lead", L"trail ", L"\ttab", L"line\nfeed",
        L"[not a header]", L"k=v", L"caf\xe9 \x4e2d",
    };
    // A 5000-character value ending in ", end" checks that a long value with a comma reads back as
    // one value.
    std::wstring longValue(5000, L'w');
    longValue += L", end";
    HProfile profile = ProfileCreate();
    for (uint32_t i = 0; i < std::size(kValues); ++i)
        ASSERT_TRUE(ProfileSetString(profile, L"s", L"k", kValues[i], i));
    ASSERT_TRUE(ProfileSetString(profile, L"long", L"v", longValue.c_str(), 0));
    ASSERT_TRUE(ProfileSaveFile(profile, Path(L"round.ini").c_str()));
    HandleClose(profile);

    profile = ProfileCreate();
    ASSERT_TRUE(ProfileLoadFile(profile, Path(L"round.ini").c_str()));
    for (uint32_t i = 0; i < std::size(kValues); ++i) {
        SCOPED_TRACE(kValues[i]);
        EXPECT_STREQ(kValues[i], ProfileGetString(profile, L"s", L"k", kDefault, i));
    }
    // Nothing is stored past the last index set.
    EXPECT_EQ(kDefault, ProfileGetString(profile, L"s", L"k", kDefault, uint32_t(std::size(kValues))));
    EXPECT_EQ(longValue, ProfileGetString(profile, L"long", L"v", kDefault, 0));
    HandleClose(profile);
}
