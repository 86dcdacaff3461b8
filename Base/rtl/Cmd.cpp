/*
 * Parses a wide command line against a table of rows. CmdParserCreate copies the rows into
 * entries, orders the positional rows and builds an index lookup, and the handle then serves
 * CmdParse and the getters. ParseText splits text into tokens and sends each one on: switch tokens
 * to ParseSwitchToken and MatchName, at-sign tokens to ParseResponseFile (which calls ParseText
 * again), and the rest to the next positional row or the extra-argument callback. Every value
 * passes through SetValue, which marks the entry given and stores a flag, a number or an owned
 * string copy. The getters read whatever the last parse stored, or the defaults before any parse.
 */
#include "Cmd.h"
#include "Array.h"
#include "EdError.h"
#include "File.h"
#include "Mem.h"
#include "OsFile.h"
#include "Str.h"
#include <bit>
#include <iterator>

// Blank, double quote, tab, carriage return, line feed and the old
// end-of-file mark that editors leave at the end of response files.
static const wchar_t kTokenDelimiters[] = L" \"\t\r\n\x1A";
// Inside a switch token names also end at these.
static const wchar_t kNameDelimiters[] = L" \"\t\r\n\x1A-/=:+";

namespace {

// One entry per table row, in table order, so an entry number is also a row number; positionals,
// indexMap and the parse state's pending all hold entry numbers. given turns 1 on the first value
// and is never reset, and copy is freed by the parser's destructor.
struct CEntry {
    uint32_t kind;
    const wchar_t* name;
    uint32_t index;
    uint32_t value;       // flag, integer or float bits
    wchar_t* copy;        // the owned string value, or null
    uint32_t nameLength;
    uint32_t given;
};

class CCmdParser : public CRefObject {
public:
    CCmdParser() : CRefObject(0) {}
    ~CCmdParser() override {
        for (CEntry& e : entries)
            MemFree(e.copy);
    }

    Array<CEntry> entries;
    Array<int32_t> indexMap;      // index -> entry number, -1 for none
    Array<uint32_t> positionals;  // required rows first, then optional ones
    // How many of the leading rows in positionals are required; CmdParse compares the number of
    // positionals taken against it.
    uint32_t requiredCount = 0;
};

// One per CmdParse call and shared by nested response files, so a switch waiting for its value, or
// the run of positionals, carries on across the boundary of an @ file.
struct CParseState {
    CCmdParser* parser;
    CmdErrorProc onError;
    CmdExtraArgProc extra;
    void* user;
    int32_t pending;  // entry waiting for its value in the next token, -1 for none
    uint32_t positionalsTaken;
    uint32_t depth;  // response files being read
};

}  // namespace

static uint32_t TypeOf(const CEntry& e) {
    return e.kind & kCmdTypeMask;
}

static CCmdParser* GetParser(HCmdParser handle) {
    CCmdParser* parser = static_cast<CCmdParser*>(HandleGetObject(handle, kCmdAccess));
    ASSERT(parser);
    return parser;
}

HCmdParser CmdParserCreate(const ParamSwitch* rows, uint32_t count) {
    ASSERT(rows || !count);
    CCmdParser* parser = new CCmdParser;
    uint32_t largest = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const ParamSwitch& row = rows[i];
        uint32_t cls = row.kind & kCmdClassMask;
        ASSERT(cls == kCmdSwitch ? row.name != nullptr : row.name == nullptr);
        uint32_t type = row.kind & kCmdTypeMask;
        ASSERT(type <= kCmdUint);
        CEntry e{};
        e.kind = row.kind;
        e.name = row.name;
        e.index = row.index;
        e.nameLength = row.name ? StrLenW(row.name) : 0;
        // A flag starts at 1 only with kCmdDefaultOn; every other type starts at 0, and strings
        // start with no copy.
        e.value = type == kCmdFlag && (row.kind & kCmdDefaultOn) ? 1 : 0;
        parser->entries.Add(e);
        if (row.index > largest)
            largest = row.index;
        if (cls == kCmdRequired) {
            parser->positionals.Add(i);
            ++parser->requiredCount;
        }
    }
    // Required rows are queued in the first pass and optional positional rows in this one, so
    // positionals holds every required row before any optional one, whatever their order in the
    // table.
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t cls = rows[i].kind & kCmdClassMask;
        if (cls != kCmdSwitch && cls != kCmdRequired)
            parser->positionals.Add(i);
    }
    // Small indices find their entry at once; the rest are searched.
    uint32_t mapSize = count ? (largest + 1 < 2 * count ? largest + 1 : 2 * count) : 0;
    // The map has min(largest index + 1, 2 * count) slots: rows with indices 0, 1 and 500 give
    // min(501, 6) = 6, so index 500 is found by FindEntry's linear search.
    parser->indexMap.Make(mapSize);
    for (uint32_t i = 0; i < mapSize; ++i)
        parser->indexMap[i] = -1;
    // Filled from the last row back so that, when two rows share an index, the first row's number
    // is what remains, as with the linear search.
    for (uint32_t i = count; i-- > 0;)
        if (rows[i].index < mapSize)
            parser->indexMap[rows[i].index] = int32_t(i);
    return HandleCreate(parser, "HCmdParser", kCmdAccess, nullptr, nullptr);
}

// An index inside the map is answered from the map alone, -1 giving null; only indices beyond it
// fall to a linear search, which returns the first row with that index.
static CEntry* FindEntry(CCmdParser* parser, uint32_t index) {
    if (index < parser->indexMap.Count()) {
        int32_t e = parser->indexMap[index];
        return e >= 0 ? &parser->entries[uint32_t(e)] : nullptr;
    }
    for (CEntry& e : parser->entries)
        if (e.index == index)
            return &e;
    return nullptr;
}

static CEntry* GetEntry(HCmdParser handle, uint32_t index) {
    CEntry* e = FindEntry(GetParser(handle), index);
    ASSERT(e);
    return e;
}

uint32_t CmdGetFlag(HCmdParser parser, uint32_t index) {
    return GetEntry(parser, index)->value;
}

const wchar_t* CmdGetString(HCmdParser parser, uint32_t index) {
    CEntry* e = GetEntry(parser, index);
    return e->copy ? e->copy : L"";
}

uint32_t CmdGetNumber(HCmdParser parser, uint32_t index) {
    return GetEntry(parser, index)->value;
}

bool CmdIsGiven(HCmdParser parser, uint32_t index) {
    return GetEntry(parser, index)->given != 0;
}

// Errors go to the caller's callback only: a caller without one (the
// client's own switch table) takes what the parse leaves.
static void Report(CParseState* state, uint32_t error, const wchar_t* text, const wchar_t* text2) {
    if (!state->onError)
        return;
    static const wchar_t* const kMessages[] = {
        L"Invalid argument: %s", L"Invalid file: %s", L"Argument %s invalid value: %s", L"Too few arguments",
        L"Too many arguments: %s",
    };
    // Ties the message table to the error numbers: an error added without a message fails to
    // compile.
    static_assert(std::size(kMessages) == kCmdErrorTooMany + 1);
    ASSERT(error < std::size(kMessages));
    text = text ? text : L"";
    text2 = text2 ? text2 : L"";
    Array<wchar_t> message;
    // 256 characters cover the fixed part of every message, so only the lengths of the two texts
    // need to be added.
    uint32_t capacity = 256 + StrLenW(text) + StrLenW(text2);
    message.Make(capacity);
    if (error == kCmdErrorValue)
        StrPrintfW(message.Data(), capacity, kMessages[error], text, text2);
    else
        StrPrintfW(message.Data(), capacity, kMessages[error], text);
    state->onError(message.Data(), error, text, text2, state->user);
}

static void SetValue(CParseState* state, CEntry* e, const wchar_t* text) {
    // The entry counts as given even when its text is then rejected with a value error.
    e->given = 1;
    const wchar_t* name = e->name ? e->name : L"";
    switch (TypeOf(*e)) {
    case kCmdFlag:
        // An empty text comes from a bare switch and sets the flag to the opposite of its default:
        // 1 normally, 0 with kCmdDefaultOn. Otherwise only a lone + or - is accepted.
        if (!text[0])
            e->value = (e->kind & kCmdDefaultOn) ? 0 : 1;
        else if (text[0] == L'+' && !text[1])
            e->value = 1;
        else if (text[0] == L'-' && !text[1])
            e->value = 0;
        else
            Report(state, kCmdErrorValue, name, text);
        return;
    case kCmdString:
        // The previous copy is freed first, so a string given twice keeps only the last text.
        MemFree(e->copy);
        e->copy = StrDupW(text);
        return;
    default: {
        // The number is stored even when characters follow it.
        const wchar_t* end = text;
        if (TypeOf(*e) == kCmdFloat)
            e->value = std::bit_cast<uint32_t>(StrToFloatW(text, &end));
        else if (TypeOf(*e) == kCmdInt)
            e->value = uint32_t(StrToIntW(text, &end, 0));
        else
            e->value = StrToUintW(text, &end, 0);
        // A value error is reported but the parse goes on, because SetValue returns nothing that
        // could stop it.
        if (*end)
            Report(state, kCmdErrorValue, name, text);
        return;
    }
    }
}

static bool SameChars(const wchar_t* a, const wchar_t* b, uint32_t n, bool matchCase) {
    return (matchCase ? StrCompareW(a, b, n) : StrCompareNoCaseW(a, b, n)) == 0;
}

// Matches the start of t (length tLength) against the switch names. In a
// combined token a following switch may leave out what it shares with the
// previous one; a longer name wins over its own prefix only by matching
// more of t. Returns the entry and the characters consumed, or -1.
static int32_t MatchName(CCmdParser* parser, const wchar_t* t, uint32_t tLength, int32_t previous,
                         uint32_t* consumed) {
    const CEntry* prev = previous >= 0 ? &parser->entries[uint32_t(previous)] : nullptr;
    uint32_t shared = prev ? prev->nameLength : 0;
    // k runs from the previous name's length down to 0, so the longest shared part is tried first,
    // and k = 0 is a plain match of t against whole names. With previous at -1, only k = 0 is
    // tried.
    for (uint32_t k = shared + 1; k-- > 0;) {
        int32_t candidate = -1;
        for (uint32_t i = 0; i < parser->entries.Count(); ++i) {
            const CEntry& e = parser->entries[i];
            if ((e.kind & kCmdClassMask) != kCmdSwitch || e.nameLength <= k)
                continue;
            bool matchCase = (e.kind & kCmdMatchCase) != 0;
            // For k > 0, only names that begin with the same k characters as the previous switch
            // qualify, and only their remaining characters are compared with t. After ab matched
            // in "-abc", k = 1 lets "c" select a switch named ac.
            if (k && !SameChars(e.name, prev->name, k, matchCase))
                continue;
            uint32_t rest = e.nameLength - k;
            if (rest > tLength || !SameChars(e.name + k, t, rest, matchCase))
                continue;
            // Each later match replaces the candidate; a match that uses up all of t stops the
            // scan at once.
            candidate = int32_t(i);
            *consumed = rest;
            if (rest == tLength)
                break;
        }
        if (candidate >= 0)
            return candidate;
    }
    return -1;
}

static bool IsNameDelimiter(wchar_t c) {
    // c is tested first so that the end of the string is never taken for a delimiter, and the
    // skipping loops stop there.
    return c && StrChrW(kNameDelimiters, c) != nullptr;
}

// One token that starts with "-" or "/": one or more switches.
static bool ParseSwitchToken(CParseState* state, const wchar_t* token) {
    CCmdParser* parser = state->parser;
    const wchar_t* p = token;
    int32_t previous = -1;
    for (;;) {
        while (IsNameDelimiter(*p))
            ++p;
        if (!*p)
            return true;
        const wchar_t* nameEnd = p;
        // nameEnd stops at the next delimiter, so a sign, = or : after the names is left for the
        // value checks below.
        while (*nameEnd && !IsNameDelimiter(*nameEnd))
            ++nameEnd;
        // Combined flags: each flag that leaves name text hands the rest on.
        for (;;) {
            uint32_t consumed = 0;
            // With flags a and b, "-ab": a matches one of the two characters and leaves b, so a is
            // set as a bare flag and the loop goes on; b then uses up the name and is set below.
            int32_t match = MatchName(parser, p, uint32_t(nameEnd - p), previous, &consumed);
            if (match < 0) {
                Report(state, kCmdErrorArgument, p, nullptr);
                return false;
            }
            previous = match;
            p += consumed;
            CEntry* e = &parser->entries[uint32_t(match)];
            bool flag = TypeOf(*e) == kCmdFlag;
            if (p < nameEnd && flag) {
                SetValue(state, e, L"");
                continue;
            }
            // An = or : right after the name passes everything after it as the value and ends the
            // token: "-v=+" sets flag v to 1.
            if (p == nameEnd && (*p == L'=' || *p == L':')) {
                SetValue(state, e, p + 1);
                return true;
            }
            if (!flag) {
                // The rest of the token is the value (the digits of
                // "-port6112"), or the next token is.
                if (p < nameEnd) {
                    SetValue(state, e, p);
                    return true;
                }
                // A value switch whose name ends the token waits for the next token, which
                // ParseText gives it before any other test, even when that token starts with - or
                // @.
                state->pending = match;
                break;
            }
            // A sign right after a flag sets it directly and is stepped over; the outer loop then
            // looks for more names, so "-a-b" sets a to 0 and b as a bare flag.
            if (*p == L'+' || *p == L'-') {
                const wchar_t sign[2] = {*p, 0};
                SetValue(state, e, sign);
                ++p;
            } else {
                SetValue(state, e, L"");
            }
            break;
        }
    }
}

static bool ParseText(CParseState* state, const wchar_t* text);

static bool ParseResponseFile(CParseState* state, const wchar_t* name) {
    if (state->depth >= kCmdMaxFileDepth) {
        // A file that names itself, or a cycle of them, would never end.
        Report(state, kCmdErrorFile, name, nullptr);
        return false;
    }
    uint32_t error = 0;
    HFile file = FileOpen(name, kFileRead, &error);
    if (!file) {
        Report(state, kCmdErrorFile, name, nullptr);
        return false;
    }
    uint32_t size = 0;
    const uint8_t* bytes = static_cast<const uint8_t*>(FileReadAll(file, &size));
    // Only UTF-16 text of even length beginning with the FF FE byte-order mark is accepted. The
    // mark is dropped, so 10 bytes give 4 characters plus a terminator.
    bool marked = size >= 2 && size % 2 == 0 && bytes[0] == 0xFF && bytes[1] == 0xFE;
    Array<wchar_t> text;
    if (marked) {
        uint32_t length = size / 2 - 1;
        text.Make(length + 1);
        MemCopy(text.Data(), bytes + 2, length * 2);
        text[length] = 0;
    }
    // The file data and handle are released before the mark check, so the failure path below has
    // nothing left to free.
    FileFreeData(file, bytes);
    HandleClose(file);
    if (!marked) {
        Report(state, kCmdErrorFile, name, nullptr);
        return false;
    }
    // depth is raised only around the nested parse, so sibling @ files at the same level do not
    // add up toward the limit.
    ++state->depth;
    bool ok = ParseText(state, text.Data());
    --state->depth;
    return ok;
}

static bool ParseText(CParseState* state, const wchar_t* text) {
    CCmdParser* parser = state->parser;
    // No token is longer than the text it comes from.
    Array<wchar_t> token;
    token.Make(StrLenW(text) + 1);
    const wchar_t* cursor = text;
    while (StrTokenW(&cursor, token.Data(), token.Count(), kTokenDelimiters)) {
        const wchar_t* t = token.Data();
        if (state->pending >= 0) {
            CEntry* e = &parser->entries[uint32_t(state->pending)];
            state->pending = -1;
            SetValue(state, e, t);
            continue;
        }
        // A switch token whose names do not all match is reported and then falls through, so it
        // can still be taken as a positional or extra argument.
        if ((t[0] == L'-' || t[0] == L'/') && ParseSwitchToken(state, t))
            continue;
        if (t[0] == L'@') {
            // A failed response file ends the whole parse; its own error has already been
            // reported.
            if (!ParseResponseFile(state, t + 1))
                return false;
            continue;
        }
        if (state->positionalsTaken < parser->positionals.Count()) {
            uint32_t e = parser->positionals[state->positionalsTaken++];
            SetValue(state, &parser->entries[e], t);
            continue;
        }
        // Tokens beyond every positional row go to the extra callback; without one, or when it
        // returns 0, the parse ends with too many arguments.
        if (state->extra && state->extra(t, state->user))
            continue;
        Report(state, kCmdErrorTooMany, t, nullptr);
        return false;
    }
    return true;
}

bool CmdParse(HCmdParser handle, CmdExtraArgProc extra, CmdErrorProc onError, const wchar_t* text, void* user) {
    // pending starts at -1, and positionalsTaken starts at 0 on every call, so a second parse
    // refills the positionals from the first row.
    CParseState state{GetParser(handle), onError, extra, user, -1, 0, 0};
    if (!text) {
        text = OsGetCommandLine();
        StrTokenW(&text, nullptr, 0, kTokenDelimiters);  // the program
        while (*text == L' ')
            ++text;
    }
    if (!ParseText(&state, text))
        return false;
    // Because required rows lead positionals, taking at least requiredCount tokens means every
    // required row got one. A switch still waiting for its value at the end is not reported.
    if (state.positionalsTaken < state.parser->requiredCount) {
        Report(&state, kCmdErrorTooFew, nullptr, nullptr);
        return false;
    }
    return true;
}
