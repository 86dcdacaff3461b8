/*
 * Keeps the client's friend list in step with the authentication server. Requests for the server's
 * kinds go out through the Gc calls and change nothing here; the table changes only when the
 * answer comes back as a login event. FriendOnLoginEvent checks that event, reads it by code and
 * hands it to one handler. Kinds 3 and 4 are made and removed at once, and each table change is
 * followed by a broadcast.
 */
#include "FriendLocal.h"
#include "CommCli.h"
#include "EdError.h"
#include "EvtApi.h"
#include "FrBroadcast.h"
#include "GcApi.h"
#include "Log.h"
#include "Str.h"
#include "TextApi.h"
#include <cstring>

// The chat channel of the friend services' failures.
static constexpr uint32_t kFailureChannel = 7;

// Main event context only.
static uint32_t s_ownStatus = kFriendStatusNotSet;

// Local kinds and anything above 2 go out as 3. KindOfServer turns every server kind above 2 into
// kFriendKindUnknown, so nothing from the server lands in a local list. StatusOfServer turns any
// status above 3 into kFriendStatusNotSet.
static uint32_t ServerKind(uint32_t kind) { return kind <= kFriendKindIgnored ? kind : 3; }
static uint32_t KindOfServer(uint32_t kind) { return kind <= kFriendKindIgnored ? kind : kFriendKindUnknown; }
static uint32_t StatusOfServer(uint32_t status) { return status <= 3 ? status : kFriendStatusNotSet; }

static void BroadcastChanged(const FriendEntry* entry, uint32_t kind, uint32_t status) {
    FriendChangeEvent e = {entry, kind, status};
    FrBroadcast(kFriendEventChanged, &e);
}

// The index is read first because FriendTableRemove frees the entry; listeners get only the index.
static void RemoveAndTell(FriendEntry* entry) {
    uint32_t index = entry->index;
    FriendTableRemove(entry);
    FrBroadcast(kFriendEventRemoved, index);
}

void FriendInit() {
    FriendTableRemoveAll();
    EvtHookEvent(kEvtPosted, FriendOnLoginEvent, 0);
}

void FriendShutdown() {
    FriendSetStatus(0);
    EvtUnhookEvent(kEvtPosted, FriendOnLoginEvent);
    FriendTableRemoveAll();
}

void FriendClear() {
    FriendTableRemoveAll();
    s_ownStatus = kFriendStatusNotSet;
}

const FriendEntry* FriendAdd(const wchar_t* characterName, const wchar_t* name, uint32_t kind) {
    ASSERT(characterName && characterName[0] && name && name[0]);
    if (kind != kFriendKindLocal3 && kind != kFriendKindLocal4) {
        GcFriendAdd(characterName, name, ServerKind(kind));
        return nullptr;
    }
    // An entry already held under that name is returned as it is, whatever its kind, and nothing
    // is broadcast.
    if (FriendEntry* held = FriendTableFindName(name))
        return held;
    FriendEntry* e = FriendTableAdd(kind, 1, nullptr, name, characterName);
    FrBroadcast(kFriendEventAdded, e);
    return e;
}

void FriendRemove(uint32_t index) {
    FriendEntry* e = FriendTableAt(index);
    ASSERT(e);
    // Server kinds are asked to move to kind 0; the answer's kind none is what removes the entry,
    // in OnChange.
    if (e->kind == kFriendKindLocal3 || e->kind == kFriendKindLocal4)
        RemoveAndTell(e);
    else
        GcFriendSetList(e->account, e->name, 0);
}

void FriendRename(uint32_t index, const wchar_t* newName) {
    FriendEntry* e = FriendTableAt(index);
    ASSERT(e && newName);
    if (e->kind == kFriendKindFriend || e->kind == kFriendKindIgnored)
        GcFriendRename(e->account, newName);
}

void FriendMove(uint32_t index, uint32_t kind) {
    FriendEntry* e = FriendTableAt(index);
    ASSERT(e);
    if (kind == kFriendKindIgnored)
        e->location = 0;
    // A local entry moves by asking the server to add it under the new kind and is dropped at
    // once; the server's answer brings it back.
    if (e->kind == kFriendKindLocal3 || e->kind == kFriendKindLocal4) {
        GcFriendAdd(e->characterName, e->name, ServerKind(kind));
        RemoveAndTell(e);
        return;
    }
    GcFriendSetList(e->account, e->name, ServerKind(kind));
}

void FriendSetStatus(uint32_t status) {
    ASSERT(status <= 3);
    s_ownStatus = status;
    GcSetFriendStatus(status);
}

uint32_t FriendGetStatus() { return s_ownStatus; }

// ---- The account-server client's events --------------------------------------

namespace {

// The payloads as the account-server client posts them.
struct CChange {  // 38
    uint32_t result, kind;
    uint8_t account[16];
    wchar_t characterName[kFriendNameMax];
    wchar_t name[kFriendNameMax];
};
struct CRename {  // 39
    uint32_t result;
    uint8_t account[16];
    wchar_t name[kFriendNameMax];
};
struct CLocation {  // 40
    wchar_t name[kFriendNameMax];
    uint32_t numbers[4];
};
struct CStatus {  // 44
    uint8_t account[16];
    wchar_t name[kFriendNameMax];
    wchar_t characterName[kFriendNameMax];
    uint32_t status;
};
// GcLoginEventRead fills these from raw payloads, so their sizes are pinned; with a two-byte
// wchar_t, CChange is 4 + 4 + 16 + 40 + 40 = 104.
static_assert(sizeof(CChange) == 104 && sizeof(CRename) == 60 && sizeof(CLocation) == 56 &&
              sizeof(CStatus) == 100);

// The server's names need not end inside their fields.
void Terminate(wchar_t* name) { name[kFriendNameMax - 1] = 0; }

// The friends window and the chat line show the names as plain text
// arguments, which a character below kTextLiteralFirst would end or split.
bool Literal(const wchar_t* name, const char* what) {
    if (TextIsLiteral(name))
        return true;
    LogPrintfA(2, "FriendOnLoginEvent(): %s whose name holds a character below U+%04X", what, kTextLiteralFirst);
    return false;
}

// A failed result is shown in the chat; otherwise the entry is found by name and then added,
// removed (server kind 0) or updated.
void OnChange(CChange& c) {
    Terminate(c.name);
    Terminate(c.characterName);
    if (!Literal(c.name, "a friend change") || !Literal(c.characterName, "a friend change")) {
        // The window that asked still hears that its request ended.
        if (c.result)
            FrBroadcast(kFriendEventFailed);
        return;
    }
    if (c.result) {
        // A result without a text shows nothing but still broadcasts the failure; the name goes in
        // as argument 7.
        if (uint32_t text = CommText(c.result))
            CommCliShowMessage(kFailureChannel, TextEncodeStringArgs(text, 7, c.name, 0));
        FrBroadcast(kFriendEventFailed);
        return;
    }
    if (!c.name[0]) {
        LogPrintfA(2, "FriendOnLoginEvent(): a friend change without a name (server kind %u)", c.kind);
        return;
    }
    // Server kind 7, for instance, becomes kFriendKindUnknown. A new name with that kind is logged
    // and dropped. A held entry keeps its kind, while its names and account update and a change is
    // broadcast.
    uint32_t kind = KindOfServer(c.kind);
    FriendEntry* e = FriendTableFindName(c.name);
    if (!e) {
        if (kind == kFriendKindNone)
            return;
        // No list holds such an entry, and no counter would count it.
        if (kind == kFriendKindUnknown) {
            LogPrintfW(2, L"FriendOnLoginEvent(): \"%s\" comes with the unknown server kind %u", c.name, c.kind);
            return;
        }
        e = FriendTableAdd(kind, kFriendStatusNotSet, c.account, c.name, c.characterName);
        FrBroadcast(kFriendEventAdded, e);
        return;
    }
    // Taken before any setter, so the change event carries the prior kind and status.
    uint32_t oldKind = e->kind, oldStatus = e->status;
    FriendTableSetCharacterName(e, c.characterName);
    // A zero account in the payload keeps the one held rather than clearing it.
    if (!FriendAccountIsZero(c.account))
        FriendTableSetAccount(e, c.account);
    if (kind == kFriendKindNone) {
        RemoveAndTell(e);
        return;
    }
    if (kind == kFriendKindFriend || kind == kFriendKindIgnored)
        FriendTableSetKind(e, kind);
    BroadcastChanged(e, oldKind, oldStatus);
}

// The renamed event goes out in every case; only a successful answer whose account is held renames
// an entry.
void OnRename(CRename& r) {
    Terminate(r.name);
    if (!Literal(r.name, "a rename")) {
        // The entry keeps its name; the dialog that asked still hears the
        // answer, and names the name it asked for.
        const FriendRenameEvent e = {nullptr, r.result};
        FrBroadcast(kFriendEventRenamed, &e);
        return;
    }
    if (!r.result) {
        // Found by account because the name is what changes; entries without an account id are
        // never renamed here.
        if (FriendEntry* e = FriendTableFindAccount(r.account)) {
            uint32_t oldKind = e->kind, oldStatus = e->status;
            FriendTableSetName(e, r.name);
            BroadcastChanged(e, oldKind, oldStatus);
        }
    }
    FriendRenameEvent e = {r.name, r.result};
    FrBroadcast(kFriendEventRenamed, &e);
}

void OnLocation(CLocation& l) {
    Terminate(l.name);
    FriendEntry* e = FriendTableFindName(l.name);
    if (!e)
        return;
    uint32_t oldKind = e->kind, oldStatus = e->status;
    e->location = l.numbers[0];
    BroadcastChanged(e, oldKind, oldStatus);
}

void OnStatus(CStatus& s) {
    Terminate(s.name);
    Terminate(s.characterName);
    FriendEntry* e = FriendTableFindName(s.name);
    if (!e)
        return;
    uint32_t oldKind = e->kind, oldStatus = e->status;
    // A status of 9, for instance, is stored as 4.
    e->status = StatusOfServer(s.status);
    // A character name the window cannot show is left out; the status stays.
    if (Literal(s.characterName, "a status"))
        FriendTableSetCharacterName(e, s.characterName);
    if (!FriendAccountIsZero(s.account))
        FriendTableSetAccount(e, s.account);
    BroadcastChanged(e, oldKind, oldStatus);
}

}  // namespace

void FriendOnLoginEvent(const EvtInfo* info, const void* payload) {
    ASSERT(info);
    if (info->size < sizeof(EvtPostHeader))
        return;
    EvtPostHeader header;
    memcpy(&header, payload, sizeof header);
    // The first check already ensured that info->size covers the header, so this subtraction
    // cannot wrap.
    if (header.target != 0 || header.size > info->size - uint32_t(sizeof header))
        return;
    const uint8_t* data = static_cast<const uint8_t*>(payload) + sizeof header;
    switch (header.code) {
    case kGcEvtFriendList: {
        CChange c;
        if (GcLoginEventRead("FriendOnLoginEvent()", header.code, data, header.size, &c))
            OnChange(c);
        break;
    }
    case kGcEvtFriendRename: {
        CRename r;
        if (GcLoginEventRead("FriendOnLoginEvent()", header.code, data, header.size, &r))
            OnRename(r);
        break;
    }
    // The status code carries the location payload and the entry code the status payload, as the
    // structs read here show.
    case kGcEvtFriendStatus: {
        CLocation l;
        if (GcLoginEventRead("FriendOnLoginEvent()", header.code, data, header.size, &l))
            OnLocation(l);
        break;
    }
    case kGcEvtFriendEntry: {
        CStatus s;
        if (GcLoginEventRead("FriendOnLoginEvent()", header.code, data, header.size, &s))
            OnStatus(s);
        break;
    }
    default:
        break;
    }
}
