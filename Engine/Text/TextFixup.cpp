/*
 * Turns a resolved string into display text by replacing its square-bracket tags with words that
 * depend on language, number and gender. TextFixup runs three stages over the context's scratch
 * item array. Split cuts the text into runs of tag, markup, word and separator. LookUp resolves
 * each tag against a compiled table sorted by name hash, and turns unknown tags into separators.
 * CFixup::Run then copies every non-tag run and asks the per-language rules what each tag writes.
 * Those rules read neighbouring items in both directions, so splitting and lookup finish before
 * any output is written, and the item array must be empty on entry and is emptied again on exit.
 */
#include "TextLocal.h"
#include "EdError.h"
#include "Log.h"
#include "Str.h"
#include <algorithm>
#include <array>

// Templates are written once per language; the tags in square brackets
// beside a filled-in argument choose the words that depend on it (articles,
// plural endings, Korean particles), guided by the markers that the nouns
// carry. This is the last step of decoding: the resolved text in, the
// display text out.

using Text::CFixupItem;
using Text::CTag;

namespace {

// Item kinds, stored in CFixupItem::kind; Split gives each character one of them and merges
// neighbours of equal kind.
enum : uint8_t {
    kItemTag = 0,
    kItemMarkup = 1,
    kItemWord = 2,
    kItemSeparator = 3,
};

// Tag kinds, stored in CTag::kind. Article and boundary tags end the backward and forward scans of
// CFixup.
enum : uint8_t {
    kKindBoundary = 0,
    kKindSymbol = 1,
    kKindFeminine = 2,
    kKindSuffix = 3,
    kKindMarker = 4,
    kKindArticle = 5,
    kKindParticle = 6,
};

// A table language that matches any requested language in TextFixupFind.
constexpr uint8_t kAnyLanguage = 18;
// A table position that matches a tag both right after a word (0) and after anything else (1).
constexpr uint8_t kAnyPosition = 2;

// What a tag does. The language rules switch on it.
enum Action : uint8_t {
    kNone,
    kLBracket,
    kRBracket,
    kSep,
    kQuoted,     // ["text"] and [pl:"text"]: the plural form of the word before
    kFemQuoted,  // [f:"text"]: the feminine form of the word before
    kSuffix,     // the text when plural
    kFrenchAl,
    kItalianSuffix,
    // kM to kPn must stay contiguous and in this order: GenderAndNumber maps action - kM straight
    // onto the Gender values.
    kM, kF, kN, kPm, kPf, kPn, kP, kProper, kU, kNoSep, kMasculineForm, kFeminineForm, kPlur, kSing,
    kEnThe, kEnAn,
    kFrLe, kFrUn,
    // kDeDer to kDeEines must stay in this order: German uses action - kDeDer as the row of its
    // form table, and the last four rows are the first four plus 4.
    kDeDer, kDeDen, kDeDem, kDeDes, kDeEin, kDeEinen, kDeEinem, kDeEines,
    kItIl, kItUn,
    kEsEl, kEsUn,
    kKorean,
};

}  // namespace


// The masculine-form and feminine-form markers are known to the string
// tables by these hashes; the names that hash to them are in docs/Content.md.
constexpr uint32_t kMasculineFormHash = 0x0477E01A;
constexpr uint32_t kFeminineFormHash = 0x7E23DCAA;

// The hash is left 0 here; the table initializer fills it once every entry is built.
static CTag Tag(uint8_t language, uint8_t kind, uint8_t position, Action action, const wchar_t* name,
                const wchar_t* a = nullptr, const wchar_t* b = nullptr, const wchar_t* c = nullptr) {
    return {language, kind, position, uint8_t(action), name, 0, {a, b, c}};
}

// Sorted by name hash at static initialisation; lookups binary-search it.
static const auto s_tags = [] {
    // Entries are written grouped by kind, and the sort below reorders them by hash. Entries of
    // one name are distinguished only by language and position.
    const uint8_t any = kAnyLanguage, pos = kAnyPosition;
    std::array<CTag, 59> t = {
        Tag(any, kKindBoundary, pos, kNone, L"b"),
        Tag(any, kKindSymbol, pos, kLBracket, L"lbracket"),
        Tag(any, kKindSymbol, pos, kRBracket, L"rbracket"),
        Tag(any, kKindSymbol, pos, kSep, L"sep"),
        Tag(any, kKindSymbol, pos, kNone, L"null"),
        Tag(any, kKindFeminine, 0, kFemQuoted, L"f:\""),
        Tag(any, kKindSuffix, 0, kQuoted, L"\""),
        Tag(any, kKindSuffix, 0, kQuoted, L"pl:\""),
        Tag(0, kKindSuffix, 0, kSuffix, L"s", L"s"),
        Tag(2, kKindSuffix, 0, kSuffix, L"s", L"s"),
        Tag(2, kKindSuffix, 0, kSuffix, L"x", L"x"),
        // The stored ending of nouns in -al replaces the final 'l': cheval,
        // chevaux.
        Tag(2, kKindSuffix, 0, kFrenchAl, L"al", L"ux"),
        Tag(3, kKindSuffix, 0, kSuffix, L"s", L"s"),
        Tag(3, kKindSuffix, 0, kSuffix, L"e", L"e"),
        Tag(3, kKindSuffix, 0, kSuffix, L"en", L"en"),
        Tag(3, kKindSuffix, 0, kSuffix, L"er", L"er"),
        Tag(3, kKindSuffix, 0, kSuffix, L"n", L"n"),
        Tag(4, kKindSuffix, 0, kItalianSuffix, L"a", L"a"),
        Tag(4, kKindSuffix, 0, kItalianSuffix, L"e", L"e"),
        Tag(4, kKindSuffix, 0, kItalianSuffix, L"i", L"i"),
        Tag(4, kKindSuffix, 0, kItalianSuffix, L"hi", L"hi"),
        Tag(4, kKindSuffix, 0, kItalianSuffix, L"_", L""),
        Tag(5, kKindSuffix, 0, kSuffix, L"s", L"s"),
        Tag(5, kKindSuffix, 0, kSuffix, L"es", L"es"),
        Tag(any, kKindMarker, 1, kM, L"m"),
        Tag(any, kKindMarker, 1, kF, L"f"),
        Tag(any, kKindMarker, 1, kN, L"n"),
        Tag(any, kKindMarker, 1, kPm, L"pm"),
        Tag(any, kKindMarker, 1, kPf, L"pf"),
        Tag(any, kKindMarker, 1, kPn, L"pn"),
        Tag(any, kKindMarker, 1, kP, L"p"),
        Tag(any, kKindMarker, 1, kProper, L"proper"),
        Tag(any, kKindMarker, 1, kU, L"u"),
        Tag(any, kKindMarker, 1, kNoSep, L"nosep"),
        Tag(any, kKindMarker, 1, kMasculineForm, nullptr),
        Tag(any, kKindMarker, 1, kFeminineForm, nullptr),
        Tag(any, kKindMarker, pos, kPlur, L"plur"),
        Tag(any, kKindMarker, pos, kSing, L"sing"),
        Tag(0, kKindArticle, pos, kEnThe, L"the"),
        Tag(0, kKindArticle, pos, kEnAn, L"an"),
        Tag(2, kKindArticle, pos, kFrLe, L"le"),
        Tag(2, kKindArticle, pos, kFrUn, L"un"),
        Tag(3, kKindArticle, pos, kDeDer, L"der"),
        Tag(3, kKindArticle, pos, kDeDen, L"den"),
        Tag(3, kKindArticle, pos, kDeDem, L"dem"),
        Tag(3, kKindArticle, pos, kDeDes, L"des"),
        Tag(3, kKindArticle, pos, kDeEin, L"ein"),
        Tag(3, kKindArticle, pos, kDeEinen, L"einen"),
        Tag(3, kKindArticle, pos, kDeEinem, L"einem"),
        Tag(3, kKindArticle, pos, kDeEines, L"eines"),
        Tag(4, kKindArticle, pos, kItIl, L"il"),
        Tag(4, kKindArticle, pos, kItUn, L"un"),
        Tag(5, kKindArticle, pos, kEsEl, L"el"),
        Tag(5, kKindArticle, pos, kEsUn, L"un"),
        Tag(1, kKindParticle, pos, kKorean, L"\uC774\uAC00", L"\uC774", L"\uAC00", L"\uC774(\uAC00)"),
        Tag(1, kKindParticle, pos, kKorean, L"\uC740\uB294", L"\uC740", L"\uB294", L"\uC740(\uB294)"),
        Tag(1, kKindParticle, pos, kKorean, L"\uC744\uB97C", L"\uC744", L"\uB97C", L"\uC744(\uB97C)"),
        Tag(1, kKindParticle, pos, kKorean, L"\uACFC\uC640", L"\uACFC", L"\uC640", L"\uACFC(\uC640)"),
        Tag(1, kKindParticle, pos, kKorean, L"\uC73C\uB85C\uB85C", L"\uC73C\uB85C", L"\uB85C", L"(\uC73C)\uB85C"),
    };
    // Names are hashed without regard to case, so a template may write [The] or [THE]. The two
    // nameless form markers take the fixed hashes above instead.
    for (CTag& tag : t) {
        if (tag.name)
            tag.hash = StrHashNoCaseW(tag.name);
        else
            tag.hash = tag.action == kMasculineForm ? kMasculineFormHash : kFeminineFormHash;
    }
    // Stable, so that entries of one hash keep the order written above.
    std::stable_sort(t.begin(), t.end(), [](const CTag& a, const CTag& b) { return a.hash < b.hash; });
    // From here on the array is ordered by hash, which both std::lower_bound in TextFixupFind and
    // TextFixupTagAt callers rely on.
    return t;
}();

uint32_t TextFixupTagCount() {
    return uint32_t(s_tags.size());
}

// Indexes run over the hash-sorted order, not the order written in the initializer.
const CTag* TextFixupTagAt(uint32_t index) {
    ASSERT(index < s_tags.size());
    return &s_tags[index];
}

uint32_t TextFixupTagHash(const CTag* tag) {
    return tag->hash;
}

// Finds the first entry in the run of equal hashes whose language and position both fit, exact or
// wildcard. A miss retries once with language 0, so languages without their own rules still get
// the English tags. For example "un" with language 4 finds the Italian entry. A tag name with only
// an English entry, asked for with language 1, fits on the second pass and is then dispatched by
// that entry's language 0.
const CTag* TextFixupFind(uint32_t hash, uint32_t language, uint32_t position) {
    for (uint32_t pass = 0; pass < 2; ++pass) {
        auto first = std::lower_bound(s_tags.begin(), s_tags.end(), hash,
                                      [](const CTag& t, uint32_t h) { return t.hash < h; });
        for (auto it = first; it != s_tags.end() && it->hash == hash; ++it) {
            if ((it->language == language || it->language == kAnyLanguage) &&
                (it->position == position || it->position == kAnyPosition))
                return &*it;
        }
        // The first pass already was the English one; a second pass would repeat it.
        if (language == 0)
            break;
        language = 0;
    }
    return nullptr;
}

// Control characters, space, ASCII punctuation and codes up to 191 separate words. Digits, letters
// and anything above 191 are word characters, so "3" forms a word item.
static bool IsSeparatorChar(uint16_t c) {
    return c <= 47 || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) || (c >= 123 && c <= 191);
}

// Structure words of the resolved string; Split files them as separators and Run never writes
// them.
static bool IsMarkerWord(uint16_t c) {
    return c == TERM_INTERMEDIATE || c == CONCAT_LITERAL;
}

// Items of the resolved text: tags, markup, words and separators. A
// backslash escapes the character after it, which then never opens a tag.
static void Split(Array<CFixupItem>& items, const uint16_t* text) {
    // 2 on a backslash, counted down once per non-marker character. This makes exactly the one
    // character after the backslash an escaped separator, even when marker words lie between them.
    uint32_t escape = 0;
    bool inTag = false, inMarkup = false;
    for (uint32_t i = 0; text[i]; ++i) {
        uint16_t c = text[i];
        uint8_t kind;
        // Marker words leave the escape counter, inTag and inMarkup untouched, so an escape or an
        // open tag carries across them.
        if (IsMarkerWord(c)) {
            kind = kItemSeparator;
        } else {
            // Counting down first means that the backslash's own 2 becomes 1 for the escaped
            // character and 0 for the one after.
            if (escape)
                --escape;
            if (escape) {
                kind = kItemSeparator;
            } else if (c == L'\\') {
                escape = 2;
                kind = kItemSeparator;
            } else if (inTag) {
                kind = kItemTag;
                // A tag runs up to and including its ']'; with no ']' it runs to the end of the
                // text.
                inTag = c != L']';
            } else if (c == L'[') {
                kind = kItemTag;
                inTag = true;
            } else if (inMarkup) {
                kind = kItemMarkup;
                inMarkup = c != L'>';
            } else if (c == L'<') {
                kind = kItemMarkup;
                inMarkup = true;
            } else {
                kind = IsSeparatorChar(c) ? kItemSeparator : kItemWord;
            }
        }
        // '[' always starts a new item, so "[the][m]" gives two tag items and an escaped '[' a
        // separator item of its own.
        if (!items.Empty() && items.Last().kind == kind && c != L'[') {
            items.Last().end = i + 1;
            continue;
        }
        items.Add(CFixupItem{i, i + 1, kind, 0, nullptr});
    }
}

// The name of a tag item: everything between the brackets, or up to and
// including the first double quote when the tag carries a quoted text.
static void TagName(const uint16_t* text, const CFixupItem& item, uint32_t* first, uint32_t* end) {
    // Skips the '['. An unclosed tag keeps its last character as part of the name.
    uint32_t inner = item.first + 1;
    uint32_t close = item.end;
    if (close > inner && text[close - 1] == L']')
        --close;
    *first = inner;
    *end = close;
    // For [pl:"mice"] the name ends at the first quote, pl:", which matches a table entry whatever
    // the quoted text is. A bare ["mice"] gives the name ".
    if (close - inner >= 2 && text[close - 1] == L'"') {
        for (uint32_t i = inner; i < close; ++i) {
            if (text[i] == L'"') {
                *end = i + 1;
                return;
            }
        }
    }
}

static void LookUp(Array<CFixupItem>& items, const uint16_t* text, uint32_t language) {
    // 1 at the start of the text, as if a separator came before it.
    uint32_t position = 1;
    for (CFixupItem& item : items) {
        if (item.kind != kItemTag) {
            // Tags do not change the position, so consecutive tags after a word all look up with
            // position 0. That is how [n] after a word finds the German suffix, while [n] after a
            // space finds the neuter marker.
            position = item.kind == kItemWord ? 0 : 1;
            continue;
        }
        uint32_t first = 0, end = 0;
        TagName(text, item, &first, &end);
        auto name = reinterpret_cast<const wchar_t*>(text + first);
        // An empty name, as in "[]", hashes to 0.
        uint32_t hash = end > first ? StrHashNoCaseW(name, end - first) : 0;
        item.tag = TextFixupFind(hash, language, position);
        if (item.tag)
            continue;
        wchar_t written[16];
        // At most 15 characters of the tag are logged, leaving room for the terminator.
        uint32_t n = std::min<uint32_t>(item.end - item.first, 15);
        for (uint32_t i = 0; i < n; ++i)
            written[i] = wchar_t(text[item.first + i]);
        written[n] = 0;
        LogPrintfA(2, "Invalid text fixup %S hash %u language %u position %u", written, hash, language, position);
        LogPrintfA(2, "in text string \"%S\"", reinterpret_cast<const wchar_t*>(text));
        // An unknown tag becomes a separator, so Run copies its brackets and name verbatim. Every
        // tag item left therefore has a non-null tag, which CFixup relies on.
        item.kind = kItemSeparator;
        position = 1;
    }
}

namespace {

// Singular kinds first, then the plural ones in the same order, so adding kPlMasc turns a singular
// gender into its plural.
enum Gender : uint8_t { kMasc, kFem, kNeut, kPlMasc, kPlFem, kPlNeut };

// The rules of one fix-up: the items, the text and where output goes.
struct CFixup {
    const uint16_t* text;
    // The context's scratch array, filled by Split and LookUp. Rules may set skipFirst on items
    // ahead of the one being handled.
    Array<CFixupItem>& items;
    Array<uint16_t>* out;
    uint32_t language;
    bool feminine;  // the choice for [f:"text"]

    // kNone for every non-tag item; tag items always carry a table entry after LookUp.
    uint32_t ActionAt(uint32_t i) const {
        const CFixupItem& item = items[i];
        return item.kind == kItemTag ? item.tag->action : uint32_t(kNone);
    }
    bool IsStop(uint32_t i) const {
        const CFixupItem& item = items[i];
        return item.kind == kItemTag && (item.tag->kind == kKindArticle || item.tag->kind == kKindBoundary);
    }
    bool IsNonDigitWord(uint32_t i) const {
        const CFixupItem& item = items[i];
        return item.kind == kItemWord && !(text[item.first] >= L'0' && text[item.first] <= L'9');
    }

    // Backward from a suffix: the number the word goes with.
    bool NumberIsPlural(uint32_t t) const {
        // Scans backward until an article or boundary tag, and the nearest number marker wins. For
        // "[p] 3 apple[s]" the [p] makes the suffix write "s"; with no marker in reach the word is
        // singular.
        for (uint32_t i = t; i-- > 0;) {
            if (IsStop(i))
                return false;
            switch (ActionAt(i)) {
            case kPn: case kPf: case kP: case kPm: case kPlur: return true;
            case kSing: return false;
            }
        }
        return false;
    }
    // Forward from an article: whether its noun is plural.
    bool NounIsPlural(uint32_t t) const {
        // A [plur] counts only before the first non-digit word. In "[the] 3[plur] apples" the
        // digit word 3 does not block it, but in "[an] apple 3[plur]" the [plur] belongs to a
        // later number and is passed over.
        bool passedWord = false;
        for (uint32_t i = t + 1; i < items.count; ++i) {
            if (IsStop(i))
                return false;
            if (IsNonDigitWord(i))
                passedWord = true;
            switch (ActionAt(i)) {
            case kPn: case kPf: case kP: case kPm: return true;
            case kSing: return false;
            case kPlur:
                if (!passedWord)
                    return true;
                break;
            }
        }
        return false;
    }
    Gender GenderOf(uint32_t t) const {
        // The first gender marker up to the next article or boundary decides, plural variants
        // included. With none the result is kNeut, which the French tables show as the combined
        // form.
        for (uint32_t i = t + 1; i < items.count && !IsStop(i); ++i) {
            switch (ActionAt(i)) {
            case kM: case kPm: return kMasc;
            case kF: case kPf: return kFem;
            case kN: case kPn: return kNeut;
            }
        }
        return kNeut;
    }
    Gender GenderAndNumber(uint32_t t) const {
        bool found = false, plural = false, passedWord = false;
        Gender gender = kNeut;
        // The gender comes from the first marker, and number can change all the way to the stop.
        // For example [f] then [plur] before the noun gives kPlFem. [p] alone gives kPlNeut, since
        // kP lies outside kM..kPn.
        for (uint32_t i = t + 1; i < items.count && !IsStop(i); ++i) {
            if (IsNonDigitWord(i))
                passedWord = true;
            uint32_t action = ActionAt(i);
            if (!found && action >= kM && action <= kPn) {
                static const Gender kGenders[] = {kMasc, kFem, kNeut, kPlMasc, kPlFem, kPlNeut};
                gender = kGenders[action - kM];
                found = true;
            }
            if ((action == kPlur && !passedWord) || action == kP)
                plural = true;
            else if (action == kSing)
                plural = false;
        }
        if (plural && gender <= kNeut)
            gender = Gender(gender + kPlMasc);
        return gender;
    }
    bool HasMarker(uint32_t t, uint32_t marker) const {
        for (uint32_t i = t + 1; i < items.count && !IsStop(i); ++i) {
            if (ActionAt(i) == marker)
                return true;
        }
        return false;
    }
    bool NoSeparator(uint32_t t) const {
        // Looks back only to the nearest separator or boundary tag, so [nosep] must sit directly
        // against the [sep] it silences, with only words, markup or other tags between them.
        for (uint32_t i = t; i-- > 0;) {
            const CFixupItem& item = items[i];
            if (item.kind == kItemSeparator || (item.kind == kItemTag && item.tag->kind == kKindBoundary))
                return false;
            if (ActionAt(i) == kNoSep)
                return true;
        }
        return false;
    }
    // The first character of the next word, and the one after it; 0 for none.
    uint16_t NextWord(uint32_t t, uint16_t* second = nullptr) const {
        // Skips separators, markup and tags of any distance, so "[an] <b>apple" still sees 'a'.
        for (uint32_t i = t + 1; i < items.count; ++i) {
            const CFixupItem& item = items[i];
            if (item.kind == kItemWord) {
                if (second)
                    *second = item.end - item.first > 1 ? text[item.first + 1] : 0;
                return text[item.first];
            }
        }
        return 0;
    }
    uint16_t PreviousWordEnd(uint32_t t) const {
        for (uint32_t i = t; i-- > 0;) {
            const CFixupItem& item = items[i];
            if (item.kind == kItemWord)
                return text[item.end - 1];
        }
        return 0;
    }
    void DropOneSpace(uint32_t t) {
        // Marks only the item right after the tag, and only when it begins with a space. Run then
        // skips that one character, so "[le] arbre" becomes "l'arbre". Marking twice has no
        // further effect.
        if (t + 1 < items.count) {
            CFixupItem& next = items[t + 1];
            if (next.kind == kItemSeparator && text[next.first] == L' ')
                next.skipFirst = 1;
        }
    }

    void Put(const wchar_t* s) {
        for (; *s; ++s)
            out->Add(uint16_t(*s));
    }
    // The quoted text of a tag item replaces the word just written.
    void ReplaceWord(const CFixupItem& item) {
        // Removes the trailing run of word characters from the output, which is the word the tag
        // follows. In "mouse[pl:"mice"]" it removes "mouse".
        while (!out->Empty() && !IsSeparatorChar(out->Last()))
            out->SetCount(out->count - 1);
        uint32_t open = item.first;
        while (open < item.end && text[open] != L'"')
            ++open;
        uint32_t close = item.end;
        while (close > open && text[close - 1] != L'"')
            --close;
        // Copies what lies strictly between the first and last quote of the item, "mice" in the
        // example above.
        for (uint32_t i = open + 1; i + 1 < close; ++i)
            out->Add(text[i]);
    }
    // An article that the noun does not take: nothing, and the space after
    // it goes too.
    bool Suppressed(uint32_t t) {
        // Only a [u] marker ahead, before the next article or boundary, suppresses the article.
        if (!HasMarker(t, kU))
            return false;
        DropOneSpace(t);
        return true;
    }

    // A suffix tag adds its letter after a plural number and nothing else;
    // true when the tag was one.
    bool PutSuffix(uint32_t t, const CTag& tag) {
        if (tag.action != kSuffix)
            return false;
        // The tag counts as handled even when the number is singular and nothing is written.
        if (NumberIsPlural(t))
            Put(tag.text[0]);
        return true;
    }

    void English(uint32_t t, const CTag& tag) {
        if (PutSuffix(t, tag))
            return;
        // Proper nouns take no English article. The extra DropOneSpace repeats what Suppressed may
        // already have done, and setting skipFirst twice is harmless.
        if (HasMarker(t, kProper) || Suppressed(t)) {
            DropOneSpace(t);
            return;
        }
        if (tag.action == kEnThe) {
            Put(L"the");
            return;
        }
        // The choice looks only at the first letter of the next word, with '8' counted as a vowel
        // sound: "[an] apple" gives "an", "[an] pear" gives "a", and no following word gives
        // "a(n)".
        uint16_t next = NextWord(t);
        if (!next)
            Put(L"a(n)");
        else if (StrChrW(L"8aeiou", CharLowerW(wchar_t(next)), 6))
            Put(L"an");
        else
            Put(L"a");
    }

    void FrenchLe(uint32_t t) {
        if (NounIsPlural(t)) {
            Put(L"les");
            return;
        }
        uint16_t next = NextWord(t);
        // A following vowel or y elides to "l'" for any gender, and the space is dropped.
        if (next && StrChrW(L"aeiouy", CharLowerW(wchar_t(next)), 6)) {
            Put(L"l'");
            DropOneSpace(t);
            return;
        }
        static const wchar_t* const kForms[] = {L"le", L"la", L"le(la)"};
        // GenderOf returns only kMasc, kFem or kNeut, which index le, la and le(la).
        Put(kForms[GenderOf(t)]);
    }
    void French(uint32_t t, const CTag& tag) {
        switch (tag.action) {
        case kSuffix:
            if (NumberIsPlural(t))
                Put(tag.text[0]);
            return;
        case kFrenchAl:
            // Only a plural number after a word whose written form ends in 'l' changes. The 'l' is
            // replaced by the stored "ux", so "cheval" becomes "chevaux".
            if (NumberIsPlural(t) && !out->Empty() && out->Last() == L'l') {
                out->SetCount(out->count - 1);
                Put(tag.text[0]);
            }
            return;
        }
        if (Suppressed(t))
            return;
        // A proper noun takes the definite article even where the template wrote [un].
        if (tag.action == kFrLe || HasMarker(t, kProper)) {
            FrenchLe(t);
            return;
        }
        if (NounIsPlural(t)) {
            Put(L"des");
            return;
        }
        static const wchar_t* const kForms[] = {L"un", L"une", L"un(e)"};
        Put(kForms[GenderOf(t)]);
    }

    void German(uint32_t t, const CTag& tag) {
        if (PutSuffix(t, tag))
            return;
        if (Suppressed(t))
            return;
        // Rows: der, den, dem, des, ein, einen, einem, eines; columns: plural,
        // masculine, feminine, neuter. Null is suppressed.
        static const wchar_t* const kForms[8][4] = {
            {L"die", L"der", L"die", L"das"},   {L"die", L"den", L"die", L"das"},
            {L"den", L"dem", L"der", L"dem"},   {L"der", L"des", L"der", L"des"},
            {nullptr, L"ein", L"eine", L"ein"}, {nullptr, L"einen", L"eine", L"ein"},
            {nullptr, L"einem", L"einer", L"einem"}, {nullptr, L"eines", L"einer", L"eines"},
        };
        // Row from the written article. Indefinite rows 4 to 7 step back to the matching definite
        // row for proper nouns, so [einem] on a proper noun gives "dem".
        uint32_t row = tag.action - kDeDer;
        if (row >= 4 && HasMarker(t, kProper))
            row -= 4;
        // Column 0 for plural, else 1 + gender. Plural indefinites are null, so the article
        // disappears along with its space.
        const wchar_t* form = NounIsPlural(t) ? kForms[row][0] : kForms[row][1 + GenderOf(t)];
        if (form)
            Put(form);
        else
            DropOneSpace(t);
    }

    static bool IsItalianVowel(uint16_t c) {
        return c && StrChrW(L"aeiou\u00E0\u00E4\u00E8\u00EB\u00EC\u00EF\u00F2\u00F6\u00F9\u00FC", wchar_t(c), 15);
    }
    // 1 before a vowel sound, 2 before the clusters that take lo and uno, 0
    // else; -1 with no next word.
    int ItalianClass(uint32_t t) const {
        uint16_t second = 0;
        uint16_t first = NextWord(t, &second);
        if (!first)
            return -1;
        // Lowercased first and second letters of the next word; a one-letter word gives a second
        // letter of 0.
        uint16_t c = CharLowerW(wchar_t(first));
        uint16_t d = CharLowerW(wchar_t(second));
        bool iLike = c == L'i' || c == 0xEC || c == 0xEF;
        if (iLike && IsItalianVowel(d))
            return 2;
        // Clusters that take lo and uno: x, z, s followed by a consonant, gn, pn and ps. For
        // "studente" the s followed by t gives class 2, so [il] writes "lo".
        if (c == L'x' || c == L'z' || (c == L's' && d && !IsItalianVowel(d)) || (c == L'g' && d == L'n') ||
            (c == L'p' && (d == L'n' || d == L's')))
            return 2;
        if (IsItalianVowel(c) || c == L'h' || c == L'y')
            return 1;
        return 0;
    }
    void Italian(uint32_t t, const CTag& tag) {
        if (tag.action == kItalianSuffix) {
            // The final vowel of the written word is replaced only for a plural number. For
            // "gatto[i]" that gives "gatti", while the "_" entry just removes the vowel.
            if (NumberIsPlural(t) && !out->Empty() && IsItalianVowel(out->Last())) {
                out->SetCount(out->count - 1);
                Put(tag.text[0]);
            }
            return;
        }
        if (Suppressed(t))
            return;
        int wordClass = ItalianClass(t);
        // With no following word, no Italian article is written at all.
        if (wordClass < 0)
            return;
        bool il = tag.action == kItIl || HasMarker(t, kProper);
        // Columns: masculine, feminine, pm, pf, otherwise.
        static const wchar_t* const kIl[3][5] = {
            {L"il", L"la", L"i", L"le", L"il"},
            {L"l'", L"l'", L"gli", L"le", L"l'"},
            {L"lo", L"la", L"gli", L"le", L"lo"},
        };
        static const wchar_t* const kUn[3][5] = {
            {L"un", L"una", L"dei", L"delle", L"un"},
            {L"un", L"un'", L"degli", L"delle", L"un"},
            {L"uno", L"una", L"degli", L"delle", L"uno"},
        };
        Gender g = GenderAndNumber(t);
        // Neuter, singular or plural, uses the last column.
        uint32_t column = g == kMasc ? 0 : g == kFem ? 1 : g == kPlMasc ? 2 : g == kPlFem ? 3 : 4;
        const wchar_t* form = (il ? kIl : kUn)[wordClass][column];
        Put(form);
        // Elided forms ("l'", "un'") join the next word: "[un] amica" with [f] gives "un'amica".
        if (form[StrLenW(form) - 1] == L'\'')
            DropOneSpace(t);
    }

    void Spanish(uint32_t t, const CTag& tag) {
        if (PutSuffix(t, tag))
            return;
        if (Suppressed(t))
            return;
        bool el = tag.action == kEsEl || HasMarker(t, kProper);
        static const wchar_t* const kEl[] = {L"el", L"la", L"el", L"los", L"las", L"el"};
        static const wchar_t* const kUn[] = {L"un", L"una", L"un", L"unos", L"unas", L"un"};
        // The tables are indexed directly by the six Gender values of GenderAndNumber.
        Put((el ? kEl : kUn)[GenderAndNumber(t)]);
    }

    // The particle follows the last sound of the word before it; digits are
    // read aloud.
    void Korean(uint32_t t, const CTag& tag) {
        uint16_t c = PreviousWordEnd(t);
        // 2, the combined form, when the previous word ends in neither a Hangul syllable nor a
        // digit, or when there is no previous word.
        uint32_t form = 2;
        // In the Unicode Hangul syllable block, a remainder of 0 mod 28 means the syllable has no
        // final consonant, which selects form 1 (text[1]); any other remainder selects form 0.
        if (c >= 0xAC00 && c <= 0xD7A3)
            form = (c - 0xAC00) % 28 == 0 ? 1 : 0;
        else if (c >= L'0' && c <= L'9')
            form = StrChrW(L"2459", wchar_t(c), 4) ? 1 : 0;
        Put(tag.text[form]);
    }

    void Tag(uint32_t t) {
        const CFixupItem& item = items[t];
        const CTag& tag = *item.tag;
        // These actions behave the same for every language and are handled before the dispatch.
        switch (tag.action) {
        case kLBracket:
            out->Add(L'[');
            return;
        case kRBracket:
            out->Add(L']');
            return;
        case kSep:
            if (!NoSeparator(t))
                out->Add(language >= 2 && language <= 5 ? L'.' : L',');
            return;
        case kQuoted:
            if (NumberIsPlural(t))
                ReplaceWord(item);
            return;
        case kFemQuoted:
            if (feminine)
                ReplaceWord(item);
            return;
        }
        // Dispatches on the entry's own language, so an English fallback tag gets English rules.
        // Markers, boundaries and "null" carry the any-language value and fall through, writing
        // nothing.
        switch (tag.language) {
        case 0: English(t, tag); break;
        case 1: Korean(t, tag); break;
        case 2: French(t, tag); break;
        case 3: German(t, tag); break;
        case 4: Italian(t, tag); break;
        case 5: Spanish(t, tag); break;
        }
    }

    // Escapes carry across items: an escaped '[' starts an item of its own.
    void Run() {
        bool escaped = false;
        for (uint32_t t = 0; t < items.count; ++t) {
            const CFixupItem& item = items[t];
            if (item.kind == kItemTag) {
                Tag(t);
                continue;
            }
            // skipFirst lets an earlier article remove the leading space of this run.
            for (uint32_t i = item.first + items[t].skipFirst; i < item.end; ++i) {
                uint16_t c = text[i];
                if (IsMarkerWord(c))
                    continue;
                // A backslash in a separator run is not written, and the next written character is
                // copied as it stands. The flag carries into the next item, so "\[" prints "[" and
                // a doubled backslash prints one.
                if (escaped) {
                    escaped = false;
                } else if (c == L'\\' && item.kind == kItemSeparator) {
                    escaped = true;
                    continue;
                }
                out->Add(c);
            }
        }
    }
};

}  // namespace

void TextFixup(TextContext* context, Array<uint16_t>* out, const uint16_t* resolved, uint32_t language,
               uint32_t feminine) {
    ASSERT(out && resolved);
    Array<CFixupItem>& items = context->fixupItems;
    // The context's item array is shared scratch; a call left unfinished would leave items behind
    // and trip this.
    ASSERT(items.Empty());
    Split(items, resolved);
    LookUp(items, resolved, language);
    // A form marker anywhere in the text overrides the speaker's flag; the
    // first one decides.
    bool fem = feminine != 0;
    // Only the first form marker in the text counts, wherever it stands, even after the [f:"text"]
    // tags it governs.
    for (const CFixupItem& item : items) {
        if (item.kind == kItemTag && (item.tag->action == kMasculineForm || item.tag->action == kFeminineForm)) {
            fem = item.tag->action == kFeminineForm;
            break;
        }
    }
    // The output is cleared only after lookup; the resolved text is read from its own buffer
    // throughout.
    out->Clear();
    CFixup fixup{resolved, items, out, language, fem};
    fixup.Run();
    out->Add(0);
    // Emptied so the next call's empty check holds and no table pointers outlive this call.
    items.Clear();
}
