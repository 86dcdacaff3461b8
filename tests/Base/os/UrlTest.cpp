/*
 * Tests for building links. UrlBuild and UrlBuildWithArg write the link for a kind number into a
 * caller's buffer, in the language chosen by UrlSetLanguage. UrlBuildWikiSearch and UrlEncode
 * percent-escape wide text as UTF-8. HostNameFormat composes host names from a prefix, a number
 * and a domain. The helpers split each link into host and path, so the checks hold whatever the
 * host text is. The language is process-wide state, so tests that change it restore 0 on leaving.
 */
#include "Url.h"
#include <gtest/gtest.h>
#include <string>

namespace {

// The 512-byte buffer is long enough for every link checked here; the result is read back as a
// terminated string.
std::string Build(uint32_t kind, const char* argument = "") {
    char out[512];
    UrlBuildWithArg(kind, argument, sizeof(out), out);
    return out;
}

// The part after the host ("https://name").
std::string PathOf(const std::string& url) {
    size_t host = url.find("://");
    size_t slash = url.find('/', host == std::string::npos ? 0 : host + 3);
    return slash == std::string::npos ? "" : url.substr(slash);
}

std::string HostOf(const std::string& url) {
    return url.substr(0, url.size() - PathOf(url).size());
}

// The destructor puts the language back to 0 even when an assertion leaves the test early.
struct LanguageReset {
    ~LanguageReset() { UrlSetLanguage(0); }
};

}  // namespace

// Language 0 gives the English paths. Kind 18 picks its path by language, and languages 0, 1 and 9
// share one. Kind 5 puts its argument after "/wiki/".
TEST(Url, PathsByKindAndLanguage) {
    LanguageReset reset;
    static const struct {
        uint32_t language;
        uint32_t kind;
        const char* argument;
        const char* path;
    } kCases[] = {
        {2, 4, "", "/fr"},
        {0, 4, "", "/en"},
        {0, 8, "", "/hc/en-us/networknews"},
        {1, 8, "", "/hc/kr/networknews"},
        {10, 39, "", "/hc/ru/articles/115015910888-Error-Code-45"},
        {0, 3, "", "/wiki/List_of_fansites"},
        {0, 20, "", "/wiki/Main_Page"},
        {0, 5, "Some_Page", "/wiki/Some_Page"},
        {0, 11, "", "/password-reset"},
        {0, 10, "", ""},
        {0, 12, "", "/modals/change-pw"},
        {3, 15, "", "/hc/en-us/articles/360001804087"},
        {0, 17, "", "/hc"},
        {3, 21, "", "/herald/default.php?id=2&lang=de"},
        {6, 25, "", "/herald/default.php?id=3&lang=cht"},
        {7, 40, "", "/herald/default.php?id=11&lang=chs"},
        {8, 47, "", "/herald/default.php?id=18&lang=jpn"},
        {9, 49, "", "/herald/default.php?id=20&lang=pl"},
        {0, 51, "", "/herald/default.php?id=23&lang=en"},
        {0, 26, "", "/support/account_create-chs.html"},
        {0, 34, "", "/support/account_edit-playorv.html"},
        {0, 36, "", "/support/account_edit_password-cht.html"},
        {0, 33, "", "/cgi-bin/accountManagement.pl"},
        {0, 37, "", "/login"},
        {0, 18, "", "/cgi-bin/orvessa.cfg/php/enduser/std_adp.php?p_faqid=4401"},
        {1, 18, "", "/cgi-bin/orvessa.cfg/php/enduser/std_adp.php?p_faqid=4401"},
        {9, 18, "", "/cgi-bin/orvessa.cfg/php/enduser/std_adp.php?p_faqid=4401"},
        {2, 18, "", "/cgi-bin/orvessa_fr.cfg/php/enduser/std_adp.php?p_faqid=5215"},
        {3, 18, "", "/cgi-bin/orvessa_de.cfg/php/enduser/std_adp.php?p_faqid=2536"},
        {4, 18, "", "/cgi-bin/orvessa_it.cfg/php/enduser/std_adp.php?p_faqid=2482"},
        {5, 18, "", "/cgi-bin/orvessa_es.cfg/php/enduser/std_adp.php?p_faqid=5235"},
        {8, 18, "", "/account/forget_pw.aspx"},
        {11, 4, "", "/en"},  // out of range selects English
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::to_string(c.kind) + " in language " + std::to_string(c.language));
        UrlSetLanguage(c.language);
        std::string url = Build(c.kind, c.argument);
        EXPECT_EQ(c.path, PathOf(url)) << url;
        EXPECT_EQ(0u, url.find("https://")) << url;
    }
}

TEST(Url, KindsShareTheirHosts) {
    LanguageReset reset;
    // Each group names one host; the groups are distinct hosts.
    static const std::vector<std::vector<uint32_t>> kGroups = {
        {4, 21, 26, 34, 40},  // the product site
        {15, 17},             // its help centre
        {3, 5, 19, 20},       // its wiki
        {29, 48},             // the store
        {10, 11, 12},         // the maker's account site
        {38},                 // the later product's site
        {1, 8, 39},           // the later product's help centre
        {33, 37},             // the publisher's secure site
    };
    std::vector<std::string> hosts;
    for (const auto& group : kGroups) {
        std::string host = HostOf(Build(group[0]));
        for (uint32_t kind : group) {
            SCOPED_TRACE(kind);
            EXPECT_EQ(host, HostOf(Build(kind)));
        }
        for (const auto& other : hosts)
            EXPECT_NE(other, host);
        hosts.push_back(host);
    }
    // Kinds 29 and 48 give the same whole link, not only the same host.
    EXPECT_EQ(Build(29), Build(48));
    // A 12-byte buffer takes the first 11 characters plus the terminator.
    char small[12];
    UrlBuild(4, sizeof(small), small);
    EXPECT_EQ(Build(4).substr(0, 11), small);
}

// Spaces become "+" and underscores stay as they are. Other punctuation, including "-", "/", "&"
// and "=", is escaped. Characters outside ASCII are written as UTF-8 bytes with uppercase hex, so
// U+00E9 becomes "%C3%A9".
TEST(Url, WikiSearchIsEscaped) {
    static const struct {
        const wchar_t* search;
        const char* query;
    } kCases[] = {
        {L"a b_c", "/wiki/?search=a+b_c"},
        {L"\xe9", "/wiki/?search=%C3%A9"},
        {L"x/y&z=1", "/wiki/?search=x%2Fy%26z%3D1"},
        {L"\x4e2d-", "/wiki/?search=%E4%B8%AD%2D"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.query);
        char out[256];
        UrlBuildWikiSearch(c.search, sizeof(out), out);
        EXPECT_EQ(c.query, PathOf(out));
    }
    // Stops before a byte's escape that would not fit whole.
    char encoded[6];
    // With 6 bytes, "ab%C3" and its terminator fit, but "%A9" does not. With 5 bytes, even "%C3"
    // would not fit, so only "ab" is written.
    UrlEncode(L"ab\xe9", sizeof(encoded), encoded);
    EXPECT_STREQ("ab%C3", encoded);
    UrlEncode(L"ab\xe9", 5, encoded);
    EXPECT_STREQ("ab", encoded);
}

// The domain part of each name is read from a call with an empty prefix and number 0, which writes
// "0." before it. That keeps the expected names free of the domain text itself. Domains 0 and 1
// differ.
TEST(Url, HostNames) {
    wchar_t domain[64];
    HostNameFormat(0, L"", 0, 1, 64, domain, 0);
    std::wstring d0 = std::wstring(domain).substr(2);  // after "0."
    HostNameFormat(1, L"", 0, 1, 64, domain, 0);
    std::wstring d1 = std::wstring(domain).substr(2);
    EXPECT_NE(d0, d1);
    static const struct {
        uint32_t domain;
        const wchar_t* prefix;
        uint32_t number, sub, flags;
        // Sub 1 is left out unless flags is 2, and any other sub is written after the number. A
        // sub of 12345 appears as "12", and sub 0 as "0". Flags 1 adds a trailing dot. The return
        // value is the length written.
        std::wstring expected;
    } kCases[] = {
        {0, L"File", 3, 1, 0, L"File3." + d0},
        {0, L"File", 3, 2, 0, L"File3.2." + d0},
        {0, L"File", 3, 1, 1, L"File3." + d0 + L"."},
        {0, L"File", 12, 1, 2, L"File12.1." + d0},
        {0, L"File", 1, 12345, 0, L"File1.12." + d0},
        {1, L"Auth", 1, 1, 1, L"Auth1." + d1 + L"."},
        {1, L"Auth", 1, 0, 0, L"Auth1.0." + d1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.expected);
        wchar_t out[128];
        EXPECT_EQ(c.expected.size(), HostNameFormat(c.domain, c.prefix, c.number, c.sub, 128, out, c.flags));
        EXPECT_EQ(c.expected, out);
    }
    wchar_t cut[6];
    // A 6-character buffer holds "File3" and its terminator, and the return value counts the 5
    // characters kept.
    EXPECT_EQ(5u, HostNameFormat(0, L"File", 3, 1, 6, cut, 0));
    EXPECT_STREQ(L"File3", cut);
}

// Each refused request ends the process with code 1, naming Url.cpp. The refused requests are:
// kinds 0 and 52, an argument passed to kinds 1, 10 or 23, a buffer size of 0, UrlOpenText with
// empty text, and domain 2 in HostNameFormat.
TEST(UrlDeathTest, RefusedRequests) {
    char out[64];
    EXPECT_EXIT(UrlBuild(0, sizeof(out), out), testing::ExitedWithCode(1), "Url.cpp");
    EXPECT_EXIT(UrlBuild(52, sizeof(out), out), testing::ExitedWithCode(1), "Url.cpp");
    EXPECT_EXIT(UrlBuildWithArg(1, "x", sizeof(out), out), testing::ExitedWithCode(1), "Url.cpp");
    EXPECT_EXIT(UrlBuildWithArg(10, "x", sizeof(out), out), testing::ExitedWithCode(1), "Url.cpp");
    EXPECT_EXIT(UrlBuildWithArg(23, "x", sizeof(out), out), testing::ExitedWithCode(1), "Url.cpp");
    EXPECT_EXIT(UrlBuild(4, 0, out), testing::ExitedWithCode(1), "Url.cpp");
    EXPECT_EXIT(UrlOpenText(""), testing::ExitedWithCode(1), "Url.cpp");
    wchar_t host[32];
    EXPECT_EXIT(HostNameFormat(2, L"File", 1, 1, 32, host, 0), testing::ExitedWithCode(1), "Url.cpp");
}
