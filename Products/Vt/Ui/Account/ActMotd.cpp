/*
 * Builds and runs the login screen's message-of-the-day panel. CMotdPanel creates an announce line
 * and a scroll view, and ActMotdBuild fills the view's frame list in a fixed order: matching
 * sections of the message file, then built-in seasonal windows that hold the present, then one
 * entry for each weekly rotation. Every item goes through AddEntry, so only the first one starts
 * expanded. Each item is a CMotdEntry that copies its creation parameter into its state, lays out
 * a header, an optional body and an expand button, and reports that state through
 * kActMotdEntryGetState. The panel refills itself on UI scale changes and on the server-value and
 * data-file posted events.
 */
#include "ActMotd.h"
#include "ActCodes.h"
#include "FrCodes.h"
#include "ActAccountLocal.h"
#include "ConstWeekly.h"
#include "CtlButton.h"
#include "CtlFrameList.h"
#include "CtlText.h"
#include "CtlTextMl.h"
#include "CtlView.h"
#include "File.h"
#include "FrBroadcast.h"
#include "FrContent.h"
#include "FrCursor.h"
#include "FrForm.h"
#include "FrText.h"
#include "FrModel.h"
#include "FrRect.h"
#include "FrText.h"
#include "FrTime.h"
#include "GcApi.h"
#include "Log.h"
#include "Profile.h"
#include "Str.h"
#include "TextApi.h"
#include "Time.h"
#include "TokenTable.h"
#include "UiCtlDialog.h"
#include "UiCtlInstance.h"
#include "UiCtlLook.h"
#include <cstring>
#include <iterator>

// Names this source in AssertFail calls.
static constexpr const char* kSource = "../Ui/ActMotd";

namespace {

constexpr uint32_t kAnnounceText = 33250;
constexpr uint32_t kBorderFileId = 192406;
constexpr uint32_t kToggleSoundFileId = 175330;
constexpr uint32_t kTokenMax = 256;
constexpr float kFadeSeconds = 0.25f;
// Width given to header and body when they are measured and placed, so their heights follow the
// wrapped text.
constexpr float kTextWidth = 310.0f;
// Inset on all four sides, also used to push the border's rect outward.
constexpr float kInset = 16.0f;

// Language tokens use the low 16 bits and location tokens start at 0x10000, which is the same
// split ActMotdPlayerMask produces, so parsed flags and the player's mask can be ANDed directly.
const TokenTablePair kFlagTokens[] = {
    {L"LangEnglish", 0x1},      {L"LangKorean", 0x2},      {L"LangFrench", 0x4},   {L"LangGerman", 0x8},
    {L"LangItalian", 0x10},     {L"LangSpanish", 0x20},    {L"LangCHT", 0x40},     {L"LangCHS", 0x80},
    {L"LangJPN", 0x100},        {L"LangPolish", 0x200},    {L"LangRussian", 0x400}, {L"LocAmerica", 0x10000},
    {L"LocKorea", 0x20000},     {L"LocEurope", 0x40000},   {L"LocCHT", 0x80000},   {L"LocJPN", 0x100000},
    {L"LocCHS", 0x200000},      {L"LocCHN", 0x400000},
};

// Built on first use from the pairs above; read-only after that.
const TokenTable* FlagTokens() {
    static TokenTable table = {};
    static bool built = false;
    if (!built) {
        TokenTableBuild(&table, uint32_t(std::size(kFlagTokens)), kFlagTokens);
        built = true;
    }
    return &table;
}

// A seasonal window: month, day and hour of its start and end; the end
// may fall in the next year.
struct CDated {
    // Month, day and hour of the window's start and end; endNextYear is 1 when the end date falls
    // in the year after the start.
    uint8_t startMonth, startDay, startHour;
    uint8_t endMonth, endDay, endHour, endNextYear;
    uint32_t headerId, textId;
};
// Every row is tested, in order. The December row ends in the next year, but its start is always
// computed in the present year. On 1 January that start is the coming December, so the row fails;
// the row starting on 1 January at hour 0 has the same ids and covers those days.
constexpr CDated kDated[] = {
    {1, 24, 20, 2, 7, 20, 0, 99835, 99836},   {6, 20, 19, 7, 4, 19, 0, 99845, 99846},
    {10, 11, 19, 11, 2, 20, 0, 99855, 99856}, {12, 12, 20, 1, 2, 20, 1, 99859, 99860},
    {1, 1, 0, 1, 2, 20, 0, 99859, 99860},     {3, 7, 19, 3, 21, 19, 0, 99837, 99838},
    {4, 1, 7, 4, 2, 7, 0, 99839, 99840},      {4, 3, 19, 4, 17, 19, 0, 99841, 99842},
    {4, 15, 19, 5, 6, 19, 0, 99843, 99844},   {7, 17, 19, 7, 31, 19, 0, 99847, 99848},
    {8, 18, 19, 9, 1, 19, 0, 99849, 99850},   {9, 6, 19, 9, 20, 19, 0, 99851, 99852},
    {10, 1, 7, 11, 1, 8, 0, 99853, 99854},    {11, 14, 20, 11, 28, 20, 0, 99857, 99858},
};

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
int64_t DaysFromCivil(int64_t y, uint32_t m, uint32_t d) {
    // Counts years from March, so 29 February becomes the last day of a counted year. Worked
    // example for 1970-01-01: y 1969, era 4, yoe 369, doy 306, doe 135080, and 4 * 146097 + 135080
    // - 719468 = 0.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// Inverse of DaysFromCivil, keeping only the year. For day 0: doe 135080, yoe 369, doy 306, mp 10,
// month 1, so the result is 369 + 1600 + 1 = 1970.
int64_t YearFromDays(int64_t z) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t month = mp < 10 ? mp + 3 : mp - 9;
    return yoe + era * 400 + (month <= 2);
}

// Seconds between the 1601 file-time epoch and 1970-01-01 UTC.
constexpr int64_t kUnixFrom1601 = 11644473600LL;

// UTC seconds since 1970 at the start of the given hour.
int64_t UnixSeconds(int64_t year, uint32_t month, uint32_t day, uint32_t hour) {
    return DaysFromCivil(year, month, day) * 86400 + int64_t(hour) * 3600;
}

// Returns 0 both for a missing child and for one being destroyed, so callers that go through Live
// never touch a dying frame.
HFrame Live(HFrame parent, int32_t id) {
    HFrame child = FrGetChild(parent, id);
    return child && !FrIsDestroying(child) ? child : 0;
}

const ActAccountServices& S() { return *ActAccountGetServices(); }

// A real text id is encoded as it is. kActMotdNoText encodes the given string instead, and a null
// string becomes the empty string.
const uint16_t* EntryText(uint32_t id, const wchar_t* string) {
    if (id != kActMotdNoText)
        return TextEncodeString(id);
    return TextEncodeStringArgs(8, 7, string ? string : L"", 0);
}

// One collapsible list item. Its state is the single source for expanded, and both layout and
// measurement read it.
class CMotdEntry : public UiClassWindow {
public:
    ActMotdEntryState state = {};

    // Copies ids and strings into the state, each string cut to 64 characters, before creating the
    // children. ActMotdGetEntry later reports what the entry was created with.
    void OnCreate(const uintptr_t* create) override {
        const MotdEntryParam* p = reinterpret_cast<const MotdEntryParam*>(create[0]);
        if (!p)
            AssertFail("an entry has its parameter", kSource, __LINE__);
        state.headerId = p->headerId;
        state.textId = p->textId;
        StrCopyW(state.header, p->header ? p->header : L"", 64);
        StrCopyW(state.text, p->text ? p->text : L"", 64);
        HFrame header = FrCreate(frame, 768, kActMotdEntryChildHeader, CtlTextMlProc,
                                 uintptr_t(EntryText(p->headerId, p->header)), nullptr);
        // Text language 6 gets font 1 and an opaque white colour; every other language gets font 7
        // and a slightly grey colour.
        const bool traditional = S().textLanguage() == 6;
        FrSetFont(header, traditional ? 1 : 7);
        const uint32_t colour = traditional ? 0xFFFFFFFFu : 0xFFF0F0F0u;
        FrSend(header, kCtlTextMlSetColour, &colour);
        FrSend(header, kCtlTextMlSetEffects, 272);
        FrSetCursorShape(header, 1);
        HFrame body = FrCreate(frame, 769, kActMotdEntryChildBody, CtlTextMlProc,
                               uintptr_t(EntryText(p->textId, p->text)), nullptr);
        HFrame button = FrCreate(frame, 0, kActMotdEntryChildButton, UiCtlExpandProc, 0, nullptr);
        FrSetCursorShape(button, 1);
        // Applies the parameter's expanded flag, which sets the body's visibility and the button's
        // checked state.
        Expand(p->expanded != 0);
        FrShow(body, state.expanded ? 1 : 0);
    }
    // The entry's height depends on expanded, so its size is invalidated and a layout is requested
    // after every change.
    void Expand(bool expanded) {
        state.expanded = expanded ? 1 : 0;
        if (HFrame body = Live(frame, kActMotdEntryChildBody))
            FrShow(body, state.expanded ? 1 : 0);
        if (HFrame button = Live(frame, kActMotdEntryChildButton))
            FrSend(button, kCtlBtnSetChecked, state.expanded);
        FrInvalidateSize(frame);
        FrRequestLayout(frame);
    }
    // Plays the file-named sound, then flips the state.
    void Toggle() {
        wchar_t sound[4];
        FileIdToName(kToggleSoundFileId, sound);
        S().playSound(sound, 0);
        Expand(!state.expanded);
    }
    void OpenLink(int32_t linkId) {
        HFrame body = Live(frame, kActMotdEntryChildBody);
        if (!body)
            return;
        wchar_t target[256] = {}, text[256] = {};
        CtlTextMlGetLinkParam(body, linkId, target, 256);
        CtlTextMlGetLinkText(body, linkId, text, 256);
        wchar_t address[272];
        if (ActMotdLinkAddress(target, text, address, 272))
            S().requestUrl(address);
    }
    // The button and the header both toggle, on a click, a press or a header link. Only a link in
    // the body opens an address.
    void OnChildNotify(FrNotifyRecord* n) override {
        switch (n->childId) {
            case kActMotdEntryChildButton:
                if (n->code == kCtlBtnNotifyClicked.code || n->code == kFrNotifyPressed.code)
                    Toggle();
                return;
            case kActMotdEntryChildHeader:
                if (n->code == kCtlTextMlNotifyLink.code || n->code == kFrNotifyPressed.code)
                    Toggle();
                return;
            case kActMotdEntryChildBody:
                if (n->code == kCtlTextMlNotifyLink.code)
                    OpenLink(FrWParam(kCtlTextMlNotifyLink, n));
                return;
            default: return;
        }
    }
    Vec2 Measured(int32_t id) const {
        Vec2 size = {0, 0};
        if (HFrame child = Live(frame, id))
            FrMeasure(&size, child, {kTextWidth, 0});
        return size;
    }
    // Skips zero-sized layouts. When expanded, the body goes at y 10 and the header below it;
    // otherwise the header goes at y 10. The 16-pixel button aligns with the header's bottom: a
    // 20-tall collapsed header puts it at 10 + 20 - 16 + 3 = 17.
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        if (r->clientWidth == 0 || r->clientHeight == 0)
            return;
        const Vec2 header = Measured(kActMotdEntryChildHeader);
        float y = 10;
        if (state.expanded) {
            const Vec2 body = Measured(kActMotdEntryChildBody);
            if (HFrame b = Live(frame, kActMotdEntryChildBody))
                FrSetRect(b, {20, y}, {kTextWidth, body.y});
            y += body.y + 10;
        }
        if (HFrame h = Live(frame, kActMotdEntryChildHeader))
            FrSetRect(h, {20, y}, {kTextWidth, header.y});
        if (HFrame button = Live(frame, kActMotdEntryChildButton))
            FrSetRect(button, {0, y + header.y - 16 + 3}, {16, 16});
    }
    // Height is the header plus 20, plus the body and 10 more when expanded; width is the header's
    // measured width.
    void OnMeasure(const FrMeasureRecord* m) override {
        const Vec2 header = Measured(kActMotdEntryChildHeader);
        float height = header.y + 20;
        if (state.expanded)
            height += Measured(kActMotdEntryChildBody).y + 10;
        *m->size = {header.x, height};
    }
};

class CMotdPanel : public UiClassWindow {
public:
    // Starts transparent and registers for language and posted broadcasts before the first fill,
    // which fades the panel in only if an entry is added.
    void OnCreate(const uintptr_t*) override {
        HFrame announce = FrCreate(frame, 0, kActMotdChildAnnounce, CtlTextProc,
                                   uintptr_t(TextEncodeString(kAnnounceText)), L"Announce");
        FrSetFont(announce, 8);
        const CtlViewChild content = {0, CtlFrameListProc, 0};
        FrCreate(frame, 0x20000, kActMotdChildList, UiCtlScrollViewProc, uintptr_t(&content), L"List");
        FrSetLayoutName(frame, L"Motd");
        FrSetAlpha(frame, 0);
        FrRegisterBroadcast(frame, kFrCodeLanguage);
        FrRegisterBroadcast(frame, kFrCodePosted);
        ActMotdBuild(frame);
    }
    void OnQueryInsets(float* insets) override {
        for (int k = 0; k < 4; ++k)
            insets[k] = kInset;
    }
    // Draws only in layer 1.
    void OnPaint(const FrPaintInfo* paint) override {
        if (!(paint->layers & 1))
            return;
        wchar_t name[4];
        FileIdToName(kBorderFileId, name);
        // The paint's own rect is the frame's size placed at its client
        // corner: the border goes round the whole frame, insets included.
        const FrRect& own = paint->own;
        const FrRect whole = {own.x0 - kInset, own.y0 - kInset, own.x1 - kInset, own.y1 - kInset};
        FrAddNineGridDefault(frame, whole, name, {128, 128}, 7, 0x10, 0, nullptr);
    }
    // A scale change rebuilds the whole list.
    void OnUiScaleChanged(uintptr_t) override { ActMotdBuild(frame); }
    void OnPostedEvent(const FrPostedRecord* posted) override {
        if (posted->code == kGcEvtServerValue || posted->code == kGcEvtDataFile)
            ActMotdBuild(frame);
    }
};

// The parameter lives on the stack, so it is valid only during this call. The counter is both the
// item's index and the test for expanded: the first item added, of any source, starts open.
void AddEntry(HFrame list, int32_t* counter, const wchar_t* header, const wchar_t* text, uint32_t headerId,
              uint32_t textId) {
    MotdEntryParam p = {header, text, headerId, textId, *counter == 0 ? 1u : 0u};
    CtlFrameListAddItem(list, *counter, CtlFrameListItemDef{0, ActMotdEntryProc, uintptr_t(&p)});
    ++*counter;
}

// A missing or unreadable file adds nothing. The ChatFilter section (any case) is skipped. A
// section whose exact or partial key holds an unknown token is skipped whole, and the rest are
// matched against the mask.
void AddFileSections(HFrame list, int32_t* counter, uint32_t mask) {
    wchar_t name[4];
    FileIdToName(kActMotdFileId, name);
    HProfile profile = ProfileCreate();
    if (!ProfileLoadFile(profile, name)) {
        HandleClose(profile);
        return;
    }
    HProfSectionEnum sections = ProfileSectionEnumOpen(profile);
    while (const wchar_t* section = ProfileSectionEnumNext(sections)) {
        if (!StrCompareNoCaseW(section, L"ChatFilter"))
            continue;
        uint32_t exact = 0, partial = 0;
        if (!ActMotdParseFlags(ProfileGetString(profile, section, L"exact", L"", 0), &exact) ||
            !ActMotdParseFlags(ProfileGetString(profile, section, L"partial", L"", 0), &partial))
            continue;
        if (!ActMotdFlagsMatch(mask, exact, partial))
            continue;
        // File entries show their own strings, so both ids are kActMotdNoText.
        AddEntry(list, counter, ProfileGetString(profile, section, L"header", L"", 0),
                 ProfileGetString(profile, section, L"text", L"", 0), kActMotdNoText, kActMotdNoText);
    }
    HandleClose(sections);
    HandleClose(profile);
}

}  // namespace

// A region of -1 counts as region 0. For example, language 1 and region 2 give 0x2 | 0x40000 =
// 0x40002.
uint32_t ActMotdPlayerMask(uint32_t textLanguage, int32_t region) {
    // Both come from outside the panel (the language from the player's
    // choice, the region from the server): bits past the word are none.
    const uint32_t language = textLanguage < 16 ? 1u << textLanguage : 0;
    const int32_t r = region == -1 ? 0 : region;
    const uint32_t regionBit = r >= 0 && r < 16 ? 0x10000u << r : 0;
    return language | regionBit;
}

// The result stays in a local until every token parses, so *flags is written only on success. For
// example, "LangEnglish LocEurope" gives 0x1 | 0x40000.
bool ActMotdParseFlags(const wchar_t* value, uint32_t* flags) {
    ASSERT(flags);
    uint32_t result = 0;
    const wchar_t* p = value ? value : L"";
    for (;;) {
        while (*p == L' ' || *p == L'\t')
            ++p;
        if (!*p)
            break;
        const wchar_t* start = p;
        while (*p && *p != L' ' && *p != L'\t')
            ++p;
        const size_t length = size_t(p - start);
        wchar_t token[kTokenMax + 1];
        // Copies at most 256 characters, so the terminated buffer always fits. Any longer token is
        // still rejected below.
        const size_t kept = length < kTokenMax ? length : kTokenMax;
        memcpy(token, start, kept * sizeof(wchar_t));
        token[kept] = 0;
        int32_t bits = 0;
        if (length > kTokenMax || !TokenTableLookup(FlagTokens(), token, &bits)) {
            char narrow[kTokenMax + 1];
            // Builds a narrow copy for the log, replacing non-ASCII characters with '?'.
            for (size_t k = 0; k <= kept; ++k)
                narrow[k] = token[k] && token[k] < 128 ? char(token[k]) : (token[k] ? '?' : 0);
            LogPrintfA(2, "Unknown flag token '%s' in MotD file", narrow);
            return false;
        }
        result |= uint32_t(bits);
    }
    *flags = result;
    return true;
}

// With mask 0x40001, exact 0x1 and partial 0x60000: the exact bits are all present, and the
// partial overlap 0x40000 is nonzero, so the result is true. A partial of 0 never blocks a match.
bool ActMotdFlagsMatch(uint32_t mask, uint32_t exact, uint32_t partial) {
    if ((mask & exact) != exact)
        return false;
    return !partial || (mask & partial);
}

uint32_t ActMotdDatedEntries(uint64_t fileTime, ActMotdTextIds* out, uint32_t capacity) {
    // File time counts 100-nanosecond ticks since 1601, so dividing by 10^7 and subtracting the
    // epoch offset gives Unix seconds.
    const int64_t now = int64_t(fileTime / 10000000ull) - kUnixFrom1601;
    // Rounds toward minus infinity, so a moment before 1970 still maps to its own day.
    const int64_t year = YearFromDays(now >= 0 ? now / 86400 : (now - 86399) / 86400);
    uint32_t count = 0;
    for (const CDated& d : kDated) {
        const int64_t start = UnixSeconds(year, d.startMonth, d.startDay, d.startHour);
        const int64_t end = UnixSeconds(year + d.endNextYear, d.endMonth, d.endDay, d.endHour);
        // Both bounds are strict, so a moment exactly at a start or end is outside the window.
        // Once capacity is reached, further matches are dropped.
        if (start < now && now < end && count < capacity)
            out[count++] = {d.headerId, d.textId};
    }
    return count;
}

bool ActMotdWeeklyEntry(uint32_t rotation, uint32_t minutes, ActMotdTextIds* out) {
    ASSERT(rotation <= 1 && out);
    // Rotation 0 reads the A schedule and rotation 1 the B schedule, at the same minutes value.
    const uint32_t value = rotation ? ConstWeeklyRotationBAt(minutes) : ConstWeeklyRotationAAt(minutes);
    return ConstWeeklyRotationTexts(rotation, value, &out->headerId, &out->textId);
}

bool ActMotdLinkAddress(const wchar_t* target, const wchar_t* text, wchar_t* out, uint32_t capacity) {
    ASSERT(out && capacity);
    // An empty target falls back to the link's text.
    const wchar_t* address = target && *target ? target : text;
    out[0] = 0;
    if (!address || !*address)
        return false;
    // A bare host ("www...") would be handed to the shell as a file name:
    // it only ever means a web page.
    const wchar_t* colon = StrFindW(address, L"://");
    if (colon) {
        StrCopyW(out, address, capacity);
    } else {
        StrCopyW(out, L"https://", capacity);
        StrCatW(out, address, capacity);
    }
    return true;
}

// Returns 0 when the scroll view is missing or being destroyed.
HFrame ActMotdGetList(HFrame panel) {
    HFrame view = Live(panel, kActMotdChildList);
    return view ? CtlViewGetContent(view) : 0;
}

void ActMotdBuild(HFrame panel) {
    // Hides the panel first, so it stays transparent unless this fill adds an entry.
    FrFade(panel, 1, 0, kFadeSeconds, 0);
    int32_t region = -1;
    // A failing region query ends the refill before the list is replaced.
    if (S().queryRegion(&region) != 0)
        return;
    const uint32_t mask = ActMotdPlayerMask(S().textLanguage(), region);
    HFrame view = Live(panel, kActMotdChildList);
    if (!view)
        AssertFail("the panel has its list", kSource, __LINE__);
    // Setting the view's content anew gives the view a new frame list, which is then fetched back
    // to be filled.
    const CtlViewChild content = {0, CtlFrameListProc, 0};
    CtlViewSetContent(view, &content);
    HFrame list = CtlViewGetContent(view);
    int32_t counter = 0;
    AddFileSections(list, &counter, mask);

    // Sized to the whole table, so every seasonal window that can match fits.
    ActMotdTextIds dated[std::size(kDated)];
    const uint32_t found = ActMotdDatedEntries(TimeGetFileTime(), dated, uint32_t(std::size(dated)));
    for (uint32_t k = 0; k < found; ++k)
        AddEntry(list, &counter, nullptr, nullptr, dated[k].headerId, dated[k].textId);
    const uint32_t minutes = TimeGetMinutes();
    // Rotation A, then B. Each adds at most one entry.
    for (uint32_t rotation = 0; rotation < 2; ++rotation) {
        ActMotdTextIds weekly;
        if (ActMotdWeeklyEntry(rotation, minutes, &weekly))
            AddEntry(list, &counter, nullptr, nullptr, weekly.headerId, weekly.textId);
    }
    // Fades in only when an entry was added; an empty fill leaves the panel transparent.
    if (counter > 0)
        FrFade(panel, 0, 1, kFadeSeconds, kFrFadeFromStart);
}

bool ActMotdGetEntry(HFrame entry, ActMotdEntryState* out) {
    ASSERT(out);
    // Checks the handler so that only a live entry frame is asked for its state.
    if (!entry || !FrIsValid(entry) || !FrHasHandler(entry, ActMotdEntryProc))
        return false;
    return FrSend(entry, kActMotdEntryGetState, {}, out) != 0;
}

// Codes at or above kFrFirstControlCode are answered with 0 and not passed to the panel.
uintptr_t ActMotdProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code >= kFrFirstControlCode)
        return 0;
    return UiCtlInstance<CMotdPanel>(m, w, l);
}

uintptr_t ActMotdEntryProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    // Answered before the control-code filter below. It returns 0 when the frame has no instance
    // object to read.
    if (m->code == kActMotdEntryGetState.code) {
        if (!m->userData || !*m->userData)
            return 0;
        *FrLParam(kActMotdEntryGetState, l) = UiCtlInstanceGetObject<CMotdEntry>(m)->state;
        return 1;
    }
    if (m->code >= kFrFirstControlCode)
        return 0;
    return UiCtlInstance<CMotdEntry>(m, w, l);
}
