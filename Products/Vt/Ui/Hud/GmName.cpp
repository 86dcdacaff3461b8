/*
 * Checks character, guild and tag names for a script, and also normalises plain names and checks
 * e-mail addresses. NameCheck copies the input to out and sorts each character into a one-bit
 * class. It writes '#' where the script's masks refuse that class, or refuse it after the previous
 * class. It counts widths against the kind's minimum and maximum in kKindRules, and reports
 * problems as kName flag bits plus the places left. The other NameCheck and NameGet functions are
 * thin wrappers over the same tables: an out-of-range script yields zeros, and an out-of-range
 * territory uses row 0.
 */
#include "GmName.h"
#include "CharClass.h"
#include "EdError.h"
#include "Mem.h"
#include "Str.h"
#include <iterator>

// Character classes of the name checks, one bit each so that a mask of
// accepted predecessors is a set of classes.
enum : uint32_t {
    kClassOther = 0x001,
    kClassSpace = 0x002,
    kClassLower = 0x004,
    kClassUpper = 0x008,
    kClassDigit = 0x010,
    kClassHangul = 0x020,
    kClassIdeograph = 0x040,  // one the script allows
    kClassKana = 0x080,
    kClassMiddleDot = 0x100,  // U+30FB
    kClassProlonged = 0x200,  // U+30FC
    kClassAll = 0x3FF,
};

// Type flag word bits that steer the checks.
enum : uint32_t {
    kTypeNeedsScript = 0x04,
    kTypeNoDigits = 0x20,
    kTypeNoSpaces = 0x40,
};

// Options of a kind.
enum : uint32_t {
    kOptionOneWord = 0x1,    // script 2: a single word is enough
    kOptionTag = 0x2,        // a tag: starts as after an other character; capitals anywhere
    kOptionNarrow = 0x4,     // every character counts 1 against the limits
};

namespace {

struct CKindRule {
    uint32_t flags;
    uint32_t minimum;
    uint32_t maximum;
};

// For each class, the classes a character of it may follow; 0 refuses the
// class outright. Classes a script does not know never get here: they are
// classified as other.
struct CScriptMasks {
    uint32_t upper;
    uint32_t upperInTag;
    uint32_t lower;
    uint32_t space;
    uint32_t digit;
    uint32_t script;      // Hangul, ideographs or kana: the script's own letters
    uint32_t middleDot;
    uint32_t prolonged;
};

enum { kKindCharacter, kKindGuild, kKindTag, kKindCount };

}  // namespace

// Rows are kinds and columns are scripts, each entry {type flags, minimum, maximum}. Of the bits
// tested here, 0x77 sets needs-script, no-digits and no-spaces; 0x3B (Latin) sets only no-digits;
// 0x17 (script 4) sets only needs-script; and the tag rows' 0x73 sets no-digits and no-spaces.
static const CKindRule kKindRules[kKindCount][kNameScriptCount] = {
    {{0x77, 4, 16}, {0x77, 3, 16}, {0x3B, 3, 19}, {0x77, 4, 16}, {0x17, 3, 19}},
    {{0x77, 4, 16}, {0x77, 3, 16}, {0x3B, 3, 31}, {0x77, 4, 16}, {0x17, 3, 31}},
    {{0x73, 2, 4}, {0x73, 2, 4}, {0x73, 2, 4}, {0x73, 2, 4}, {0x73, 2, 4}},
};
// Only tags have options: they begin as if after an other character, and each of their characters
// counts 1.
static const uint32_t kKindOptions[kKindCount] = {0, 0, kOptionTag | kOptionNarrow};

constexpr uint32_t kAllButSpace = kClassAll & ~kClassSpace;
// Upper 0x03 lets a capital follow only a space or an other character. Because names start as if
// after a space, a capital may begin one. Latin lower 0x0D follows only letters or an other
// character, so a lowercase start is refused. Script 3's middle dot 0xFC needs a letter, digit or
// script character before it, and its prolonged mark 0xC0 needs an ideograph or kana.
static const CScriptMasks kScriptMasks[kNameScriptCount] = {
    // 0 and 1: ideographs
    {0x03, 0x4F, 0x4D, 0, 0, kClassAll, 0, 0},
    {0x03, 0x4F, 0x4D, 0, 0, kClassAll, 0, 0},
    // 2: Latin
    {0x03, 0x0F, 0x0D, kAllButSpace, 0, 0, 0, 0},
    // 3: kanji and kana
    {0x03, 0xCF, 0xCD, 0, 0, kClassAll, 0xFC, 0xC0},
    // 4: Hangul and digits
    {0x03, 0x2F, 0x3D, kAllButSpace, kClassAll, kClassAll, 0, 0},
};

// Which flag byte bit of an ideograph admits it, by script; 0 admits none.
static const uint32_t kIdeographBits[kNameScriptCount] = {kCharCjkGb2312, kCharCjkBig5, 0, kCharCjkJisLevel1, 0};

// Hangul is a letter only in script 4, and ideographs only when CharCjkFlags has the script's bit,
// which scripts 2 and 4 lack. Kana and its marks count only in script 3; anything else is other.
static uint32_t Classify(uint32_t ch, uint32_t script) {
    if (ch == ' ')
        return kClassSpace;
    if (ch >= 'a' && ch <= 'z')
        return kClassLower;
    if (ch >= 'A' && ch <= 'Z')
        return kClassUpper;
    if (ch >= '0' && ch <= '9')
        return kClassDigit;
    if (ch >= 0xAC00 && ch <= 0xD7A3)
        return script == 4 ? kClassHangul : kClassOther;
    if (ch >= 0x4E00 && ch <= 0x9FA5)
        return CharCjkFlags(ch) & kIdeographBits[script] ? kClassIdeograph : kClassOther;
    if (script != 3)
        return kClassOther;
    if ((ch >= 0x3041 && ch <= 0x3094) || (ch >= 0x30A1 && ch <= 0x30FA))
        return kClassKana;
    if (ch == 0x30FB)
        return kClassMiddleDot;
    if (ch == 0x30FC)
        return kClassProlonged;
    return kClassOther;
}

// Other, and any class not listed, gets 0, so it is always refused.
static uint32_t AcceptedAfter(const CScriptMasks& masks, uint32_t cls, bool tag) {
    switch (cls) {
    case kClassUpper: return tag ? masks.upperInTag : masks.upper;
    case kClassLower: return masks.lower;
    case kClassSpace: return masks.space;
    case kClassDigit: return masks.digit;
    case kClassHangul:
    case kClassIdeograph:
    case kClassKana: return masks.script;
    case kClassMiddleDot: return masks.middleDot;
    case kClassProlonged: return masks.prolonged;
    default: return 0;
    }
}

// Ideographs, and in script 3 kana and its marks, take two places.
static bool IsWide(uint32_t cls, uint32_t script) {
    if (script == 0 || script == 1)
        return cls == kClassIdeograph;
    if (script == 3)
        return cls & (kClassIdeograph | kClassKana | kClassMiddleDot | kClassProlonged);
    return false;
}

static void NameCheck(uint32_t kind, wchar_t* out, const wchar_t* in, uint32_t size, uint32_t script,
                      uint32_t* flags, uint32_t* remaining) {
    ASSERT(out && in && flags && remaining && size >= 2 && script < kNameScriptCount);
    const CKindRule& rule = kKindRules[kind][script];
    const CScriptMasks& masks = kScriptMasks[script];
    uint32_t option = kKindOptions[kind];
    ASSERT(rule.maximum >= 2);
    bool tag = option & kOptionTag;
    // Width of a character against the limits.
    auto counted = [&](uint32_t cls) -> uint32_t { return !(option & kOptionNarrow) && IsWide(cls, script) ? 2 : 1; };

    // Non-tag names start as if after a space, so the rules for a name's first character are the
    // after-space rules; a leading space therefore fails in every script.
    uint32_t previous = tag ? kClassOther : kClassSpace;
    uint32_t seen = 0;
    bool refusedOrder = false;
    uint32_t length = 0;  // against the limits
    uint32_t places = 0;  // wide characters 2 even in tags
    uint32_t i = 0;
    for (; i < size && in[i]; ++i) {
        uint32_t ch = in[i];
        out[i] = wchar_t(ch);
        uint32_t cls = Classify(ch, script);
        seen |= cls;
        uint32_t accepted = AcceptedAfter(masks, cls, tag);
        if (!accepted) {
            out[i] = L'#';  // reported by its own flag: other, digit or space
        } else if (!(accepted & previous)) {
            out[i] = L'#';
            refusedOrder = true;
        }
        // Spaces, and in script 4 digits, are masked again when the kind forbids them, even where
        // the order masks allowed them.
        if ((cls == kClassSpace && (rule.flags & kTypeNoSpaces)) ||
            (cls == kClassDigit && script == 4 && (rule.flags & kTypeNoDigits)))
            out[i] = L'#';
        length += counted(cls);
        places += IsWide(cls, script) ? 2 : 1;
        // Latin names may go on after a digit as after any other character.
        previous = cls == kClassDigit && script == 2 ? kClassOther : cls;
    }
    // ended is false when size characters were read without a terminator.
    bool ended = i < size;
    if (ended)
        out[i] = 0;
    *remaining = places < rule.maximum ? rule.maximum - places : 0;

    uint32_t result = 0;
    if (length < rule.minimum)
        result |= kNameTooShort;
    // For empty input, every minimum is at least 2, so TooShort is always set. OneWord is added in
    // Latin and MissingScript elsewhere, and out has already been terminated at index 0.
    if (i == 0) {
        *flags = result | (script == 2 ? kNameOneWord : kNameMissingScript);
        return;
    }
    if (length > rule.maximum)
        result |= kNameTooLong;
    if ((seen & kClassOther) || refusedOrder)
        result |= kNameRefused;
    // Digits are flagged in every script except 4, and in script 4 only when the kind forbids
    // them, as tags do.
    if ((seen & kClassDigit) && (script != 4 || (rule.flags & kTypeNoDigits)))
        result |= kNameDigit;
    bool trailingSpace = in[i - 1] == ' ';
    bool anySpace = seen & kClassSpace;
    auto refuseLast = [&] {
        out[i - 1] = L'#';
        result |= kNameRefused;
    };
    switch (script) {
    // A Latin character name "Ann Lee" passes with length 7 and 12 places left, while "Ann" alone
    // gets kNameOneWord, because no kind sets kOptionOneWord.
    case 2:
        if (rule.flags & kTypeNoSpaces) {
            if (anySpace)
                result |= kNameSpace;
        } else {
            if (trailingSpace)
                refuseLast();
            if (!anySpace && !(option & kOptionOneWord))
                result |= kNameOneWord;
        }
        break;
    case 4:
        if (rule.flags & kTypeNoSpaces) {
            if (anySpace)
                result |= kNameSpace;
        } else if (trailingSpace) {
            refuseLast();
        }
        if ((rule.flags & kTypeNeedsScript) && !(seen & kClassHangul))
            result |= kNameMissingScript;
        break;
    case 3:
        // A script 3 name may not end in a space or a middle dot.
        if (trailingSpace || in[i - 1] == 0x30FB)
            refuseLast();
        if (anySpace)
            result |= kNameSpace;
        if ((rule.flags & kTypeNeedsScript) && !(seen & (kClassIdeograph | kClassKana)))
            result |= kNameMissingScript;
        break;
    default:
        if (anySpace)
            result |= kNameSpace;
        if ((rule.flags & kTypeNeedsScript) && !(seen & kClassIdeograph))
            result |= kNameMissingScript;
        break;
    }
    if (!ended)
        result |= kNameTooLong;
    if (result & kNameTooLong) {
        // Keep what fits and mark, from the end, what does not.
        uint32_t end = ended ? i : size - 1;
        out[end] = 0;
        uint32_t kept = 0;
        for (uint32_t k = 0; k < end; ++k)
            kept += counted(Classify(in[k], script));
        // Marks characters from the end until the counted width fits. A 22-letter Latin character
        // name (maximum 19) in a 32-slot buffer keeps 19 letters and turns the last 3 into '#'.
        while (kept > rule.maximum && end) {
            --end;
            kept -= counted(Classify(in[end], script));
            out[end] = L'#';
        }
    }
    *flags = result;
}

void NameCheckCharacter(wchar_t* out, const wchar_t* in, uint32_t size, uint32_t script, uint32_t* flags,
                        uint32_t* remaining) {
    NameCheck(kKindCharacter, out, in, size, script, flags, remaining);
}

void NameCheckGuild(wchar_t* out, const wchar_t* in, uint32_t size, uint32_t script, uint32_t* flags,
                    uint32_t* remaining) {
    NameCheck(kKindGuild, out, in, size, script, flags, remaining);
}

void NameCheckGuildTag(wchar_t* out, const wchar_t* in, uint32_t size, uint32_t script, uint32_t* flags,
                       uint32_t* remaining) {
    NameCheck(kKindTag, out, in, size, script, flags, remaining);
}

uint32_t NameGetCharacterFlags(uint32_t script) {
    return script < kNameScriptCount ? kKindRules[kKindCharacter][script].flags : 0;
}

uint32_t NameGetGuildFlags(uint32_t script) {
    return script < kNameScriptCount ? kKindRules[kKindGuild][script].flags : 0;
}

// Every tag row holds the same rule, so script 0's row serves for all.
uint32_t NameGetTagFlags() {
    return kKindRules[kKindTag][0].flags;
}

// An out-of-range script gives 0 for both limits.
static void GetLengths(uint32_t kind, uint32_t script, uint32_t* minimum, uint32_t* maximum) {
    ASSERT(minimum && maximum);
    *minimum = script < kNameScriptCount ? kKindRules[kind][script].minimum : 0;
    *maximum = script < kNameScriptCount ? kKindRules[kind][script].maximum : 0;
}

void NameGetCharacterLengths(uint32_t script, uint32_t* minimum, uint32_t* maximum) {
    GetLengths(kKindCharacter, script, minimum, maximum);
}

void NameGetGuildLengths(uint32_t script, uint32_t* minimum, uint32_t* maximum) {
    GetLengths(kKindGuild, script, minimum, maximum);
}

void NameGetTagLengths(uint32_t script, uint32_t* minimum, uint32_t* maximum) {
    GetLengths(kKindTag, script, minimum, maximum);
}

namespace {

struct CTerritoryScripts {
    uint32_t count;
    uint32_t scripts[2];
};

}  // namespace

// For each territory, the scripts offered for names, at most two. An out-of-range territory falls
// back to row 0.
static const CTerritoryScripts kNameScripts[] = {
    {1, {2}}, {2, {4, 2}}, {1, {2}}, {2, {1, 2}}, {2, {3, 2}}, {2, {0, 2}}, {2, {0, 2}},
};
// One tag script per territory; the static_assert keeps its rows aligned with kNameScripts.
static const uint32_t kTagScripts[] = {2, 4, 2, 1, 3, 0, 0};
static_assert(std::size(kNameScripts) == std::size(kTagScripts));

const uint32_t* NameGetScripts(uint32_t territory, uint32_t* count) {
    ASSERT(count);
    const CTerritoryScripts& row = kNameScripts[territory < std::size(kNameScripts) ? territory : 0];
    *count = row.count;
    return row.scripts;
}

const uint32_t* NameGetTagScripts(uint32_t territory, uint32_t* count) {
    ASSERT(count);
    *count = 1;
    return &kTagScripts[territory < std::size(kTagScripts) ? territory : 0];
}

static bool IsWhitespace(wchar_t ch) {
    return ch == ' ' || (ch >= 0x09 && ch <= 0x0D);
}

// Works in place: whitespace runs collapse to single spaces, leading and trailing ones go, and
// each word is capitalised and then lowercased in ASCII. "  jOHN   smith " becomes "John Smith"
// with 9 letters; fewer than 2 letters is malformed.
uint32_t NameValidate(wchar_t* name) {
    ASSERT(name);
    uint32_t to = 0;
    uint32_t letters = 0;
    bool wordStart = true;
    for (uint32_t from = 0; name[from]; ++from) {
        wchar_t ch = name[from];
        if (IsWhitespace(ch)) {
            wordStart = true;
            continue;
        }
        // A separating space is written only after at least one whitespace character was skipped,
        // so the write position never overtakes the read.
        if (wordStart && to)
            name[to++] = L' ';
        name[to++] = wchar_t(wordStart ? CharToUpperAscii(ch) : CharToLowerAscii(ch));
        wordStart = false;
        ++letters;
    }
    name[to] = 0;
    return letters < 2 ? uint32_t(kNameErrorMalformed) : 0u;
}

// Capitals are refused, which is why NameCheckEmail lowercases its copy first.
bool NameIsEmailChar(uint32_t ch, uint32_t flags) {
    if ((ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9'))
        return true;
    switch (ch) {
    case '+':
    case '-':
    case '.':
    case '@':
    case '_': return true;
    case ';':
    case '\\': return flags & kNameEmailBackslash;
    default: return false;
    }
}

// Addresses are typed text of any length: a copy that fits goes on the
// stack, a longer one on the heap.
constexpr uint32_t kEmailStackCopy = 128;

uint32_t NameCheckEmail(wchar_t* out, const wchar_t* in, uint32_t size, uint32_t flags) {
    ASSERT(out && in && size >= 2);
    // One character more than the buffer takes is enough to tell that the
    // input does not end within it.
    uint32_t length = 0;
    while (length < size && in[length])
        ++length;
    uint32_t capacity = length + 1;
    wchar_t stackCopy[kEmailStackCopy];
    wchar_t* copy = capacity <= kEmailStackCopy ? stackCopy : (wchar_t*)MEM_ALLOC(capacity * sizeof(wchar_t), 0);
    StrCopyLowerW(copy, in, capacity);

    // The literals must appear in this order: an '@' and then a later '.', or only the '@' with
    // kNameEmailNoDot.
    const char* pattern = flags & kNameEmailNoDot ? "@" : "@.";
    uint32_t matched = 0;  // literals of the pattern matched so far
    bool atSeen = false;
    uint32_t result = 0;
    uint32_t i = 0;
    for (; i < size && copy[i]; ++i) {
        wchar_t ch = copy[i];
        out[i] = ch;
        wchar_t as = ch == '\\' && (flags & kNameEmailBackslash) ? L'@' : ch;
        bool literal = pattern[matched] && as == wchar_t(pattern[matched]);
        if (literal) {
            ++matched;
            // Only an '@' can match at index 0, since matched is still 0 there, so an address that
            // starts with '@' is malformed. Each error assigns result, so the code returned is the
            // last one set.
            if (!i)
                result = kNameErrorMalformed;
        }
        wchar_t before = i ? copy[i - 1] : 0;
        wchar_t beforeAs = before == '\\' && (flags & kNameEmailBackslash) ? L'@' : before;
        bool ok = NameIsEmailChar(ch, flags);
        if (ch == '+' && atSeen)
            ok = false;
        // A second '@', or one that is not the pattern's next literal, is refused. With the no-dot
        // pattern, any '@' after the first is not a literal.
        if (as == '@') {
            if (atSeen || !literal)
                ok = false;
            atSeen = true;
        }
        // Two separators in a row, meaning '@' or '.' right after '@' or '.', are refused, as in
        // "a@.b".
        if ((as == '@' || ch == '.') && (beforeAs == '@' || before == '.'))
            ok = false;
        // The last character must be a digit or a name letter. copy[i + 1] reaches at most index
        // length, inside the length + 1 words copied.
        if (!copy[i + 1] && !((ch >= '0' && ch <= '9') || CharIsNameLetter(ch)))
            ok = false;
        if (!ok) {
            out[i] = L'#';
            result = kNameErrorCharacter;
        }
    }
    if (i < size) {
        out[i] = 0;
        if (pattern[matched])
            result = kNameErrorMalformed;
    } else {
        // Input that fills the buffer is cut one short for the terminator and reported as too
        // long.
        out[size - 1] = 0;
        result = kNameErrorTooLong;
    }
    if (copy != stackCopy)
        MemFree(copy);
    return result;
}
