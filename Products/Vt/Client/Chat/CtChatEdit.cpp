#include "Array.h"
#include "ChCliQuery.h"
#include "CtApi.h"
#include "CtLocal.h"
#include "EdError.h"
#include "EvtApi.h"
#include "FrBroadcast.h"
#include "FriendApi.h"
#include "GuCli.h"
#include "Mem.h"
#include "MsCli.h"
#include "PyCli.h"
#include "Str.h"
#include "TextApi.h"
#include <cstring>

// What the chat window's edit line completes and recalls: the names to
// complete whisper targets from (recent partners, the own party's players,
// the friends and the guild members on line), the last whisper partners and
// the lines the player sent.

namespace {

constexpr uint32_t kPartnerMax = 8;
constexpr uint32_t kPartnerCompare = 20;  // characters that tell partners apart
constexpr uint32_t kHistoryMax = 50;
constexpr uint32_t kNameText = 8;     // the text that shows a bare name
constexpr uint32_t kArgLiteral = 7;   // a literal text argument
constexpr uint32_t kEvtFriendAdded = 38;
constexpr uint32_t kEvtFriendStatus = 44;

bool s_enabled;
Array<uint16_t> s_completions{128};
// Most recent first; each a heap copy of the full name.
Array<wchar_t*> s_partners{8};
// Newest first. The cursor sits before the line of its index (0: before
// the newest), or outside the list (-1).
Array<wchar_t*> s_history{64};
int32_t s_cursor = -1;

void AppendName(Array<uint16_t>* list, const wchar_t* name) {
    Array<uint16_t> one(64);
    TextEncodeToBuffer(&one, kNameText, kArgLiteral, name, 0);
    list->AddRange(one.Data(), one.Count());
    if (!one.Count() || one.Last() != 0)
        list->Add(0);
}

// The character name the player plays under, as the guild client holds
// it; empty when none.
void OwnName(wchar_t (&out)[20]) {
    const wchar_t* own = GuCliGetOwnCharacterName();
    StrCopyW(out, own ? own : L"", 20);
}

void Rebuild() {
    if (!s_enabled)
        return;
    Array<uint16_t> old(128);
    old.AddRange(s_completions.Data(), s_completions.Count());
    s_completions.Clear();
    wchar_t own[20];
    OwnName(own);
    for (const wchar_t* partner : s_partners) {
        if (StrCompareW(partner, own))
            AppendName(&s_completions, partner);
    }
    uint32_t local = MsCliGetPlayerNumber();
    uint32_t players = PyCliGetPartyPlayerCount(0);
    for (uint32_t i = 0; i < players; ++i) {
        const PartyClient::Player* player = PyCliGetPartyPlayer(0, i);
        ASSERT(player);
        if (!(player->flags & 1) || player->number == local)
            continue;
        const wchar_t* name = ChCliGetPlayerRawName(player->number);
        if (!name)
            continue;
        wchar_t bare[64];
        CtApiCopyName(bare, name, 64);
        AppendName(&s_completions, bare);
    }
    // Friends who are on line (any status but 0).
    uint32_t cursor = 0;
    while (const FriendEntry* e = FriendNext(&cursor)) {
        if (e->status && StrCompareW(e->characterName, own))
            AppendName(&s_completions, e->characterName);
    }
    // Guild members who are on line.
    cursor = 0;
    while (const wchar_t* member = GuCliNextMember(&cursor)) {
        if (GuCliIsMemberOnline(member) && StrCompareW(member, own))
            AppendName(&s_completions, member);
    }
    if (s_completions.Empty())
        s_completions.Free();
    if (old.Empty() && s_completions.Empty())
        return;
    if (old.Count() == s_completions.Count() &&
        !memcmp(old.Data(), s_completions.Data(), old.Count() * sizeof(uint16_t)))
        return;
    FrBroadcast(kCtEventNameCompletions, &s_completions);
}

void MoveToFront(Array<wchar_t*>* list, uint32_t index) {
    wchar_t* item = (*list)[index];
    list->RemoveAt(index);
    list->Insert(0, item);
}

}  // namespace

void CtChatEditClear() {
    for (wchar_t* partner : s_partners)
        MemFree(partner);
    s_partners.Free();
    for (wchar_t* line : s_history)
        MemFree(line);
    s_history.Free();
    s_cursor = -1;
}

void CtOnPostedEvent(const EvtInfo*, const void* payload) {
    EvtPostHeader header;
    memcpy(&header, payload, sizeof header);
    if (header.code == kEvtFriendAdded || header.code == kEvtFriendStatus)
        Rebuild();
}

void CtEnableNameCompletions() {
    s_enabled = true;
    Rebuild();
}

void CtDisableNameCompletions() { s_enabled = false; }

void CtRebuildNameCompletions() { Rebuild(); }

void CtGetNameCompletions(Array<uint16_t>* out) {
    ASSERT(out);
    out->Clear();
    out->AddRange(s_completions.Data(), s_completions.Count());
}

void CtAddWhisperPartner(const wchar_t* name) {
    ASSERT(name);
    if (!s_enabled)
        return;
    for (uint32_t i = 0; i < s_partners.Count(); ++i) {
        if (!StrCompareW(s_partners[i], name, kPartnerCompare)) {
            MoveToFront(&s_partners, i);
            return;
        }
    }
    if (s_partners.Count() < kPartnerMax) {
        s_partners.Add(StrDupW(name));
    } else {
        MemFree(s_partners.Last());
        s_partners.Last() = StrDupW(name);
    }
    // The list is rebuilt before the new partner moves to the front.
    Rebuild();
    MoveToFront(&s_partners, s_partners.Count() - 1);
}

const wchar_t* CtGetLastWhisperPartner() { return s_partners.Empty() ? nullptr : s_partners[0]; }

void CtHistoryAdd(const wchar_t* text) {
    ASSERT(text && *text);
    if (!s_history.Empty() && !StrCompareW(s_history[0], text))
        return;
    s_history.Insert(0, StrDupW(text));
    // The cursor stays between the same two lines.
    if (s_cursor >= 0)
        ++s_cursor;
    if (s_history.Count() > kHistoryMax) {
        MemFree(s_history.Last());
        s_history.Pop();
        if (s_cursor > int32_t(s_history.Count()))
            s_cursor = int32_t(s_history.Count());
    }
}

const wchar_t* CtHistoryOlder() {
    if (s_cursor < 0)
        s_cursor = 0;  // before the newest line
    if (uint32_t(s_cursor) >= s_history.Count())
        return nullptr;
    return s_history[uint32_t(s_cursor++)];
}

const wchar_t* CtHistoryNewer() {
    if (s_cursor < 0)
        s_cursor = s_history.Empty() ? 0 : 1;  // behind the newest line
    if (s_cursor == 0)
        return nullptr;
    return s_history[uint32_t(--s_cursor)];
}

void CtHistoryResetCursor() { s_cursor = -1; }
