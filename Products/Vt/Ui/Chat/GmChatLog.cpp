/*
 * Keeps a chat log window: a scrolling view whose frame list holds at most kLines line frames,
 * each wrapping a multi-line text control, and recycles the oldest line when full. Lines come from
 * the stored chat log on creation and from client chat broadcasts afterwards, all through
 * GmChatLogAddLine, which sets the text, visibility by channel and a fade timer per line id. When
 * a line's control decodes its text it hands it back, and GmChatLogRewrite marks user text
 * literal, turns bracketed name;code pairs into anchors and filters it. The two link prefix texts
 * are decoded into the log and fetched by lines through notifications. Full mode shows scroll
 * bars, takes mouse input and keeps lines visible; otherwise lines fade after a delay.
 */
#include "FrCodes.h"
#include "GmChatLocal.h"
#include "Array.h"
#include "ConstTime.h"
#include "CtApi.h"
#include "CtChatLog.h"
#include "ChCli.h"
#include "CommCli.h"
#include "CtlFrameList.h"
#include "CtlTextMl.h"
#include "CtlView.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "FrContent.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "FrText.h"
#include "FrTimer.h"
#include "MsCli.h"
#include "OsTime.h"
#include "PrApi.h"
#include "Str.h"
#include "TextApi.h"
#include <cmath>
#include <cstdarg>
#include <iterator>
#include <cstdio>
#include <cwchar>

namespace {

// kLines is the size of the line ring: ids 0 to kLines-1 each belong to one line frame for the
// log's lifetime. kFadeDelay is the seconds before a line's timer fires, and kFadeSeconds is the
// length of the fade that follows.
constexpr uint32_t kLines = kCtChatLogLines;
constexpr float kFadeDelay = 18.5f, kFadeSeconds = 2.5f;
constexpr uint32_t kPrefixMax = kGmChatPrefixMax;
constexpr uint32_t kTextNone = 100298;

using LineText = GmChatLineText;

// Log state in the log frame's user data. lineCount counts line frames created and stops at
// kLines; full is the mode set by kGmChatLogSetFull; prefix holds the two decoded link prefix
// texts by slot, empty until decoding arrives.
struct CLog {
    HFrame frame;
    uint32_t lineCount;
    uint32_t full;
    wchar_t prefix[2][kPrefixMax];
};

// State of one line frame. channel is 3, for which MakeLinks makes no links, until text is set.
// faded is set by the fade timer or for history lines. empty is set when rewriting left no text.
// links holds the anchors of the current text and is rebuilt on each rewrite.
struct CLine {
    HFrame frame;
    uint32_t channel;
    uint32_t faded;
    uint32_t empty;
    Array<GmChatLogLink> links{6};
};

const GmChatServices* Services() { return GmChatGetServices(); }

// ---- Text building ------------------------------------------------------------------

void Put(Array<wchar_t>* out, const wchar_t* text, uint32_t count) {
    // Zero-count runs add nothing, so callers may pass empty spans.
    if (count)
        out->AddRange(text, count);
}
void Put(Array<wchar_t>* out, const wchar_t* text) { Put(out, text, uint32_t(wcslen(text))); }
// Formats into a 512-character buffer and cuts longer output; when the formatter reports failure,
// the length comes from the forced terminator instead of its return value.
void PutF(Array<wchar_t>* out, const wchar_t* format, ...) {
    wchar_t buffer[512];
    va_list args;
    va_start(args, format);
    int n = _vsnwprintf(buffer, std::size(buffer) - 1, format, args);
    va_end(args);
    buffer[std::size(buffer) - 1] = 0;
    Put(out, buffer, n < 0 ? uint32_t(wcslen(buffer)) : uint32_t(n));
}
// A run of user text shown as it stands.
void PutQuoted(Array<wchar_t>* out, const wchar_t* text, uint32_t count) {
    // The count tells the text control how many following characters are literal, so tags inside
    // user text are not interpreted; e.g. "a<b" gives "<quote=3>a<b".
    PutF(out, L"<quote=%d>", int(count));
    Put(out, text, count);
}
void Terminate(Array<wchar_t>* out) { out->Add(0); }

// Paragraph tags of channel 11 are dropped; the runs between them stay
// literal.
void DropParagraphs(const wchar_t* user, Array<wchar_t>* out) {
    // Each run before a "<p>" tag is emitted with a count. The scan stops at the first "<" that is
    // not "<p>", and the rest goes out after a plain "<quote>" tag; e.g. "a<p>bc" gives
    // "<quote=1>a<quote>bc".
    const wchar_t* p = user;
    for (;;) {
        const wchar_t* lt = wcschr(p, L'<');
        if (!lt || lt[1] != L'p' || lt[2] != L'>')
            break;
        PutQuoted(out, p, uint32_t(lt - p));
        p = lt + 3;
    }
    if (*p) {
        Put(out, L"<quote>");
        Put(out, p);
    }
}

// Turns "[name;code]" pairs into anchored links and returns the filter level it read. Anchors
// count up from 2, since OnAnchor treats 1 as the sender name. Parsing stops at the first pair
// that is malformed, too long, of kind 2 or above, or whose prefix is not yet decoded; that pair
// and all after it go out as one literal run.
uint32_t MakeLinks(const wchar_t* user, uint32_t channel, const wchar_t* const prefixes[2],
                   Array<GmChatLogLink>* links, Array<wchar_t>* out) {
    uint32_t level = Services()->filterLevel();
    const wchar_t* pos = user;
    uint32_t anchor = 2;
    // Channels 3 and 12 never get links, so their whole text becomes one literal run.
    while (channel != 3 && channel != 12) {
        const wchar_t* open = wcschr(pos, L'[');
        const wchar_t* semi = open ? wcschr(open + 1, L';') : nullptr;
        // An empty name ("[;") or an empty code (";]") ends parsing.
        const wchar_t* close = semi && semi != open + 1 ? wcschr(semi + 1, L']') : nullptr;
        if (!close || close == semi + 1)
            break;
        GmChatLogLink link{};
        uint32_t nameLength = uint32_t(semi - open - 1), codeLength = uint32_t(close - semi - 1);
        // Lengths above kGmChatLineMax end parsing before anything is copied into the link.
        if (nameLength > kGmChatLineMax || codeLength > kGmChatLineMax)
            break;
        wmemcpy(link.name, open + 1, nameLength);
        wmemcpy(link.code, semi + 1, codeLength);
        link.kind = Services()->templateKind(link.code);
        // The shown name is filtered at the same level that is later applied to the whole line.
        Services()->filterText(link.name, level);
        if (link.kind >= 2)
            break;
        // The prefix texts come with the language's strings; until they
        // are there a link stays plain text.
        const wchar_t* prefix = prefixes ? prefixes[link.kind] : nullptr;
        if (!prefix || !prefix[0])
            break;
        PutQuoted(out, pos, uint32_t(open - pos));
        // Each link is three anchors sharing one id: "[" plus the prefix and "]" in the Quest
        // colour, with the name between them in the channel's text colour, quoted. The first link
        // in a line gets anchor 2, the next 3.
        PutF(out, L"<a=%u color=@Quest>[%s</a>", anchor, prefix);
        PutF(out, L"<a=%u color=%u><quote=%d>", anchor, GmChatChannelTextColor(channel), int(wcslen(link.name)));
        Put(out, link.name);
        Put(out, L"</a>");
        PutF(out, L"<a=%u color=@Quest>]</a>", anchor);
        link.anchor = anchor++;
        // links may be null; the text is still rewritten.
        if (links)
            links->Add(link);
        pos = close + 1;
    }
    if (*pos)
        PutQuoted(out, pos, uint32_t(wcslen(pos)));
    return level;
}

// ---- Line ----------------------------------------------------------------------------

CLine* LineOf(const FrMessage* message) { return reinterpret_cast<CLine*>(*message->userData); }

// The text control is child 0 of the line frame.
HFrame Text(HFrame line) { return FrGetChild(line, 0); }

// Builds the encoded line: an optional time stamp in a fixed colour followed by a space, an extra
// text id before channel 13 lines, then the record's text. empty is cleared here and set again
// only by Rewrite.
void SetLineText(CLine* line, const LineText* record) {
    line->empty = 0;
    Array<uint16_t> words(128);
    if (Services()->getFlag(kGmChatFlagTimeStamps)) {
        wchar_t colour[16];
        swprintf(colour, std::size(colour), L"%u", 0xC8FFFFFFu);
        const uint16_t* time = ConstTimeFormatOs(OsGetTimeFormatFlags(), record->time);
        TextAppendToBuffer(&words, 100270, 7, colour, 11, time, 0);
        TextAppendToBuffer(&words, 8, 7, L" ", 0);
    }
    if (record->channel == 13)
        TextAppendIdToBuffer(&words, 57736);
    TextAppendStringToBuffer(&words, record->text);
    line->channel = record->channel;
    HFrame text = Text(line->frame);
    uint32_t textColour = GmChatChannelTextColor(record->channel);
    uint32_t nameColour = GmChatChannelNameColor(record->channel);
    FrSend(text, kCtlTextMlSetColour, &textColour);
    FrSend(text, kCtlTextMlSetLinkColour, &nameColour);
    CtlTextMlSetText(text, words.Data());
    words.Free();
}

// Runs when the text control passes its decoded text up for editing. Prefixes are fetched from the
// log by notification because only the log stores them; an empty prefix keeps that kind of link as
// plain text.
void Rewrite(CLine* line, Array<wchar_t>* text) {
    wchar_t prefixes[2][kPrefixMax] = {};
    for (uint32_t kind = 0; kind < 2; ++kind)
        FrNotify(line->frame, kGmChatLineNotifyGetPrefix, kind, prefixes[kind]);
    const wchar_t* const pointers[2] = {prefixes[0], prefixes[1]};
    line->links.Clear();
    GmChatLogRewrite(text, line->channel, pointers, &line->links);
    // A text holding only the terminator means nothing to show, so the parent is told to hide the
    // item with this line's id.
    line->empty = text->Count() <= 1 ? 1 : 0;
    if (line->empty) {
        int32_t id = FrGetChildId(line->frame);
        FrNotify(line->frame, kGmChatLineNotifyEmpty, &id);
    }
}

// Anchor 1 is the sender name. When second is zero the name is passed up to the log; otherwise the
// bare name from CtApiCopyName selects the matching player agent, if any. Other anchors are
// matched against the links from the last rewrite and broadcast as a template code event; an
// unknown anchor does nothing.
void OnAnchor(CLine* line, int32_t anchor, uintptr_t second) {
    if (anchor == 1) {
        wchar_t name[256];
        CtlTextMlGetLinkText(Text(line->frame), 1, name, 256);
        if (!second) {
            FrNotify(line->frame, kGmChatLineNotifyName, name);
            return;
        }
        wchar_t bare[kGmChatNameMax + 1];
        CtApiCopyName(bare, name, kGmChatNameMax + 1);
        if (uint32_t agent = Services()->playerAgent(bare))
            Services()->selectAgent(agent);
        return;
    }
    for (const GmChatLogLink& link : line->links) {
        if (int32_t(link.anchor) != anchor)
            continue;
        ASSERT(link.kind < 2);
        const TemplatesCodeRecord event = {0, link.kind, link.code, link.name};
        FrBroadcast(kTemplatesEvtCode, &event);
        return;
    }
}

// Window procedure of one log line. Create and destroy are handled before the null check, so other
// messages to a line with no state go to the default procedure.
uintptr_t GmChatLogLineProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam) {
    if (!message->frame)
        return 0;  // procedure calls (codes 4 to 6) carry no frame and no entry
    CLine* line = LineOf(message);
    switch (message->code) {
    case kFrCodeCreate.code: {
        ASSERT(!line);
        line = new CLine{message->frame, 3, 0, 0};
        *message->userData = uintptr_t(line);
        HFrame text = FrCreate(message->frame, 0x8200, 0, CtlTextMlProc, 0, nullptr);
        FrMouseSetFlags(text, 0, ~0u);
        // Edit-by-parent is set so the kCtlTextMlNotifyEdit case below can rewrite each decoded
        // text.
        FrSend(text, kCtlTextMlSetEditByParent, 1);
        FrSend(text, kCtlTextMlSetEffects, 24);
        FrSend(text, kCtlTextMlSetLinkAlign, 24);
        uint32_t hover = 0xFFFF0000u;
        FrSend(text, kCtlTextMlSetLinkHover, &hover);
        FrRegisterBroadcast(message->frame, kFrCodeLanguage);
        return 0;
    }
    case kFrCodeDestroy.code:
        if (line)
            line->links.Free();
        delete line;
        *message->userData = 0;
        return 0;
    default:
        break;
    }
    if (!line)
        return FrDefProc(message, wparam, lparam);
    switch (message->code) {
    case kFrCodeInsets.code: {
        uint32_t language = TextGetLanguage();
        auto* insets = FrLParam(kFrCodeInsets, lparam);
        insets[3] = language == 1 || (language >= 6 && language <= 8) ? 6.0f : 2.0f;
        return 0;
    }
    case kFrCodeChildNotify.code: {
        auto* notify = FrWParam(kFrCodeChildNotify, wparam);
        // Only the text control, child 0, is listened to.
        if (notify->childId != 0)
            return 0;
        if (notify->code == kCtlTextMlNotifyEdit.code) {
            Rewrite(line, FrLParam(kCtlTextMlNotifyEdit, notify));
        } else if (notify->code == kCtlTextMlNotifyDecoded.code) {
            // A new text has a new height: the list stacks its lines again.
            FrInvalidateSize(message->frame);
            FrRequestLayout(message->frame);
        } else if (notify->code == kCtlTextMlNotifyLink.code)
            OnAnchor(line, FrWParam(kCtlTextMlNotifyLink, notify), notify->lparam);
        return 0;
    }
    case kFrCodeMeasure.code: {
        auto* measure = FrWParam(kFrCodeMeasure, wparam);
        Vec2 size{};
        // Height follows the text: it is measured at the offered width with a zero height.
        FrMeasure(&size, Text(message->frame), Vec2{measure->availableWidth, 0});
        *measure->size = size;
        return 0;
    }
    case kFrCodeLaidOut.code: {
        auto* laid = FrWParam(kFrCodeLaidOut, wparam);
        FrSetRect(Text(message->frame), Vec2{0, 0}, Vec2{laid->clientWidth, laid->clientHeight});
        return 0;
    }
    case kFrCodeLanguage:
        FrRequestLayout(message->frame);
        FrInvalidateSize(message->frame);
        return 0;
    case kGmChatLineRedecode.code:
        // Redecoding makes the control hand its text back again, so Rewrite reapplies the current
        // prefixes and filter level.
        FrSend(Text(message->frame), kCtlTextMlRedecode);
        return 0;
    case kGmChatLineGetFaded.code:
        return line->faded;
    case kGmChatLineSetFaded.code:
        line->faded = FrWParam(kGmChatLineSetFaded, wparam);
        return 0;
    case kGmChatLineSetText.code:
        SetLineText(line, FrWParam(kGmChatLineSetText, wparam));
        return 0;
    case kGmChatLineHasText.code:
        return line->empty ? 0 : 1;
    default:
        return FrDefProc(message, wparam, lparam);
    }
}

// ---- Log --------------------------------------------------------------------------------

HFrame ViewOf(const CLog* log) { return FrGetChild(log->frame, 0); }
// The log's child 0 is the scroll view, and its content is the frame list holding the lines.
HFrame ListOf(const CLog* log) { return CtlViewGetContent(ViewOf(log)); }

// Added to the list frame to give it an inset of 12 at index 0.
uintptr_t GmChatLogContentInsets(const FrMessage* message, uintptr_t wparam, uintptr_t lparam) {
    if (message->code == kFrCodeInsets.code) {
        FrLParam(kFrCodeInsets, lparam)[0] = 12.0f;
        return 0;
    }
    return FrDefProc(message, wparam, lparam);
}

// Lines in list order.
template <class F>
void ForEachLine(const CLog* log, F&& f) {
    // Each next item is found from the current id, and the walk ends when no item follows.
    HFrame list = ListOf(log);
    HFrame line = 0;
    int32_t id = -1;
    CtlFrameListFindItem(list, kCtlFrameListFirst, 0, &line, &id);
    while (line) {
        f(line, id);
        HFrame next = 0;
        int32_t nextId = -1;
        CtlFrameListFindItem(list, kCtlFrameListAfter, id, &next, &nextId);
        line = next;
        id = nextId;
    }
}

// Equal start and end values with zero time set the opacity at once.
void Opacity(HFrame line, float alpha) { FrFade(line, alpha, alpha, 0.0f, kFrFadeFromStart); }

// The position that shows the bottom, or min when everything fits the page; e.g. min 0, max 500
// and page 200 give 300, while max 150 gives 0.
int32_t ScrollEnd(const CtlViewScrollState& state) {
    return state.max > state.min + state.page ? int32_t(state.max - state.page) : int32_t(state.min);
}

// Creates a line frame while fewer than kLines exist; otherwise it recycles the first, oldest item
// by moving it last, so ids stay 0 to kLines-1. history marks lines from the stored log, which
// start faded and transparent.
void GmChatLogAddLine(CLog* log, uint32_t channel, const uint16_t* text, uint64_t time, uint32_t history) {
    ASSERT(log->lineCount <= kLines);
    HFrame list = ListOf(log);
    HFrame line = 0;
    int32_t id = 0;
    if (log->lineCount < kLines) {
        id = int32_t(log->lineCount);
        line = CtlFrameListAddItem(list, id, CtlFrameListItemDef{0, GmChatLogLineProc, 0});
        FrMouseSetFlags(line, 0, ~0u);
        ++log->lineCount;
    } else {
        CtlFrameListFindItem(list, kCtlFrameListFirst, 0, &line, &id);
        ASSERT(line);
        // In full mode with the reader scrolled up, the position drops by the recycled line's
        // height so the lines in view stay put; e.g. position 400 and a 20-high line give 380,
        // clamped at 0.
        if (log->full && FrIsShown(line)) {
            CtlViewScrollState state{};
            CtlViewGetVScroll(ViewOf(log), &state);
            if (int32_t(state.position) < ScrollEnd(state)) {
                FrRect rect{};
                CtlFrameListGetItemRect(list, id, &rect);
                int32_t height = int32_t(std::lround(rect.y1 - rect.y0));
                int32_t position = int32_t(state.position) - height;
                CtlViewSetScrollPos(ViewOf(log), position > 0 ? position : 0);
            }
        }
        CtlFrameListMoveItem(list, id, kCtlFrameListLast, 0);
    }
    // Lines of hidden channels are hidden at once. The user data set below keeps the channel for
    // ShowLine.
    CtlFrameListShowItem(list, id, GmChatIsChannelHidden(channel) ? 0 : 1);
    LineText record = {text, channel, time};
    FrSend(line, kGmChatLineSetText, &record);
    FrSend(line, kGmChatLineSetFaded, history);
    Opacity(line, history ? 0.0f : 1.0f);
    // Outside full mode the log always follows the newest line.
    if (!log->full) {
        CtlViewScrollState state{};
        CtlViewGetVScroll(ViewOf(log), &state);
        CtlViewSetScrollPos(ViewOf(log), ScrollEnd(state));
    }
    FrSetUserData(line, channel);
    // Each line's timer uses its id, and restarting it gives a recycled line the full delay again.
    FrTimerKill(log->frame, uint32_t(id));
    FrTimerSet(log->frame, uint32_t(id), kFadeDelay);
}

// A line shows only when it is wanted, has text left after rewriting, and its channel is not
// hidden.
void ShowLine(const CLog* log, HFrame line, int32_t id, bool visible) {
    bool show = visible && FrSend(line, kGmChatLineHasText) &&
                !GmChatIsChannelHidden(uint32_t(FrGetUserData(line)));
    CtlFrameListShowItem(ListOf(log), id, show ? 1 : 0);
}

// Full mode takes mouse input, shows scroll bars and makes every line opaque and eligible to show;
// leaving it shows only lines not yet marked faded.
void SetFullMode(CLog* log, uint32_t full) {
    log->full = full;
    HFrame view = ViewOf(log), content = ListOf(log);
    for (HFrame f : {view, content}) {
        if (full)
            FrMouseSetFlags(f, 0x11, 0x28);
        else
            FrMouseSetFlags(f, 0, ~0u);
    }
    FrSend(view, kCtlViewShowBars, full);
    ForEachLine(log, [&](HFrame line, int32_t id) {
        bool visible;
        if (full) {
            Opacity(line, 1.0f);
            visible = true;
        } else {
            visible = !FrSend(line, kGmChatLineGetFaded);
        }
        ShowLine(log, line, id, visible);
    });
}

// Replays the stored chat log onto existing lines to rebuild their text. Stored lines are mapped
// in list order from the first item's id and wrap after kLines-1 to 0, so with first id 7 they go
// to 7, 8 and so on.
void ResetTimes(CLog* log) {
    HFrame list = ListOf(log);
    HFrame first = 0;
    int32_t id = 0;
    CtlFrameListFindItem(list, kCtlFrameListFirst, 0, &first, &id);
    if (!first || !CtChatLogExists())
        return;
    uint32_t position = 0, channel = 0;
    uint64_t time = 0;
    uint32_t n = uint32_t(id);
    while (const uint16_t* text = CtChatLogGetLine(&position, &channel, &time)) {
        if (HFrame line = CtlFrameListGetItem(list, int32_t(n % kLines))) {
            LineText record = {text, channel, time};
            FrSend(line, kGmChatLineSetText, &record);
        }
        ++n;
    }
}

// Live lines get the services' current time and are not history.
void AddEventLine(CLog* log, uint32_t channel, const uint16_t* text) {
    // Error lines are the game view's; the log neither shows nor keeps them.
    if (channel == kCtChatChannelNotStored || !text)
        return;
    GmChatLogAddLine(log, channel, text, Services()->fileTime(), 0);
}

// Handles notifications raised by the lines, which reach the log as list item notes.
void OnListNote(CLog* log, const CtlFrameListNote* note) {
    switch (note->code) {
    case kGmChatLineNotifyGetPrefix.code: {
        const uint32_t kind = FrWParam(kGmChatLineNotifyGetPrefix, note);
        wchar_t* out = FrLParam(kGmChatLineNotifyGetPrefix, note);
        ASSERT(kind < 2 && out);
        // An undecoded slot gives an empty prefix.
        StrCopyW(out, log->prefix[kind], kPrefixMax);
        return;
    }
    case kGmChatLineNotifyName.code:
        FrNotify(log->frame, kGmChatLogNotifyName, FrWParam(kGmChatLineNotifyName, note));
        return;
    case kGmChatLineNotifyEmpty.code:
        CtlFrameListShowItem(ListOf(log), *FrWParam(kGmChatLineNotifyEmpty, note), 0);
        return;
    default:
        return;
    }
}

// Builds the view around a frame list and loads the stored chat log as history lines. It then asks
// for both prefix texts to be decoded into slots 1 and 0; kFrCodeTextDecoded stores them.
void Create(CLog* log) {
    FrMouseSetFlags(log->frame, 0, ~0u);
    CtlViewChild content = {0, CtlFrameListProc, 0};
    HFrame view = FrCreate(log->frame, 0x92080, 0, CtlViewProc, uintptr_t(&content), nullptr);
    FrAddHandler(CtlViewGetContent(view), GmChatLogContentInsets, 0);
    if (CtChatLogExists()) {
        uint32_t position = 0, channel = 0;
        uint64_t time = 0;
        while (const uint16_t* text = CtChatLogGetLine(&position, &channel, &time))
            GmChatLogAddLine(log, channel, text, time, 1);
    }
    FrDecodeText(log->frame, TextEncodeString(75648), 1);
    FrDecodeText(log->frame, TextEncodeString(75647), 0);
    FrRegisterBroadcast(log->frame, kFrCodeLanguage);
    for (uint32_t code : std::initializer_list<uint32_t>{kCommCliEventChatLine.code, kChCliEventAgentLine.code, kChCliEventNamedLine.code, kChCliEventPlayerLine.code,
                          kUiEvtChatFilterLevel.code, kPrEvtFlagChanged.code})
        FrRegisterBroadcast(log->frame, code);
}

}  // namespace

// Rewrites a decoded line in place and returns how many links it added. Only the text after the
// first "<quote>" tag is user text, and everything before it is copied as is. Channel 11 first
// drops paragraph tags in step 1, then every channel gets links and filtering in step 2.
uint32_t GmChatLogRewrite(Array<wchar_t>* text, uint32_t channel, const wchar_t* const prefixes[2],
                          Array<GmChatLogLink>* links) {
    ASSERT(text);
    // The terminator is ensured so the wide-string scans below stop.
    if (!text->Count() || text->Last() != 0)
        Terminate(text);
    uint32_t found = 0;
    // Step 2 looks only for the plain "<quote>" tag. After step 1 it therefore works on the tail
    // that DropParagraphs marked that way, and counted runs stay as they are; with no such tail
    // the loop ends.
    for (uint32_t step = channel == 11 ? 1 : 2; step <= 2; ++step) {
        const wchar_t* whole = text->Data();
        const wchar_t* quote = wcsstr(whole, L"<quote>");
        if (!quote)
            break;
        Array<wchar_t> out(text->Count() + 64);
        Put(&out, whole, uint32_t(quote - whole));
        const wchar_t* user = quote + 7;
        if (step == 1) {
            DropParagraphs(user, &out);
            Terminate(&out);
        } else {
            uint32_t before = links ? links->Count() : 0;
            uint32_t level = MakeLinks(user, channel, prefixes, links, &out);
            found = links ? links->Count() - before : 0;
            Terminate(&out);
            // The whole output, tags included, is filtered at the level MakeLinks read, then the
            // count is reset to the string length plus the terminator.
            Services()->filterText(out.Data(), level);
            out.SetCount(uint32_t(wcslen(out.Data())) + 1);
        }
        text->Clear();
        text->AddRange(out.Data(), out.Count());
        out.Free();
    }
    return found;
}

// Window procedure of the log frame; it dispatches list and view notifications, text decoding,
// fade timers, mode changes and the registered chat broadcasts.
uintptr_t GmChatLogProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam) {
    if (!message->frame)
        return 0;  // procedure calls (codes 4 to 6) carry no frame and no entry
    auto* log = reinterpret_cast<CLog*>(*message->userData);
    switch (message->code) {
    case kFrCodeCreate.code:
        ASSERT(!log);
        log = new CLog{message->frame, 0, 0, {}};
        *message->userData = uintptr_t(log);
        Create(log);
        return 0;
    case kFrCodeDestroy.code:
        delete log;
        *message->userData = 0;
        return 0;
    default:
        break;
    }
    // Messages before create or after destroy are ignored.
    if (!log)
        return 0;
    switch (message->code) {
    case kFrCodeChildNotify.code: {
        auto* notify = FrWParam(kFrCodeChildNotify, wparam);
        if (notify->childId != 0)
            return 0;
        if (notify->code == kCtlFrameListNotifyItem.code) {
            OnListNote(log, FrWParam(kCtlFrameListNotifyItem, notify));
        } else if (notify->code == kCtlViewNotifyResized.code) {
            auto* change = FrWParam(kCtlViewNotifyResized, notify);
            const CtlViewScrollState& old = change->oldV;
            // A view that was at the bottom, or had nothing to scroll, before the resize stays at
            // the bottom; a reader scrolled up keeps the position.
            if (old.max <= old.min + old.page || int32_t(old.position) >= ScrollEnd(old))
                CtlViewSetScrollPos(ViewOf(log), ScrollEnd(change->newV));
        }
        return 0;
    }
    case kFrCodeTextDecoded.code: {
        auto* decoded = FrWParam(kFrCodeTextDecoded, wparam);
        ASSERT(decoded->slot < 2);
        // A null decoded text clears the slot, and all lines redecode so their links use the new
        // prefix.
        StrCopyW(log->prefix[decoded->slot], decoded->text ? decoded->text : L"", kPrefixMax);
        ForEachLine(log, [](HFrame line, int32_t) { FrSend(line, kGmChatLineRedecode); });
        return 0;
    }
    case kFrCodeTimer.code: {
        uint32_t id = FrWParam(kFrCodeTimer, wparam)->id;
        HFrame line = CtlFrameListGetItem(ListOf(log), int32_t(id));
        if (!line)
            return 0;
        // The line is marked faded even in full mode, where it stays visible; leaving full mode
        // then hides it.
        FrSend(line, kGmChatLineSetFaded, 1u);
        if (!log->full)
            FrFade(line, 1.0f, 0.0f, kFadeSeconds, 0);
        return 0;
    }
    case kFrCodeLanguage:
        FrDecodeText(log->frame, TextEncodeString(75648), 1);
        FrDecodeText(log->frame, TextEncodeString(75647), 0);
        return 0;
    case kGmChatLogSetFull.code:
        SetFullMode(log, FrWParam(kGmChatLogSetFull, wparam) ? 1 : 0);
        return 0;
    case kCommCliEventChatLine.code: {
        auto* line = FrWParam(kCommCliEventChatLine, wparam);
        AddEventLine(log, line->channel, line->text);
        return 0;
    }
    case kChCliEventAgentLine.code: {
        auto* line = FrWParam(kChCliEventAgentLine, wparam);
        // Agent lines put the tag, or an empty string, through text 8 and combine the result with
        // the message in text 1643.
        if (line->channel == kCtChatChannelNotStored)
            return 0;
        AddEventLine(log, line->channel,
                     TextEncodeStringArgs(1643, 10, TextEncodeStringArgs(8, 7, line->tag ? line->tag : L"", 0), 11,
                                          line->text, 0));
        return 0;
    }
    case kChCliEventNamedLine.code: {
        auto* line = FrWParam(kChCliEventNamedLine, wparam);
        if (line->channel == kCtChatChannelNotStored)
            return 0;
        const wchar_t* name = line->name ? line->name : L"";
        // Named lines use text 2067 with name and tag when there is a non-empty tag, and text 8
        // with the name alone otherwise.
        const uint16_t* sender = line->tag && line->tag[0] ? TextEncodeStringArgs(2067, 7, name, 8, line->tag, 0)
                                                           : TextEncodeStringArgs(8, 7, name, 0);
        AddEventLine(log, line->channel, TextEncodeStringArgs(1643, 10, sender, 11, line->text, 0));
        return 0;
    }
    case kChCliEventPlayerLine.code: {
        auto* line = FrWParam(kChCliEventPlayerLine, wparam);
        if (line->channel == kCtChatChannelNotStored)
            return 0;
        // The format depends on the channel: 1644 for channel 11 when the map-entry flag is set,
        // 36304 for channel 1, and 1643 otherwise. A player with no name gets text 1 instead.
        uint32_t id = 1643;
        if (line->channel == 11 && Services()->mapEntryFlag())
            id = 1644;
        else if (line->channel == 1)
            id = 36304;
        const uint16_t* name = Services()->playerName(line->player);
        const uint16_t* sender = name ? name : TextEncodeString(1);
        AddEventLine(log, line->channel, TextEncodeStringArgs(id, 10, sender, 11, line->text, 0));
        return 0;
    }
    case kUiEvtChatFilterLevel.code:
        // Redecoding reapplies the new level, since Rewrite filters at the current level.
        ForEachLine(log, [](HFrame line, int32_t) { FrSend(line, kGmChatLineRedecode); });
        return 0;
    case kPrEvtFlagChanged.code: {
        uint32_t index = FrWParam(kPrEvtFlagChanged, wparam)->index;
        // Flags 4 to 10 make every line opaque and re-check visibility whether it faded or not.
        // The time-stamp flag rebuilds the texts through ResetTimes.
        if (index >= 4 && index <= 10) {
            ForEachLine(log, [&](HFrame line, int32_t id) {
                Opacity(line, 1.0f);
                ShowLine(log, line, id, true);
            });
        } else if (index == kGmChatFlagTimeStamps) {
            ResetTimes(log);
        }
        return 0;
    }
    default:
        return 0;
    }
}
