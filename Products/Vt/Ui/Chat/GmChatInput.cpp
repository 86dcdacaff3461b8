/*
 * Runs the input side of the chat window: the message and name edits, their keys, the hint popup
 * beside an edit, validation highlighting and the sending of typed lines. Each edit carries
 * GmChatEditHandler, which turns key-downs and text-colour requests into notices; the window hands
 * these to GmChatOnEditNotify, which routes keys to GmChatEditKey or GmChatNameKey and, on each
 * change, saves the text and revalidates it. Enter on the message edit runs GmChatSend, which
 * builds the server line and tries the developer and web slash commands before sending through the
 * services table. The two command token tables are shared by all chat windows, built on first
 * lookup and freed by GmChatFreeCommandTables.
 */
#include "FrCodes.h"
#include "GmChatLocal.h"
#include "GmChatText.h"
#include "Array.h"
#include "EdError.h"
#include "CtApi.h"
#include "CtlEdit.h"
#include "CtlTextMl.h"
#include "FrBroadcast.h"
#include "FrContent.h"
#include "FrKey.h"
#include "FrRect.h"
#include "FrText.h"
#include "Mem.h"
#include "Str.h"
#include "TextApi.h"
#include "TokenTable.h"
#include "UiCtlTip.h"
#include "Url.h"
#include <cwchar>
#include <iterator>

namespace {

// Child id of an edit's hint frame: GmChatSetHint creates the hint under it, and GmChatPlaceHint
// finds it by it.
constexpr int32_t kHintChildId = 0x1000000;
// Text id that GmChatSetHint takes as "no hint" and answers by destroying the hint frame.
constexpr uint32_t kTextNone = 100298;
constexpr uint32_t kHintWidthMax = 400;
constexpr uint32_t kHistoryKeyNewer = 28, kHistoryKeyOlder = 31;
constexpr uint32_t kKeyEscape = 9, kKeyEnter = 20, kKeyPadEnter = 105, kKeyTab = 22;
// Key-record modifier bit that the channel keys need (Shift: the digit keys
// then type the channels' prefix characters).
constexpr uint32_t kChannelKeyModifier = 4;

const GmChatServices* Services() { return GmChatGetServices(); }

HFrame MessageEdit(const GmChatWindow* chat) { return GmChatChild(chat, kGmChatChildMessage); }
HFrame NameEdit(const GmChatWindow* chat) { return GmChatChild(chat, kGmChatChildName); }

// Space plus characters 9 to 13: tab, line feed, vertical tab, form feed and carriage return.
bool IsSpace(wchar_t c) { return c == L' ' || (c >= 9 && c <= 13); }

// Length without trailing white space.
uint32_t TrimmedLength(const wchar_t* text) {
    // For example, "ab  " gives 2, and an all-space or empty text gives 0.
    uint32_t n = uint32_t(wcslen(text));
    while (n && IsSpace(text[n - 1]))
        --n;
    return n;
}

// The zero test matters because wcschr also matches the set's own terminator, so an empty message
// would otherwise count as marked.
bool IsChannelMark(wchar_t c) { return c && wcschr(L"!\"#$%/@", c); }

// Reads at most kGmChatLineMax characters plus the terminator, so a longer edit text comes back
// cut.
void ReadMessage(const GmChatWindow* chat, wchar_t (&out)[kGmChatLineMax + 1]) {
    CtlEditGetText(MessageEdit(chat), out, kGmChatLineMax + 1);
}
void ReadName(const GmChatWindow* chat, wchar_t (&out)[kGmChatNameMax + 1]) {
    CtlEditGetText(NameEdit(chat), out, kGmChatNameMax + 1);
}

// ---- Slash commands -------------------------------------------------------------

enum : int32_t { kWebWiki = 0, kWebReport = 1, kWebHelp = 2 };
// None of these equals -1, the value Lookup returns for an unknown word, so such a word falls to
// the switch default.
enum : int32_t { kDevExamine = 1, kDevToggleExamine = 2, kDevChatDump = 4 };

// Several words in different scripts all map to kWebHelp and run the same help broadcast.
const TokenTablePair kWebWords[] = {
    {L"wiki", kWebWiki},       {L"report", kWebReport}, {L"help", kWebHelp},  {L"도움", kWebHelp},
    {L"도움줘", kWebHelp},     {L"aide", kWebHelp},     {L"hilfe", kWebHelp}, {L"aiuto", kWebHelp},
    {L"ayuda", kWebHelp},      {L"幫助", kWebHelp},     {L"帮助", kWebHelp},  {L"ヘルプ", kWebHelp},
    {L"pomoc", kWebHelp},
};
const TokenTablePair kDevWords[] = {
    {L".chatDump", kDevChatDump}, {L".examine", kDevExamine}, {L".toggleexamine", kDevToggleExamine}};

// Built on first use; the last chat window to go frees their rows.
TokenTable s_webTable, s_devTable;

// Splits "/word argument": false unless the text starts with "/". The
// argument skips the spaces after the word and may be empty.
bool SplitCommand(const wchar_t* message, wchar_t (&word)[kGmChatLineMax + 1], const wchar_t** argument) {
    if (message[0] != L'/')
        return false;
    const wchar_t* p = message + 1;
    uint32_t n = 0;
    // The word ends at a space, at the end of the text, or after kGmChatLineMax characters. For
    // example, "/wiki  dragon" gives "wiki" and the argument "dragon", while "/" alone gives an
    // empty word, which callers reject.
    while (*p && *p != L' ' && n < kGmChatLineMax)
        word[n++] = *p++;
    word[n] = 0;
    while (*p == L' ')
        ++p;
    *argument = p;
    return true;
}

int32_t Lookup(TokenTable* table, const TokenTablePair* pairs, uint32_t count, const wchar_t* word) {
    // A table with no rows is built here, so the first lookup after GmChatFreeCommandTables builds
    // it again.
    if (!table->rows)
        TokenTableBuild(table, count, pairs);
    int32_t value = -1;
    return TokenTableLookup(table, word, &value) ? value : -1;
}

// ---- Hint ---------------------------------------------------------------------------

uintptr_t GmChatHintProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam) {
    if (message->code == kFrCodeMeasure.code) {
        // The framework's measure record is the handler chain's to change: the
        // width offered to the procedures after this one is capped here.
        auto* measure = const_cast<FrMeasureRecord*>(FrWParam(kFrCodeMeasure, wparam));
        // A zero or larger width offer becomes 400, so the hint text wraps at that width.
        if (measure->availableWidth == 0 || measure->availableWidth >= kHintWidthMax)
            measure->availableWidth = kHintWidthMax;
    }
    return FrDefProc(message, wparam, lparam);
}

// Puts the hint on the side of the edit facing the screen's centre. On a 1920-wide screen, an edit
// centred at x 300 gets the hint at x = w, right of the edit; one centred at 1500 gets x =
// -size.x, left of it. The same rule decides above or below.
void GmChatPlaceHint(HFrame edit, float w, float h) {
    HFrame hint = FrGetChild(edit, kHintChildId);
    if (!hint)
        return;
    Vec2 screen{};
    FrGetScreenSize(&screen);
    // The edit's centre in screen coordinates: its place summed up the tree.
    Vec2 centre = {w / 2, h / 2};
    // The loop stops at the root, a frame with no parent, so the root's own position is never
    // added.
    for (HFrame f = edit; f && FrGetParent(f); f = FrGetParent(f)) {
        Vec2 position{};
        FrGetPlacementInfo(f, &position, nullptr, nullptr, nullptr);
        centre.x += position.x;
        centre.y += position.y;
    }
    Vec2 size{};
    // A zero offer, which GmChatHintProc caps at kHintWidthMax.
    FrMeasure(&size, hint, Vec2{0, 0});
    float x = centre.x < screen.x / 2 ? w : -size.x;
    float y = centre.y < screen.y / 2 ? h : -size.y;
    FrSetRect(hint, Vec2{x, y}, size);
}

// kTextNone destroys any hint. Any other id creates the hint once, with the tip and width-cap
// handlers, and from then on only replaces its text.
void GmChatSetHint(HFrame edit, uint32_t textId) {
    HFrame hint = FrGetChild(edit, kHintChildId);
    if (textId == kTextNone) {
        if (hint)
            FrDestroy(hint);
        return;
    }
    if (!hint) {
        hint = FrCreate(edit, 0x120, kHintChildId, CtlTextMlProc, 0, nullptr);
        FrAddHandler(hint, UiCtlTipProc, 0);
        FrAddHandler(hint, GmChatHintProc, 0);
    }
    CtlTextMlSetText(hint, TextEncodeString(textId));
}

// ---- Keys --------------------------------------------------------------------------

void SetMessage(GmChatWindow* chat, const wchar_t* text) { CtlEditSetText(MessageEdit(chat), text); }

// A name put in by the window limits the message as a typed one does.
void SetName(GmChatWindow* chat, const wchar_t* name) {
    CtlEditSetText(NameEdit(chat), name);
    GmChatSetMaxLength(chat, uint32_t(chat->tab));
}

// Switches tab only when the edit is empty, the key maps to a tab and the modifier bit is set. A
// two-character buffer is enough, because only the first character is read, to tell whether the
// edit is empty.
void GmChatChannelKey(GmChatWindow* chat, HFrame edit, const FrKeyMsg* key) {
    wchar_t text[2];
    CtlEditGetText(edit, text, 2);
    uint32_t tab = GmChatKeyTab(key->code);
    if (text[0] || tab >= kGmChatTabCount || !(key->modifiers & kChannelKeyModifier))
        return;
    GmChatSelectTab(chat, tab);
    // The key's character goes to the window, which drops it (its code 3).
    FrCharRegister(chat->frame, 5);
}

void GmChatEditKey(GmChatWindow* chat, const FrKeyMsg* key) {
    switch (key->code) {
    case kKeyEscape:
        SetMessage(chat, L"");
        CtHistoryResetCursor();
        GmChatDeactivate(chat);
        return;
    case kKeyEnter:
    case kKeyPadEnter:
        // While the validation flags are nonzero, Enter does nothing and the text stays for the
        // player to correct.
        if (chat->validation)
            return;
        // GmChatSend reads the edits, so the message may be cleared only after it returns.
        GmChatSend(chat);
        SetMessage(chat, L"");
        CtHistoryResetCursor();
        GmChatDeactivate(chat);
        return;
    case kKeyTab:
        FrSetFocus(NameEdit(chat));
        return;
    case kHistoryKeyNewer:
    case kHistoryKeyOlder:
        // Null when history has no further entry, in which case the edit is left as it is. A
        // recalled line is validated like a typed one.
        if (const wchar_t* line = key->code == kHistoryKeyNewer ? CtHistoryNewer() : CtHistoryOlder()) {
            SetMessage(chat, line);
            GmChatValidateInput(chat, uint32_t(chat->tab));
        }
        return;
    default:
        GmChatChannelKey(chat, MessageEdit(chat), key);
        return;
    }
}

void GmChatNameKey(GmChatWindow* chat, const FrKeyMsg* key) {
    switch (key->code) {
    case kKeyEscape:
        GmChatDeactivate(chat);
        return;
    case kKeyEnter:
    case kKeyPadEnter: {
        wchar_t name[kGmChatNameMax + 1];
        ReadName(chat, name);
        // Enter with no name leaves the input; with a name it moves on to the message.
        if (!name[0])
            GmChatDeactivate(chat);
        else
            FrSetFocus(MessageEdit(chat));
        return;
    }
    case kKeyTab:
        FrSetFocus(MessageEdit(chat));
        return;
    default:
        GmChatChannelKey(chat, NameEdit(chat), key);
        return;
    }
}

uint32_t GmChatEditTextColor(GmChatWindow* chat) {
    wchar_t message[kGmChatLineMax + 1];
    ReadMessage(chat, message);
    // A slash command, or text with validation flags, takes channel 3's text colour on every tab.
    if (chat->validation || message[0] == L'/')
        return GmChatChannelTextColor(3);
    switch (chat->tab) {
    case 0:
        return GmChatChannelTextColor(3);
    case 1:
        return GmChatChannelNameColor(0);
    case 2:
        return GmChatChannelNameColor(9);
    case 3:
        return GmChatChannelNameColor(11);
    case 4:
        return GmChatChannelNameColor(12);
    case 5:
        return GmChatChannelTextColor(14);
    default:
        ASSERT(!"chat tab out of range");
        return 0;
    }
}

// Stores the text and whether the edit had focus: the message in slot 1, the name in slot 2.
// GmChatRestoreInput reads these back.
void SaveEdit(GmChatWindow* chat, HFrame edit, bool message) {
    wchar_t text[kGmChatLineMax + 1];
    CtlEditGetText(edit, text, kGmChatLineMax + 1);
    uint32_t focus = FrIsFocus(edit) ? 1 : 0;
    if (message)
        CtSetSavedText1(text, focus);
    else
        CtSetSavedText2(text, focus);
    (void)chat;
}

}  // namespace

// For example, tab 5 with the name "Ann" and the message "hi" gives the whisper channel's prefix
// followed by "Ann,hi". A message that starts with a channel mark is copied alone, and each copy
// is bounded by kGmChatLineMax + 1.
void GmChatBuildLine(uint32_t tab, const wchar_t* message, const wchar_t* name, wchar_t* out) {
    ASSERT(tab < kGmChatTabCount && message && out);
    out[0] = 0;
    if (IsChannelMark(message[0])) {
        StrCopyW(out, message, kGmChatLineMax + 1);
        return;
    }
    wchar_t prefix = GmChatChannelPrefix(GmChatTabChannel(tab));
    ASSERT(prefix);
    wchar_t mark[2] = {prefix, 0};
    StrCopyW(out, mark, kGmChatLineMax + 1);
    if (tab == kGmChatTabWhisper) {
        StrCatW(out, name ? name : L"", kGmChatLineMax + 1);
        StrCatW(out, L",", kGmChatLineMax + 1);
    }
    StrCatW(out, message, kGmChatLineMax + 1);
}

uintptr_t GmChatEditHandler(const FrMessage* message, uintptr_t wparam, uintptr_t lparam) {
    switch (message->code) {
    case kFrCodeKeyDown.code:
        // The parent window gets the key first; default processing then still runs, so typing keys
        // reach the edit.
        FrNotify(message->frame, kGmChatNotifyKey, FrWParam(kFrCodeKeyDown, wparam));
        return FrDefProc(message, wparam, lparam);
    case kFrCodeLaidOut.code: {
        auto* laid = FrWParam(kFrCodeLaidOut, wparam);
        // The hint is placed again from the edit's new width and height on each layout.
        GmChatPlaceHint(message->frame, laid->frame.x1 - laid->frame.x0, laid->frame.y1 - laid->frame.y0);
        return FrDefProc(message, wparam, lparam);
    }
    case kCtlEditTextRequest.code: {
        // The window decides the colour of the typed text; the look draws it.
        uint32_t colour = 0;
        FrNotify(message->frame, kGmChatNotifyColour, {}, &colour);
        // A zero answer, as the name edit always gives, leaves the look's own drawing; otherwise
        // the text is drawn here and 0 returned.
        if (!colour)
            return FrDefProc(message, wparam, lparam);
        auto* request = FrWParam(kCtlEditTextRequest, wparam);
        FrAddText(message->frame, request->text, request->length, &request->rect, request->align, -1,
                  request->effects, colour, request->output, request->models, 6);
        return 0;
    }
    case kGmChatEditRedraw.code:
        FrClearContent(message->frame);
        return 0;
    case kGmChatEditSetHintText.code:
        GmChatSetHint(message->frame, FrWParam(kGmChatEditSetHintText, wparam));
        return 0;
    default:
        return FrDefProc(message, wparam, lparam);
    }
}

// Refills both edits from the saved slots. A focused message gets the focus and a caret at its
// end, with an empty selection at its length. An empty name slot falls back to the last whisper
// partner, without focus.
void GmChatRestoreInput(GmChatWindow* chat) {
    Array<wchar_t> text(kGmChatLineMax + 1);
    uint32_t focus = 0;
    CtGetSavedText1(&text, &focus);
    ASSERT(text.Count() >= 1);
    if (text[0]) {
        CtlEditSetText(MessageEdit(chat), text.Data());
        if (focus) {
            uint32_t length = uint32_t(wcslen(text.Data()));
            FrSetFocus(MessageEdit(chat));
            FrCodePair pair = {length, length};
            FrSend(MessageEdit(chat), kCtlEditSetSelection, &pair);
        }
    }
    // Emptied between the reads so that the second slot starts fresh; Free releases the buffer at
    // the end.
    text.Clear();
    focus = 0;
    CtGetSavedText2(&text, &focus);
    ASSERT(text.Count() >= 1);
    if (text[0]) {
        CtlEditSetText(NameEdit(chat), text.Data());
        if (focus)
            FrSetFocus(NameEdit(chat));
    } else if (const wchar_t* last = CtGetLastWhisperPartner()) {
        CtlEditSetText(NameEdit(chat), last);
    }
    text.Free();
}

void GmChatOnEditNotify(GmChatWindow* chat, const FrNotifyRecord* notify) {
    // The child id tells the message edit from the name edit; every other id is handled as the
    // name edit.
    bool message = notify->childId == kGmChatChildMessage;
    switch (notify->code) {
    case kGmChatNotifyChanged.code:
        // Every change is kept, so that the next chat window starts with it.
        SaveEdit(chat, message ? MessageEdit(chat) : NameEdit(chat), message);
        if (!message)
            GmChatSetMaxLength(chat, uint32_t(chat->tab));
        GmChatValidateInput(chat, uint32_t(chat->tab));
        return;
    case kGmChatNotifyColour.code:
        // Only the message edit gets a colour; the name edit's slot stays 0, so it keeps the
        // look's colour.
        if (uint32_t* colour = FrLParam(kGmChatNotifyColour, notify); message && colour)
            *colour = GmChatEditTextColor(chat);
        return;
    case kGmChatNotifyKey.code:
        if (message)
            GmChatEditKey(chat, FrWParam(kGmChatNotifyKey, notify));
        else
            GmChatNameKey(chat, FrWParam(kGmChatNotifyKey, notify));
        return;
    default:
        return;
    }
}

// Does nothing when the whisper tab is disabled. The log-only state moves to input, and other
// states stay as they are. A given name is copied through CtApiCopyName, up to kGmChatNameMax
// characters. Without one, the current name is kept, or the last partner is used; only when both
// are empty does the focus go to the name edit.
void GmChatStartWhisper(GmChatWindow* chat, const wchar_t* name) {
    if (!GmChatIsTabEnabled(chat, kGmChatTabWhisper))
        return;
    GmChatSetState(chat, chat->state == kGmChatStateLog ? int32_t(kGmChatStateInput) : chat->state, kGmChatTabWhisper);
    SetMessage(chat, L"");
    if (name && name[0]) {
        wchar_t bare[kGmChatNameMax + 1];
        CtApiCopyName(bare, name, kGmChatNameMax + 1);
        SetName(chat, bare);
        FrSetFocus(MessageEdit(chat));
        return;
    }
    wchar_t current[kGmChatNameMax + 1];
    ReadName(chat, current);
    if (current[0]) {
        FrSetFocus(MessageEdit(chat));
    } else if (const wchar_t* last = CtGetLastWhisperPartner()) {
        SetName(chat, last);
        FrSetFocus(MessageEdit(chat));
    } else {
        FrSetFocus(NameEdit(chat));
    }
}

void GmChatSelectTab(GmChatWindow* chat, uint32_t tab) {
    if (!GmChatIsTabEnabled(chat, tab))
        return;
    if (tab == kGmChatTabWhisper) {
        GmChatStartWhisper(chat, nullptr);
        return;
    }
    // Each switch of tab empties the message. The log-only state opens the input line, and the
    // other states are kept.
    GmChatSetState(chat, chat->state == kGmChatStateLog ? int32_t(kGmChatStateInput) : chat->state, int32_t(tab));
    SetMessage(chat, L"");
    FrSetFocus(MessageEdit(chat));
}

void GmChatOpenCommand(GmChatWindow* chat) {
    if (chat->state == kGmChatStateLog)
        GmChatSetState(chat, kGmChatStateInput, chat->tab);
    SetMessage(chat, L"/");
    HFrame edit = MessageEdit(chat);
    FrSetFocus(edit);
    // The selection 1, 1 puts the caret just after the "/".
    FrCodePair pair = {1, 1};
    FrSend(edit, kCtlEditSetSelection, &pair);
}

void GmChatInsertText(GmChatWindow* chat, const wchar_t* text) {
    if (!text)
        return;
    // The full state, not the input state, so the window takes clicks after an insertion.
    if (chat->state == kGmChatStateLog)
        GmChatSetState(chat, kGmChatStateFull, chat->tab);
    wchar_t message[kGmChatInsertMax + 1];
    CtlEditGetText(MessageEdit(chat), message, kGmChatInsertMax + 1);
    // Trailing spaces of the current text don't count. For example, 100 characters plus a
    // 20-character insertion make 120 and are allowed, while 21 characters are refused with a
    // message on channel 7.
    if (TrimmedLength(message) + wcslen(text) > kGmChatInsertMax) {
        Services()->showMessage(7, TextEncodeString(63457));
        return;
    }
    StrCatW(message, text, kGmChatInsertMax + 1);
    SetMessage(chat, message);
    GmChatSetMaxLength(chat, uint32_t(chat->tab));
    GmChatValidateInput(chat, uint32_t(chat->tab));
}

void GmChatDeactivate(GmChatWindow* chat) {
    // The focus is always dropped. Only the input state falls back to the log; the full state
    // stays open.
    FrSetFocus(0);
    if (chat->state == kGmChatStateInput)
        GmChatSetState(chat, kGmChatStateLog, chat->tab);
}

uint32_t GmChatIsHintActive() {
    return Services()->missionMap() == 0 && Services()->getFlag(kGmChatFlagTownHint) ? 1 : 0;
}

void GmChatSetMaxLength(GmChatWindow* chat, uint32_t tab) {
    // Without a whisper, one character is kept for the tab's prefix, so the limit is 121. With the
    // name "Ann", the limit is 122 - (3 + 2) = 117, leaving room for the prefix and the comma, and
    // 118 is sent with the terminator.
    uint32_t max = kGmChatLineMax - 1;
    if (tab == kGmChatTabWhisper) {
        wchar_t name[kGmChatNameMax + 1];
        ReadName(chat, name);
        max = kGmChatLineMax - (TrimmedLength(name) + 2);
    }
    // The edit's maximum counts the terminator.
    FrSend(MessageEdit(chat), kCtlEditSetMaximum, max + 1);
}

void GmChatValidateInput(GmChatWindow* chat, uint32_t tab) {
    if (tab >= kGmChatTabCount)
        return;
    wchar_t message[kGmChatLineMax + 1];
    ReadMessage(chat, message);
    uint32_t channel = GmChatTabChannel(tab);
    bool any = true;
    // Channels 3, 11 and 12 restrict characters unless the map-entry flag is set or the character
    // services say they are unrestricted.
    if ((channel == 3 || channel == 11 || channel == 12) && !Services()->mapEntryFlag())
        any = Services()->charsUnrestricted() != 0;
    wchar_t checked[kGmChatLineMax + 1];
    uint32_t before = chat->validation, flags = 0;
    GmChatTextFilter(checked, message, kGmChatLineMax, uint32_t(Services()->territory()), any, &flags);
    // Nonzero flags block Enter in GmChatEditKey and change the text colour in
    // GmChatEditTextColor.
    chat->validation = flags;

    uint32_t count = uint32_t(wcslen(message));
    uint32_t marks[kGmChatLineMax + 1] = {};
    bool differs = false;
    bool ended = false;
    // Marks each character that the filter changed, and each one past the filtered text's end. For
    // example, "abc" filtered to "ab" gives the marks 0, 0, 1.
    for (uint32_t i = 0; i < count; ++i) {
        ended = ended || !checked[i];
        marks[i] = ended || checked[i] != message[i] ? 1 : 0;
        differs = differs || marks[i];
    }
    // With no difference, a count of 0 and a null array clear any earlier highlight.
    const CtlEditHighlight highlight = {differs ? count : 0, differs ? marks : nullptr};
    FrSend(MessageEdit(chat), kCtlEditSetHighlight, &highlight);

    // The hint changes only when the flags do. Bit 2 wins over 4, and 4 over 8; with none of these
    // bits, kTextNone removes the hint.
    if (flags == before)
        return;
    uint32_t hint = kTextNone;
    if (flags & 2)
        hint = 715;
    else if (flags & 4)
        hint = 713;
    else if (flags & 8)
        hint = 714;
    FrSend(MessageEdit(chat), kGmChatEditSetHintText, hint);
}

// Works only when debugging is enabled. It returns 1 when it handled the line, which keeps
// GmChatSend from sending the line to the server. Examine needs a selected or hovered agent and no
// argument.
uint32_t GmChatDevCommand(const wchar_t* message) {
    if (!Services()->debugEnabled())
        return 0;
    wchar_t word[kGmChatLineMax + 1];
    const wchar_t* argument = nullptr;
    if (!SplitCommand(message, word, &argument) || !word[0])
        return 0;
    switch (Lookup(&s_devTable, kDevWords, uint32_t(std::size(kDevWords)), word)) {
    case kDevChatDump:
        Services()->dumpLog();
        return 1;
    case kDevExamine:
        if (!Services()->selectedAgent() || argument[0])
            return 0;
        FrBroadcast(kGmChatEvtExamine);
        return 1;
    case kDevToggleExamine:
        FrBroadcast(kGmChatEvtToggleExamine);
        return 1;
    default:
        return 0;
    }
}

// Returns 0 for an unknown word or unmet condition, and the line then goes to the server. Wiki
// with an argument opens a search, and without one the fixed kGmChatWebLink address. Report needs
// the whisper tab, a name and no argument, and reports that name.
uint32_t GmChatWebCommand(GmChatWindow* chat, const wchar_t* message) {
    wchar_t word[kGmChatLineMax + 1];
    const wchar_t* argument = nullptr;
    if (!SplitCommand(message, word, &argument) || !word[0])
        return 0;
    switch (Lookup(&s_webTable, kWebWords, uint32_t(std::size(kWebWords)), word)) {
    case kWebWiki: {
        char address[256];
        if (argument[0])
            UrlBuildWikiSearch(argument, sizeof address, address);
        else
            UrlBuild(kGmChatWebLink, sizeof address, address);
        Services()->openUrl(address);
        return 1;
    }
    case kWebReport: {
        wchar_t name[kGmChatNameMax + 1];
        ReadName(chat, name);
        if (argument[0] || chat->tab != int32_t(kGmChatTabWhisper) || !name[0])
            return 0;
        const ChCliVoteEvent report = {0, name};
        FrBroadcast(kChCliEventVote, &report);
        return 1;
    }
    case kWebHelp:
        FrBroadcast(kGmChatEvtHelp);
        return 1;
    default:
        return 0;
    }
}

void GmChatSend(GmChatWindow* chat) {
    wchar_t message[kGmChatLineMax + 1], name[kGmChatNameMax + 1], line[kGmChatLineMax + 1];
    ReadMessage(chat, message);
    ReadName(chat, name);
    uint32_t tab = uint32_t(chat->tab);
    GmChatBuildLine(tab, message, name, line);
    // The line is built before these checks, so an empty message still returns before anything is
    // sent.
    if (!message[0])
        return;
    bool blank = true;
    // line[0] is skipped because it holds the tab's prefix or the message's own mark. For example,
    // "   " on tab 0, or a bare "/", counts as blank and is not sent.
    for (const wchar_t* p = line + 1; *p; ++p)
        blank = blank && IsSpace(*p);
    if (blank)
        return;
    // Added before the command checks, so commands can be recalled from history too.
    CtHistoryAdd(message);
    if (!GmChatDevCommand(message) && !GmChatWebCommand(chat, message)) {
        // A slash line goes out with the selected or hovered agent as its target; other lines go
        // out with none.
        uint32_t target = message[0] == L'/' ? Services()->selectedAgent() : 0;
        // Only the first line sent from this window stores its tab as the saved tab preference.
        if (!chat->sentOnce) {
            Services()->setNumber(kGmChatPrefTab, tab);
            chat->sentOnce = 1;
        }
        Services()->sendChat(line, target);
    }
    // The first send made while the town hint is active turns the hint flag off and removes the
    // edit's hint.
    if (GmChatIsHintActive()) {
        Services()->setFlag(kGmChatFlagTownHint, 0);
        FrSend(MessageEdit(chat), kCtlEditSetHint, nullptr);
    }
}

// Frees each built table and resets it to empty, so the next Lookup builds it again.
void GmChatFreeCommandTables() {
    for (TokenTable* table : {&s_webTable, &s_devTable}) {
        if (table->rows)
            MemFree(table->rows);
        *table = TokenTable{};
    }
}
