/*
 * Collects feat listings that the server sends for a pair (a, b). Each 0x197 record puts one entry
 * at its index in a list found or added under the key a << 16 | b. A 0x198 record then marks that
 * list complete, stamps the time and broadcasts kMsCliEventFeatList. MsCliRequestFeatList
 * rebroadcasts a complete list younger than kMsCliFeatWait and otherwise asks the server again
 * with 0x93. Readers fetch entries by index, and each entry owns one text block holding the main
 * text followed by its extras.
 */
#include "EdError.h"
#include "FrBroadcast.h"
#include "GameMsg.h"
#include "Log.h"
#include "Mem.h"
#include "MissionMsgLocal.h"
#include "MsCliLocal.h"
#include "TextApi.h"
#include <cstring>
#include <new>

using namespace MissionMsg;
using MsCli::CFeatEntry;
using MsCli::CFeatList;

namespace {

// These are the room, in characters, of the main text field and of each extra text field in a
// 0x197 record.
constexpr uint32_t kMainRoom = 64;
constexpr uint32_t kExtraRoom = 20;
// Field numbers of 0x197's format.
constexpr uint32_t kFieldMain = 6;
constexpr uint32_t kFieldExtraCount = 7;
constexpr uint32_t kFieldExtra = 8;

Hash<CFeatList>& Lists() { return MsCliMainContext()->feats; }

// Both parts are packed into one code; for example, a = 2 and b = 5 give 0x20005.
uint32_t Key(uint32_t a, uint32_t b) { return (a << 16) | b; }

CFeatList* Find(uint32_t a, uint32_t b) { return HashFindCode(&Lists(), Key(a, b)); }

void FreeEntries(CFeatList* list) {
    // Slots that no record filled hold null and are skipped.
    for (CFeatEntry* e : list->entries) {
        if (!e)
            continue;
        MemFree(e->texts);
        MemFree(e);
    }
    list->entries.Free();
}

// The length of a text of at most room - 1 characters in its field.
uint32_t Length(const wchar_t* text, uint32_t room) {
    uint32_t n = 0;
    // Counting stops at a terminator or at room - 1; with room 20 at most 19 are counted, which
    // leaves space for the terminator that place writes.
    while (n < room - 1 && text[n])
        ++n;
    return n;
}

// The characters Length counts are all ones a text argument carries.
bool Literal(const wchar_t* text, uint32_t room) {
    const uint32_t n = Length(text, room);
    for (uint32_t i = 0; i < n; ++i) {
        // The comparison is by 16-bit code unit.
        if (uint16_t(text[i]) < kTextLiteralFirst)
            return false;
    }
    return true;
}

void Announce(uint32_t a, uint32_t b) {
    const MsCliFeatListEvent event = {a, b};
    FrBroadcast(kMsCliEventFeatList, &event);
}

}  // namespace

void MsCliFeatClear(MsCli::CContext* context) {
    Hash<CFeatList>& lists = context->feats;
    while (CFeatList* list = lists.First()) {
        lists.Remove(list);
        FreeEntries(list);
        list->~CFeatList();
        MemFree(list);
    }
}

uint32_t MsCliOnMsg197(const void* record, void*) {
    // The count is checked before anything else, since extra has only kMsCliFeatExtraTexts slots;
    // a larger count drops the whole record.
    const uint32_t extras = GameMsgReadU32(record, Field(k197, kFieldExtraCount));
    if (extras > kMsCliFeatExtraTexts) {
        LogPrintfA(2, "MsCliOnMsg197(): %u extra texts, more than %u", extras, kMsCliFeatExtraTexts);
        return 1;
    }
    const uint32_t a = GameMsgReadU32(record, Field(k197, 1)), b = GameMsgReadU32(record, Field(k197, 3));
    const auto* bytes = static_cast<const uint8_t*>(record);
    const wchar_t* extra[kMsCliFeatExtraTexts] = {};
    for (uint32_t i = 0; i < extras; ++i) {
        // Extra fields lie back to back, each kExtraRoom characters of 2 bytes, so extra i starts
        // i * 40 bytes past the first.
        extra[i] = reinterpret_cast<const wchar_t*>(bytes + Field(k197, kFieldExtra) + i * 2 * kExtraRoom);
        // The detail window shows each as a plain text argument, which a
        // character below kTextLiteralFirst would end or split.
        if (!Literal(extra[i], kExtraRoom)) {
            LogPrintfA(2, "MsCliOnMsg197(%u, %u): extra text %u holds a character below U+%04X", a, b, i + 1,
                       kTextLiteralFirst);
            return 1;
        }
    }
    // All validation has already passed, so a rejected record neither creates a list nor empties a
    // complete one.
    CFeatList* list = HashFindOrAddCode(&Lists(), Key(a, b), HASH_OFFSET(CFeatList, link));
    list->a = a;
    list->b = b;
    // An entry after the list was complete begins a new listing.
    if (list->complete) {
        FreeEntries(list);
        list->complete = 0;
    }
    const auto* main = reinterpret_cast<const wchar_t*>(bytes + Field(k197, kFieldMain));
    // One block is sized for every text plus its terminator; a 10-character main text with extras
    // of 3 and 0 characters takes 11 + 4 + 1 = 16 characters.
    uint32_t total = Length(main, kMainRoom) + 1;
    for (uint32_t i = 0; i < extras; ++i)
        total += Length(extra[i], kExtraRoom) + 1;
    auto* e = static_cast<CFeatEntry*>(MEM_ALLOC(sizeof(CFeatEntry), kMemZero));
    e->texts = static_cast<wchar_t*>(MEM_ALLOC(total * sizeof(wchar_t), kMemZero));
    MsCliFeatEntry& r = e->shown;
    r.a = a;
    r.value = GameMsgReadU32(record, Field(k197, 2));
    r.b = b;
    r.index = GameMsgReadU32(record, Field(k197, 4));
    r.number = GameMsgReadU32(record, Field(k197, 5));
    r.extraCount = extras;
    wchar_t* at = e->texts;
    // The lambda copies what Length counts, terminates it, returns where it began and advances the
    // cursor. The same Length calls summed total, so the cursor ends exactly at the block's end.
    auto place = [&at](const wchar_t* text, uint32_t room) {
        const uint32_t n = Length(text, room);
        memcpy(at, text, n * sizeof(wchar_t));
        at[n] = 0;
        const wchar_t* placed = at;
        at += n + 1;
        return placed;
    };
    r.text = place(main, kMainRoom);
    for (uint32_t i = 0; i < extras; ++i)
        r.extras[i] = place(extra[i], kExtraRoom);
    // The array grows to reach the index, and the new slots are nulled; for example, count 2 with
    // index 5 adds slots 2 to 5.
    if (r.index >= list->entries.count) {
        const uint32_t old = list->entries.count;
        list->entries.Resize(r.index + 1);
        for (uint32_t i = old; i <= r.index; ++i)
            list->entries.data[i] = nullptr;
    }
    // A repeated index replaces the earlier entry and frees it.
    if (CFeatEntry* old = list->entries.data[r.index]) {
        MemFree(old->texts);
        MemFree(old);
    }
    list->entries.data[r.index] = e;
    return 1;
}

uint32_t MsCliOnMsg198(const void* record, void*) {
    const uint32_t a = GameMsgReadU32(record, Field(k198, 1)), b = GameMsgReadU32(record, Field(k198, 2));
    CFeatList* list = Find(a, b);
    // A completion for a pair that sent no entry is ignored.
    if (!list)
        return 1;
    // A completion that arrives for an already complete list empties that list, so the
    // announcement then finds no entries.
    if (list->complete)
        FreeEntries(list);
    list->complete = 1;
    list->completeTime = MsCliNowMs();
    Announce(a, b);
    return 1;
}

void MsCliRequestFeatList(uint32_t a, uint32_t b) {
    const CFeatList* list = Find(a, b);
    // Unsigned subtraction gives the elapsed milliseconds even when the clock has wrapped in
    // between.
    if (list && list->complete && MsCliNowMs() - list->completeTime < kMsCliFeatWait) {
        Announce(a, b);
        return;
    }
    MsCliSend93(a, b);
}

const MsCliFeatEntry* MsCliGetFeatEntry(uint32_t a, uint32_t b, uint32_t index) {
    const CFeatList* list = Find(a, b);
    // An index past the end or an unfilled slot gives null.
    if (!list || index >= list->entries.count || !list->entries.data[index])
        return nullptr;
    return &list->entries.data[index]->shown;
}
