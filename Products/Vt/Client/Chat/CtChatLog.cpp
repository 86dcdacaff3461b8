/*
 * Keeps the recent chat lines in a fixed ring, receives posted login events, and turns whispers
 * and server notices into lines shown through CommCliShowMessage. CtChatLogCreate allocates the
 * single log and hooks posted events; CtChatLogOnLoginEvent checks each event's header and
 * dispatches it by code. A whisper is checked for plain-text characters and filtered, then either
 * queued while delivery is 0 or delivered; delivering applies the whisper filter, notes the sender
 * and shows the line. Hooks replace the flag, filter, sound, partner, trade-partner and portal
 * calls, and each hook left null falls back to a default or to nothing.
 */
#include "CtChatLogLocal.h"
#include "ChCli.h"
#include "CommCli.h"
#include "ConstFilterChat.h"
#include "EdError.h"
#include "EvtApi.h"
#include "File.h"
#include "FrBroadcast.h"
#include "FriendApi.h"
#include "GcApi.h"
#include "GcPortal.h"
#include "Hash.h"
#include "List.h"
#include "Log.h"
#include "Mem.h"
#include "PyCli.h"
#include "SndApi.h"
#include "Str.h"
#include "TextApi.h"
#include "Time.h"
#include <cstddef>
#include <cstring>
#include <new>

namespace {

// Chat channels of the log's own lines.
enum : uint32_t {
    kChannelNotice = 10,
    kChannelWhisperMode = 13,
    kChannelWhisper = 14,
};

// One heap block: the header, then the encoded text with its terminator.
struct CLine {
    uint32_t channel;
    uint64_t time;
    // Declared as one character, but the allocation holds the whole text.
    uint16_t text[1];
};

struct CSender {
    HashLink link;
    ListLink order;  // by the time of the last whisper, oldest first
    wchar_t* name;
    // Time of this sender's last whisper, in TimeGetMs milliseconds.
    uint32_t timeMs;
};

struct CWhisper {
    uint32_t word;
    wchar_t sender[20];
    // Heap copy, freed by FreeWhisper.
    wchar_t* text;
};

struct CLog {
    // The slot that the next line overwrites, which is the oldest slot once the ring is full;
    // reading starts here.
    uint32_t next = 0;
    CLine* lines[kCtChatLogLines] = {};
    // Starts at 0, so whispers are held until CtChatLogSetDelivery turns delivery on.
    uint32_t delivery = 0;
    // Keyed by StrHashW of the name; each sender is also linked in order.
    Hash<CSender> senders;
    List order{LIST_OFFSET(CSender, order)};
    // Whispers held while delivery is 0, oldest first; the log owns them.
    Array<CWhisper*> queue{64};
};

// Main event context only.
CLog* s_log;
// Every hook is null, so each helper uses its fallback.
const CtChatLogHooks kNoHooks = {};
const CtChatLogHooks* s_hooks = &kNoHooks;

// Without a getFlag hook every flag reads 0: nothing is hidden and the whisper filter is off.
uint32_t Flag(uint32_t index) { return s_hooks->getFlag ? s_hooks->getFlag(index) : 0; }

void Filter(wchar_t* text) {
    // The level is 0 without a chatFilterLevel hook.
    uint32_t level = s_hooks->chatFilterLevel ? s_hooks->chatFilterLevel() : 0;
    if (s_hooks->filterText)
        s_hooks->filterText(text, level);
    else
        ChatFilterApply(text, int32_t(level));
}

void AddPartner(const wchar_t* name) {
    if (s_hooks->addWhisperPartner)
        s_hooks->addWhisperPartner(name);
}

void Show(uint32_t channel, const uint16_t* text) { CommCliShowMessage(channel, text); }

// The lines show names as plain text arguments, which a character below
// kTextLiteralFirst would end or split: such a name is refused with a line.
bool Literal(const wchar_t* name, const char* what) {
    if (TextIsLiteral(name))
        return true;
    LogPrintfA(2, "CtChatLogOnLoginEvent(): %s holds a character below U+%04X", what, kTextLiteralFirst);
    return false;
}

// Unlinks from both the hash and the order list before freeing the name and the block.
void FreeSender(CSender* s) {
    s_log->senders.Remove(s);
    ListUnlinkElement(&s_log->order, s);
    MemFree(s->name);
    s->~CSender();
    MemFree(s);
}

void FreeWhisper(CWhisper* w) {
    MemFree(w->text);
    MemFree(w);
}

// Forgets senders not heard for the quiet time, then notes this one; a
// sender new to the table is announced by the whisper sound.
void NoteSender(const wchar_t* name) {
    uint32_t now = TimeGetMs();
    for (CSender* s = ListFirstAs<CSender>(&s_log->order); s;) {
        CSender* next = ListNextAs<CSender>(&s_log->order, s);
        // The signed difference stays right across a wrap of the millisecond clock, and the walk
        // checks every sender, not only the oldest.
        if (int32_t(now - s->timeMs) >= int32_t(kCtChatWhisperQuietMs))
            FreeSender(s);
        s = next;
    }
    uint32_t hash = StrHashW(name);
    CSender* s = s_log->senders.Find(hash, [&](const CSender* c) { return !StrCompareW(c->name, name); });
    if (!s) {
        // A zeroed block with the CSender constructed in place; FreeSender destroys and frees it.
        s = new (MEM_ALLOC(sizeof(CSender), kMemZero)) CSender;
        s->name = StrDupW(name);
        s_log->senders.Insert(s, hash);
        wchar_t file[3];
        FileIdToName(kCtChatWhisperSoundFile, file);
        if (s_hooks->playSound)
            s_hooks->playSound(file, kSndFlagNoHandle);
        else
            SndPlay(file, kSndFlagNoHandle);
    } else {
        // Unlinked here so that the insert below links it only once.
        ListUnlinkElement(&s_log->order, s);
    }
    s->timeMs = now;
    ListInsert(&s_log->order, s, kListBefore, nullptr);
}

// With flag 85 set, only the own party, friends (kinds 1 and 3) and the
// trade partner on list 4 may whisper.
bool MayWhisper(const wchar_t* sender) {
    if (!Flag(kCtChatFlagWhisperFilter))
        return true;
    uint32_t position;
    // A result of 0 skips the party check.
    uint32_t player = ChCliGetPlayerNumberByName(sender);
    if (player && PyCliFindPartyPlayer(0, player, &position))
        return true;
    const FriendEntry* e = FriendFindByCharacterName(sender);
    if (!e)
        return false;
    if (e->kind == kFriendKindFriend || e->kind == kFriendKindLocal3)
        return true;
    // A kind-4 entry passes only when the trade-partner hook exists and accepts the name.
    return e->kind == kFriendKindLocal4 && s_hooks->isTradePartnerName && s_hooks->isTradePartnerName(sender);
}

void Deliver(const CWhisper* w) {
    if (!MayWhisper(w->sender))
        return;
    NoteSender(w->sender);
    AddPartner(w->sender);
    // Text 1645 takes the sender as argument 7 and the text as argument 8.
    Show(kChannelWhisper, TextEncodeStringArgs(1645, 7, w->sender, 8, w->text, 0));
}

// ---- posted events

struct CWhisperEvent {  // 45, then the text with its terminator
    uint32_t word;
    wchar_t sender[20];
};
struct CNotice {  // 46
    uint32_t code, number;
    wchar_t name[512];
    wchar_t text[512];
};
static_assert(sizeof(CWhisperEvent) == 44 && sizeof(CNotice) == 2056);

void OnWhisper(const uint8_t* data, uint32_t size) {
    // At least the header plus one two-byte character, which is 46 bytes.
    if (size < sizeof(CWhisperEvent) + 2) {
        LogPrintfA(2, "CtChatLogOnLoginEvent(): a whisper of %u bytes", size);
        return;
    }
    auto* w = static_cast<CWhisper*>(MEM_ALLOC(sizeof(CWhisper), kMemZero));
    CWhisperEvent head;
    memcpy(&head, data, sizeof head);
    w->word = head.word;
    StrCopyW(w->sender, head.sender, 20);
    // The text ends at its terminator or with the event.
    uint32_t room = (size - uint32_t(sizeof head)) / 2;
    w->text = static_cast<wchar_t*>(MEM_ALLOC((room + 1) * 2, kMemZero));
    memcpy(w->text, data + sizeof head, room * 2);
    // The line shows the sender and the text as plain text arguments, which
    // a character below kTextLiteralFirst would end or split.
    if (!TextIsLiteral(w->sender) || !TextIsLiteral(w->text)) {
        LogPrintfA(2, "CtChatLogOnLoginEvent(): a whisper whose sender or text holds a character below U+%04X",
                   kTextLiteralFirst);
        FreeWhisper(w);
        return;
    }
    wchar_t name[20];
    StrCopyW(name, w->sender, 20);
    // Filtering a copy lets the name suppress the whisper while delivery still shows the sender as
    // it arrived.
    Filter(name);
    Filter(w->text);
    if (!name[0] || !w->text[0]) {
        FreeWhisper(w);
        return;
    }
    if (!s_log->delivery) {
        // The queue takes ownership; CtChatLogSetDelivery or CtChatLogDestroy frees it.
        s_log->queue.Add(w);
        return;
    }
    Deliver(w);
    FreeWhisper(w);
}

void OnSendResult(const uint8_t* data, uint32_t size) {
    if (size < sizeof(CNotice)) {
        LogPrintfA(2, "CtChatLogOnLoginEvent(): a send result of %u bytes", size);
        return;
    }
    static CNotice n;  // too large for the stack of every caller
    memcpy(&n, data, sizeof n);
    // The event's strings need not be terminated within their 512 characters.
    n.name[511] = n.text[511] = 0;
    // A code without a text returns before the switch, so none of the actions below run for it.
    uint32_t text = CommText(n.code);
    if (!text)
        return;
    // The notice shows the name and the text as plain text arguments.
    if (!TextIsLiteral(n.name) || !TextIsLiteral(n.text)) {
        LogPrintfA(2, "CtChatLogOnLoginEvent(): send result %u whose name or text holds a character below U+%04X",
                   n.code, kTextLiteralFirst);
        return;
    }
    switch (n.code) {
    // Cases 2, 118 and 231 act and then fall through to the common notice; 123 returns without
    // one.
    case 2:
        AddPartner(n.name);
        break;
    case 118:
        Show(kChannelNotice, TextEncodeStringArgs(1917, 7, n.name, 0));
        AddPartner(n.name);
        break;
    case 123:
        if (s_hooks->portalLogin)
            s_hooks->portalLogin();
        else
            GcPortalLoginStart(nullptr, nullptr, nullptr, nullptr);
        return;
    case 231: {
        const ChCliUnreadNoticeEvent notice = {0, 0, 1};
        FrBroadcast(kChCliEventUnreadNotice, &notice);
        break;
    }
    default:
        break;
    }
    // Argument 1 is the number, 7 the name and 8 the text.
    Show(kChannelNotice, TextEncodeStringArgs(text, 1, n.number, 7, n.name, 8, n.text, 0));
}

}  // namespace

void CtChatLogSetHooks(const CtChatLogHooks* hooks) { s_hooks = hooks ? hooks : &kNoHooks; }

void CtChatLogCreate() {
    if (s_log)
        return;
    // Constructed in a zeroed block; CtChatLogDestroy runs the destructor before freeing it.
    s_log = new (MEM_ALLOC(sizeof(CLog), kMemZero)) CLog;
    s_log->senders.Init(HASH_OFFSET(CSender, link), 8);
    EvtHookEvent(kEvtPosted, CtChatLogOnLoginEvent, 0);
}

void CtChatLogDestroy() {
    if (!s_log)
        return;
    // Held whispers, lines and senders are freed before the unhook and the destructor.
    for (CWhisper* w : s_log->queue)
        FreeWhisper(w);
    s_log->queue.Free();
    for (CLine*& line : s_log->lines) {
        MemFree(line);
        line = nullptr;
    }
    while (CSender* s = ListFirstAs<CSender>(&s_log->order))
        FreeSender(s);
    EvtUnhookEvent(kEvtPosted, CtChatLogOnLoginEvent);
    s_log->~CLog();
    MemFree(s_log);
    s_log = nullptr;
}

bool CtChatLogExists() { return s_log != nullptr; }

uint32_t CtChatLogAddLine(const uint16_t* text, uint32_t channel) {
    ASSERT(s_log && text);
    // A line on the not-stored channel is dropped, and the call returns 0.
    if (channel == kCtChatChannelNotStored)
        return 0;
    uint32_t n = 0;
    while (text[n])
        ++n;
    // One block holds the header, n characters and the terminator: 5 characters take offsetof plus
    // 12 bytes.
    auto* line = static_cast<CLine*>(MEM_ALLOC(offsetof(CLine, text) + (n + 1) * 2, 0));
    line->channel = channel;
    line->time = TimeGetFileTime();
    memcpy(line->text, text, (n + 1) * 2);
    // Frees the line this slot held before, the oldest in the ring.
    MemFree(s_log->lines[s_log->next]);
    s_log->lines[s_log->next] = line;
    s_log->next = (s_log->next + 1) % kCtChatLogLines;
    // Returns the slot the next line takes, which wraps to 0 after the last slot.
    return s_log->next;
}

const uint16_t* CtChatLogGetLine(uint32_t* position, uint32_t* channel, uint64_t* time) {
    ASSERT(s_log && position && channel && time);
    while (*position < kCtChatLogLines) {
        // Position counts from next: with next 3, position 0 reads slot 3, the oldest, and each
        // call skips empty slots and moves past the line it returns.
        const CLine* line = s_log->lines[(s_log->next + (*position)++) % kCtChatLogLines];
        if (line) {
            *channel = line->channel;
            *time = line->time;
            return line->text;
        }
    }
    *channel = kCtChatChannelEnd;
    *time = 0;
    // Past the ring the call returns null with channel kCtChatChannelEnd, which ends a caller's
    // loop.
    return nullptr;
}

uint32_t CtChatLogGetChannelFlag(uint32_t channel) {
    // The log keeps each line's channel as the game server sent it: one
    // the hiding table does not know is never hidden.
    if (channel > kCtChatChannelMax) {
        LogPrintfA(2, "CtChatLogGetChannelFlag(): channel %u is past the hiding table; never hidden", channel);
        return kCtChatFlagNone;
    }
    // Only channels 0, 1, 3, 6, 9, 11 and 12 map to hiding flags; every other channel is never
    // hidden.
    switch (channel) {
    case 0:
        return 4;
    case 1:
    case 11:
        return 9;
    case 3:
        return 8;
    case 6:
        return 6;
    case 9:
        return 7;
    case 12:
        return 10;
    default:
        return kCtChatFlagNone;
    }
}

uint32_t CtChatLogIsChannelHidden(uint32_t channel) {
    uint32_t flag = CtChatLogGetChannelFlag(channel);
    // A mapped flag is read through the getFlag hook.
    return flag == kCtChatFlagNone ? 0 : Flag(flag);
}

void CtChatLogSetDelivery(uint32_t on) {
    ASSERT(s_log);
    // Turning delivery off only holds later whispers; the queue stays as it is.
    s_log->delivery = on;
    if (!on)
        return;
    // Delivery may show lines, which the chat window adds back here: take
    // the queue first.
    Array<CWhisper*> held(64);
    for (CWhisper* w : s_log->queue)
        held.Add(w);
    s_log->queue.Clear();
    // Held whispers go out oldest first, each still passing the whisper filter, which may drop it.
    for (CWhisper* w : held) {
        Deliver(w);
        FreeWhisper(w);
    }
}

void CtChatLogOnLoginEvent(const EvtInfo* info, const void* payload) {
    ASSERT(info);
    // Events are ignored before CtChatLogCreate, after CtChatLogDestroy, and when shorter than a
    // header.
    if (!s_log || info->size < sizeof(EvtPostHeader))
        return;
    EvtPostHeader header;
    memcpy(&header, payload, sizeof header);
    // Only events for target 0 whose declared size fits in the event are read, and the handlers
    // then check header.size.
    if (header.target != 0 || header.size > info->size - uint32_t(sizeof header))
        return;
    const uint8_t* data = static_cast<const uint8_t*>(payload) + sizeof header;
    switch (header.code) {
    case kGcEvtFriendMessage:
        OnWhisper(data, header.size);
        break;
    case kGcEvtServerNotice:
        OnSendResult(data, header.size);
        break;
    case kCtChatEvtWhisperMode: {
        uint32_t flag;
        // The whisper-mode line shows only when the flag read is non-zero.
        if (GcLoginEventRead("CtChatLogOnLoginEvent()", header.code, data, header.size, &flag) && flag)
            Show(kChannelWhisperMode, TextEncodeString(1925));
        break;
    }
    case kGcEvtNewStoredMessage: {
        uint8_t key[16];
        GcApi::CStoredMessage record;
        if (GcLoginEventRead("CtChatLogOnLoginEvent()", header.code, data, header.size, &key) && GcGetStoredMessage(key, &record)) {
            // The name is terminated within its 20 characters before the plain-text check.
            record.name1[19] = 0;
            if (Literal(record.name1, "a stored message's sender"))
                Show(kChannelNotice, TextEncodeStringArgs(1891, 7, record.name1, 0));
        }
        break;
    }
    case kCtChatEvtFriendNotice: {
        CtChatFriendNotice n;
        if (!GcLoginEventRead("CtChatLogOnLoginEvent()", header.code, data, header.size, &n))
            break;
        n.name[19] = 0;
        // Code 0 uses text 1890; any other code uses its CommText, and one without a text shows
        // nothing.
        uint32_t text = n.code ? CommText(n.code) : 1890;
        if (text && Literal(n.name, "a friend notice's name"))
            Show(kChannelNotice, TextEncodeStringArgs(text, 7, n.name, 0));
        break;
    }
    case kGcEvtStoredMessagesDone: {
        uint32_t count;
        if (!GcLoginEventRead("CtChatLogOnLoginEvent()", header.code, data, header.size, &count))
            break;
        Show(kChannelNotice, TextEncodeStringArgs(1892, 1, count, 0));
        // From 30 stored messages upwards, a second line, text 1926, follows.
        if (count >= 30)
            Show(kChannelNotice, TextEncodeString(1926));
        break;
    }
    default:
        break;
    }
}
