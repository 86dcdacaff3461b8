/*
 * Builds browser addresses for numbered page kinds and formats server host names. A kind number
 * selects a row of kKinds, and that row's form decides how UrlBuildWithArg joins a root from
 * kHosts, a fixed path or page text, and the current language code. UrlBuild, UrlBuildWikiSearch
 * and UrlOpen all go through UrlBuildWithArg. UrlEncode escapes wide text as UTF-8 for the wiki
 * search query. s_language, set by UrlSetLanguage, is the only mutable state, and every builder
 * reads it.
 */
#include "Url.h"
#include "EdError.h"
#include "Mem.h"
#include "Str.h"
#include <windows.h>
#include <shellapi.h>
#include <iterator>

namespace {

// Where each address form points. The paths and queries below are appended
// to these roots unchanged; the roots are the deployment's.
enum Host : uint8_t {
    kProductSite,
    kProductHelp,
    kProductWiki,
    kStore,
    kAccountSite,
    kNextProductSite,
    kNextProductHelp,
    kPublisherSecure,
    kPublisherHelpDesk,
    // kHostCount sizes kHosts. In kKinds it also marks rows whose form picks its own root, so only
    // literal rows carry a real host.
    kHostCount,
};

// The roots are indexed by Host, and the static_assert below keeps the two lists in step. The
// roots end without a slash, so each path added to them starts with one.
const char* const kHosts[] = {
    "https://www.veltrane.com",
    "https://help.veltrane.com",
    "https://wiki.veltrane.com",
    "https://store.veltrane.com",
    "https://account.brimvale.com",
    "https://www.brimvale.com",
    "https://help.brimvale.com",
    "https://secure.orvessa.com",
    "https://support.orvessa.com",
};
static_assert(std::size(kHosts) == kHostCount);

// The server domains of HostNameFormat: the maker's, then the publisher's.
const char* const kDomains[] = {"vt.brimvale.net", "vt.orvessa.net"};

// The roots are indexed by the value stored in s_language. The code text is pasted straight into
// paths and queries, for example "&lang=de" for index 3.
const char* const kLanguages[] = {"en", "kr", "fr", "de", "it", "es", "cht", "chs", "jpn", "pl", "ru"};
static_assert(std::size(kLanguages) == kUrlLanguageCount);

// Each form chooses one branch of UrlBuildWithArg, which fixes the root, the path shape and
// whether the language or the argument takes part.
enum Form : uint8_t {
    kProductPage,
    kAccountPage,
    kNewsArticle,
    kLiteral,
    kHelpArticle,
    kWikiPage,
    kPasswordRecovery,
};

// A page kind's recipe. The field text is empty where the form supplies a default, as with the
// product page or the wiki main page.
struct Kind {
    Form form;
    Host host;         // literal addresses only
    const char* text;  // the page's text, or a literal's path
};

// Row n-1 holds kind n, and the trailing comments give the kind numbers. Inserting or removing a
// row shifts every later kind, and the static_assert only checks the total. Rows with the same
// contents, such as 29 and 48, give the same address.
const Kind kKinds[] = {
    {kHelpArticle, kHostCount, "3d-init-failure"},                                // 1
    {kHelpArticle, kHostCount, "unsupported-hardware"},                           // 2
    {kWikiPage, kHostCount, "List_of_fansites"},                                  // 3
    {kProductPage, kHostCount, ""},                                               // 4
    {kWikiPage, kHostCount, "Category:Guides"},                                   // 5
    {kHelpArticle, kHostCount, "graphics-driver-failure"},                        // 6
    {kHelpArticle, kHostCount, "hardware-failure"},                               // 7
    {kHelpArticle, kHostCount, "networknews"},                                    // 8
    {kHelpArticle, kHostCount, "new-player-faq"},                                 // 9
    {kLiteral, kAccountSite, ""},                                                 // 10
    {kAccountPage, kHostCount, "password-reset"},                                 // 11
    {kLiteral, kAccountSite, "/modals/change-pw"},                                // 12
    {kHelpArticle, kHostCount, "blocked-region"},                                 // 13
    {kHelpArticle, kHostCount, "gold-buying"},                                    // 14
    {kLiteral, kProductHelp, "/hc/en-us/articles/360001804087"},                  // 15
    {kHelpArticle, kHostCount, "open-proxy"},                                     // 16
    {kLiteral, kProductHelp, "/hc"},                                              // 17
    {kPasswordRecovery, kHostCount, ""},                                          // 18
    {kWikiPage, kHostCount, "Game_updates"},                                      // 19
    {kWikiPage, kHostCount, ""},                                                  // 20
    {kNewsArticle, kHostCount, "2"},                                              // 21
    {kNewsArticle, kHostCount, "4"},                                              // 22
    {kNewsArticle, kHostCount, "5"},                                              // 23
    {kNewsArticle, kHostCount, "1"},                                              // 24
    {kNewsArticle, kHostCount, "3"},                                              // 25
    {kLiteral, kProductSite, "/support/account_create-chs.html"},                 // 26
    {kLiteral, kProductSite, "/support/account_create-jpn.html"},                 // 27
    {kLiteral, kProductSite, "/support/account_create-kr.html"},                  // 28
    {kLiteral, kStore, ""},                                                       // 29
    {kLiteral, kProductSite, "/support/account_create-cht.html"},                 // 30
    {kLiteral, kProductSite, "/support/account_edit-chs.html"},                   // 31
    {kLiteral, kProductSite, "/support/account_edit-jpn.html"},                   // 32
    {kLiteral, kPublisherSecure, "/cgi-bin/accountManagement.pl"},                // 33
    {kLiteral, kProductSite, "/support/account_edit-playorv.html"},               // 34
    {kLiteral, kProductSite, "/support/account_edit-cht.html"},                   // 35
    {kLiteral, kProductSite, "/support/account_edit_password-cht.html"},          // 36
    {kLiteral, kPublisherSecure, "/login"},                                       // 37
    {kLiteral, kNextProductSite, ""},                                             // 38
    {kHelpArticle, kHostCount, "articles/115015910888-Error-Code-45"},            // 39
    {kNewsArticle, kHostCount, "11"},                                             // 40
    {kNewsArticle, kHostCount, "12"},                                             // 41
    {kNewsArticle, kHostCount, "13"},                                             // 42
    {kNewsArticle, kHostCount, "14"},                                             // 43
    {kNewsArticle, kHostCount, "15"},                                             // 44
    {kNewsArticle, kHostCount, "16"},                                             // 45
    {kNewsArticle, kHostCount, "17"},                                             // 46
    {kNewsArticle, kHostCount, "18"},                                             // 47
    {kLiteral, kStore, ""},                                                       // 48
    {kNewsArticle, kHostCount, "20"},                                             // 49
    {kNewsArticle, kHostCount, "21"},                                             // 50
    {kNewsArticle, kHostCount, "23"},                                             // 51
};
// Kind numbers run from 1 to kUrlKindLast, so the table must hold exactly that many rows.
static_assert(std::size(kKinds) == kUrlKindLast);

// Password recovery by language: the publisher's help desk unless the
// language has a desk of its own.
struct Recovery {
    // Written before path with no separator, so root has no trailing slash.
    const char* root;
    const char* path;
};
const Recovery kDefaultRecovery = {"https://support.orvessa.com",
                                   "/cgi-bin/orvessa.cfg/php/enduser/std_adp.php?p_faqid=4401"};
// The table is indexed like kLanguages. Only fr, de, it, es and jpn (indexes 2, 3, 4, 5 and 8)
// have desks of their own; the other languages share kDefaultRecovery.
const Recovery kRecovery[kUrlLanguageCount] = {
    kDefaultRecovery,
    kDefaultRecovery,
    {"https://fr.support.orvessa.com", "/cgi-bin/orvessa_fr.cfg/php/enduser/std_adp.php?p_faqid=5215"},
    {"https://de.support.orvessa.com", "/cgi-bin/orvessa_de.cfg/php/enduser/std_adp.php?p_faqid=2536"},
    {"https://it.support.orvessa.com", "/cgi-bin/orvessa_it.cfg/php/enduser/std_adp.php?p_faqid=2482"},
    {"https://es.support.orvessa.com", "/cgi-bin/orvessa_es.cfg/php/enduser/std_adp.php?p_faqid=5235"},
    kDefaultRecovery,
    kDefaultRecovery,
    {"https://account.orvessa.co.jp", "/account/forget_pw.aspx"},
    kDefaultRecovery,
    kDefaultRecovery,
};

}  // namespace

// Read by the UI thread only; set when the language changes.
static uint32_t s_language;

// Out-of-range input falls back to 0 here, so later lookups into kLanguages and kRecovery never
// need a bounds check. For example, 11 stores 0.
void UrlSetLanguage(uint32_t language) {
    s_language = language < kUrlLanguageCount ? language : 0;
}

// Appends text to out within capacity. The header's contract is that the output is cut to fit and
// stays terminated.
static void Cat(char* out, uint32_t capacity, const char* text) {
    StrCatA(out, text, capacity);
}

// The argument is used only by wiki pages; the other forms ignore it or assert that it is empty.
// Example: kind 4 (product page, empty text) gives the product root, "/" and the language, e.g.
// "/en". kind 21 gives the product root plus "/herald/default.php?id=2&lang=en".
void UrlBuildWithArg(uint32_t kind, const char* argument, uint32_t capacity, char* out) {
    ASSERT(kind >= 1 && kind <= kUrlKindLast && argument && capacity && out);
    const Kind& k = kKinds[kind - 1];
    const char* language = kLanguages[s_language];
    // Clearing out first makes every Cat call append to an empty string, even when the switch
    // reaches no case.
    out[0] = 0;
    switch (k.form) {
    case kProductPage:
        Cat(out, capacity, kHosts[kProductSite]);
        Cat(out, capacity, "/");
        // An empty text adds no segment, so the language follows the root's slash directly rather
        // than after a double slash.
        if (*k.text) {
            Cat(out, capacity, k.text);
            Cat(out, capacity, "/");
        }
        Cat(out, capacity, language);
        break;
    case kAccountPage:
        Cat(out, capacity, kHosts[kAccountSite]);
        Cat(out, capacity, "/");
        Cat(out, capacity, k.text);
        break;
    case kNewsArticle:
        // Kinds 21 to 25 must get no argument. Other news kinds accept one but ignore it.
        ASSERT(kind < 21 || kind > 25 || !*argument);
        Cat(out, capacity, kHosts[kProductSite]);
        Cat(out, capacity, "/herald/default.php?id=");
        Cat(out, capacity, k.text);
        Cat(out, capacity, "&lang=");
        Cat(out, capacity, language);
        break;
    case kLiteral:
        ASSERT(!*argument && k.host < kHostCount);
        Cat(out, capacity, kHosts[k.host]);
        Cat(out, capacity, k.text);
        break;
    case kHelpArticle:
        ASSERT(!*argument);
        Cat(out, capacity, kHosts[kNextProductHelp]);
        Cat(out, capacity, "/hc/");
        // English uses the help centre's "en-us" locale rather than "en". Language 2 gives
        // "/hc/fr/" followed by the article text.
        Cat(out, capacity, s_language ? language : "en-us");
        Cat(out, capacity, "/");
        Cat(out, capacity, k.text);
        break;
    case kWikiPage:
        Cat(out, capacity, kHosts[kProductWiki]);
        Cat(out, capacity, "/wiki/");
        // The argument overrides the row's page name, and an empty name falls back to Main_Page.
        // Kind 20 with "?search=x" yields "/wiki/?search=x".
        Cat(out, capacity, *argument ? argument : *k.text ? k.text : "Main_Page");
        break;
    case kPasswordRecovery:
        Cat(out, capacity, kRecovery[s_language].root);
        Cat(out, capacity, kRecovery[s_language].path);
        break;
    default:
        ASSERT(false);
    }
}

void UrlBuild(uint32_t kind, uint32_t capacity, char* out) {
    UrlBuildWithArg(kind, "", capacity, out);
}

// The check length + need >= capacity leaves room for the terminator and drops a whole escape
// rather than half of one. Example: capacity 4 and text "a b" give "a+b" (3 characters plus the
// terminator). With capacity 3, the 'b' no longer fits and the result is "a+".
void UrlEncode(const wchar_t* text, uint32_t capacity, char* out) {
    ASSERT(text && out && capacity);
    // The size is taken as including the terminator, as the "- 1" in UrlBuildWikiSearch implies.
    // The loop stops at that terminator.
    uint32_t size = StrUtf8Size(text);
    char* utf8 = static_cast<char*>(MEM_ALLOC(size, 0));
    StrWideToUtf8(utf8, text, size);
    uint32_t length = 0;
    for (const char* p = utf8; *p; ++p) {
        uint8_t b = uint8_t(*p);
        bool plain = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '_';
        uint32_t need = plain || b == ' ' ? 1 : 3;
        if (length + need >= capacity)
            break;
        if (plain) {
            out[length++] = char(b);
        } else if (b == ' ') {
            out[length++] = '+';
        } else {
            out[length++] = '%';
            // Writes the high four bits of the byte first, then the low ones, so the two-character
            // escape reads in byte order.
            out[length++] = HexDigit(b >> 4);
            out[length++] = HexDigit(b);
        }
    }
    out[length] = 0;
    MemFree(utf8);
}

void UrlBuildWikiSearch(const wchar_t* search, uint32_t capacity, char* out) {
    ASSERT(search && *search);
    static const char kPrefix[] = "?search=";
    // The worst case is three output characters per UTF-8 byte, plus one terminator, so UrlEncode
    // never cuts. Example: "ab" is 3 UTF-8 bytes with the terminator, so encodedSize is 3*2+1 = 7
    // and size is 8+7 = 15.
    uint32_t encodedSize = 3 * (StrUtf8Size(search) - 1) + 1;
    uint32_t size = uint32_t(sizeof(kPrefix)) - 1 + encodedSize;
    char* argument = static_cast<char*>(MEM_ALLOC(size, 0));
    StrCopyA(argument, kPrefix, size);
    // Encoding starts right after "?search=", overwriting that prefix's terminator, so argument
    // becomes one string.
    UrlEncode(search, encodedSize, argument + sizeof(kPrefix) - 1);
    // Kind 20 is the wiki row with empty text, so the argument alone names the page.
    UrlBuildWithArg(20, argument, capacity, out);
    MemFree(argument);
}

intptr_t UrlOpenText(const char* address) {
    ASSERT(address && *address);
    // The shell's handle result is returned as an integer for the caller to test.
    return reinterpret_cast<intptr_t>(ShellExecuteA(nullptr, "open", address, nullptr, nullptr, SW_SHOWDEFAULT));
}

intptr_t UrlOpenTextW(const wchar_t* address) {
    ASSERT(address && *address);
    return reinterpret_cast<intptr_t>(ShellExecuteW(nullptr, L"open", address, nullptr, nullptr, SW_SHOWDEFAULT));
}

intptr_t UrlOpen(uint32_t kind) {
    // Addresses longer than 255 characters are cut by UrlBuild before the shell sees them.
    char address[256];
    UrlBuild(kind, sizeof(address), address);
    return UrlOpenText(address);
}

uint32_t HostNameFormat(uint32_t domain, const wchar_t* prefix, uint32_t number, uint32_t subNumber,
                        uint32_t capacity, wchar_t* out, uint32_t flags) {
    ASSERT(domain < std::size(kDomains) && prefix && out && capacity);
    // A four-character buffer holds at most the dot, two digits and the terminator. So subNumber
    // 123 is written as ".12".
    wchar_t sub[4] = {};
    if (subNumber != 1 || (flags & kHostNameSubNumber))
        StrPrintfW(sub, 4, L".%u", subNumber);
    // Example: prefix L"auth", number 3, subNumber 1, no flags gives "auth3." followed by
    // kDomains[0]. subNumber 2 gives "auth3.2." followed by the domain. The domains are narrow
    // text, hence %S in the wide format.
    return StrPrintfW(out, capacity, L"%s%u%s.%S%s", prefix, number, sub, kDomains[domain],
                      (flags & kHostNameQualified) ? L"." : L"");
}
