/*
 * Keeps the account state of one login session and builds the auth-server requests that change it.
 * Each request is a GcRequest subclass, allocated zeroed and queued with GcRequestQueue. Its Send
 * writes words with GcAuthSend, the GcOn handlers fill the waiting request found by serial, and
 * Complete copies results into s_account or posts an event. The login request is the centre: its
 * replies fill the keys, content bits, key table and character list. On success Complete moves
 * them into s_account, and it wipes the password whatever the result. GcAccountClear drops
 * per-character state, GcAccountReset wipes everything, and GcSessionReset flushes stores, cancels
 * requests and logs out.
 */
#include "EdError.h"
#include "Entropy.h"
#include "GcConn.h"
#include "GcLocal.h"
#include "Log.h"
#include "Login.h"
#include "Mem.h"
#include "OsTime.h"
#include "Str.h"
#include "TextApi.h"
#include <cstring>
#include <new>

// The account state: what the login and the other replies filled. One per
// process, main thread only.
namespace {
struct CAccount {
    wchar_t password[101];
    wchar_t character[20];
    uint8_t credential[20];
    wchar_t accountName[64];
    wchar_t portalAccount[64];
    wchar_t gameAccount[64];
    wchar_t requestedCharacter[20];
    wchar_t extra[20];
    // 1 when the credentials named no character; a successful login then sends words {14, 1},
    // provided GcAuthStatus reports 0.
    uint32_t keepCharacter;
    int32_t accountTerritory;
    int32_t territory;
    uint32_t status;  // S
    uint32_t type;    // Z
    uint32_t x, y, v;
    // The plain arrays hold the bits as received; the Now copies hold them after
    // AccountContentRule, refreshed together by AdjustBits.
    uint32_t content[2], features[2];
    uint32_t contentNow[2], featuresNow[2];
    uint8_t gameKey1[16], gameKey2[16];
    uint32_t shared;
};
// Kept sorted by key so that GcGetAccountTableValue can search it by halves.
struct CPair {
    uint16_t key, value;
};
}  // namespace

static CAccount s_account;
static Array<CPair> s_table;
static Array<GcApi::CCharacter> s_characters;
static Array<GcApi::CStoredMessage> s_messages;
static Array<uint8_t> s_preferences;
// -1 until preferences arrive after the last clear; 0 once received; otherwise the result of the
// last store request.
static int32_t s_preferenceState = -1;

// Volatile writes keep the zeroing of password and digest bytes from being dropped as dead stores.
static void Wipe(void* p, uint32_t size) {
    volatile auto* b = static_cast<volatile uint8_t*>(p);
    while (size--)
        *b++ = 0;
}

static uint32_t U32At(const uint8_t* p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

// Four bytes per pair, key then value, with a trailing remainder under 4 bytes ignored: size 10
// gives 2 pairs. The stable sort leaves duplicate keys in arrival order, and the lookup returns
// the first of them.
static void ReplaceTable(const uint8_t* bytes, uint32_t size) {
    s_table.Clear();
    for (uint32_t k = 0; k + 4 <= size; k += 4) {
        CPair p;
        memcpy(&p.key, bytes + k, 2);
        memcpy(&p.value, bytes + k + 2, 2);
        s_table.Add(p);
    }
    // Insertion sort: the table is at most 50 entries.
    for (uint32_t i = 1; i < s_table.Count(); ++i) {
        CPair p = s_table[i];
        uint32_t j = i;
        for (; j && s_table[j - 1].key > p.key; --j)
            s_table[j] = s_table[j - 1];
        s_table[j] = p;
    }
}

// Rebuilds the Now arrays from the received bits each time, so the rule is never applied on top of
// an earlier result.
static void AdjustBits() {
    memcpy(s_account.contentNow, s_account.content, 8);
    memcpy(s_account.featuresNow, s_account.features, 8);
    AccountContentRule(s_account.contentNow, s_account.featuresNow, s_account.type);
}

static GcApi::CCharacter* FindCharacter(const wchar_t* name) {
    for (auto& c : s_characters) {
        if (!StrCompareW(c.name, name))
            return &c;
    }
    return nullptr;
}

// Returns the listed entry of that name, or appends a zeroed one carrying only the name.
static GcApi::CCharacter* CharacterFor(const wchar_t* name) {
    GcApi::CCharacter* c = FindCharacter(name);
    if (!c) {
        c = s_characters.Grow(1);
        memset(c, 0, sizeof *c);
        StrCopyW(c->name, name, 20);
    }
    return c;
}

uint32_t GcGetLoggedInState() {
    // Logged in only when a character is chosen and the auth connection reports a login.
    return s_account.character[0] && GcAuthIsLoggedIn() ? 1 : 0;
}

// Keeps the credentials, character list and preferences; drops the character, game key 2,
// messages, key table, preference state and y.
void GcAccountClear() {
    s_account.character[0] = 0;
    memset(s_account.gameKey2, 0, 16);
    s_messages.Free();
    s_table.Free();
    s_preferenceState = -1;
    s_account.y = 0;
}

void GcAccountReset() {
    GcAccountClear();
    s_characters.Free();
    s_preferences.Free();
    // Zeroes the whole state, password included, after the lists are freed.
    Wipe(&s_account, sizeof s_account);
}

void GcAccountSetCredentials(const wchar_t* accountName, const wchar_t* password, const wchar_t* character,
                             const wchar_t* extra) {
    ASSERT(accountName && password);
    StrCopyW(s_account.accountName, accountName, 64);
    StrCopyW(s_account.portalAccount, accountName, 64);
    StrCopyW(s_account.password, password, 101);
    StrCopyW(s_account.requestedCharacter, character ? character : L"", 20);
    StrCopyW(s_account.extra, extra ? extra : L"", 20);
    // A null character means the login should keep the server's choice (see Complete).
    s_account.keepCharacter = character ? 0 : 1;
}

// The login with a portal game token.
namespace {
class CLoginRequest : public GcRequest {
public:
    // Fields filled by replies: GcOnAccountReply sets x to v, the bits, keys and table;
    // GcOnLoginMarker sets the marker; GcOnLoginResult sets p and q; OnReceiveAddress sets
    // territory.
    CLoginRequest() : GcRequest(0x80000001, kGcEvtLogin, 340) {}
    uint8_t userId[16], token[16];
    wchar_t character[20], extra[20], portalAccount[64];
    uint8_t credential[20];
    // What the replies filled.
    uint32_t x = 0, y = 0, z = 0, w = 0, v = 0, p = 0, q = 0;
    uint32_t content[2] = {}, features[2] = {};
    uint8_t key1[16] = {}, key2[16] = {};
    uint8_t table[200];
    uint32_t tableSize = 0;
    uint8_t marker[12];
    bool markerPresent = false;
    // Starts as the current territory, so a login without an address reply keeps it.
    int32_t territory = s_account.territory;

    uint32_t Start() override {
        GcAuthReconnect(0);
        return 1;
    }
    void Send() override {
        // Copied at sending, so credential changes made while the request waits still count;
        // portalAccount later becomes the account name in Complete.
        StrCopyW(portalAccount, s_account.portalAccount, 64);
        StrCopyW(extra, s_account.extra, 20);
        uintptr_t words[] = {56, serial, uintptr_t(userId), uintptr_t(token), uintptr_t(character), uintptr_t(extra)};
        GcAuthSend(words, 6);
        // The previous character's state is dropped once the login is sent, so that the replies
        // that follow fill it afresh.
        GcAccountClear();
        // The reply handlers mask this bit off before matching the kind 0x80000001.
        kindId |= kGcKindAccount;
    }
    void OnReceiveAddress(const uint8_t*, int32_t t) override { territory = t; }
    void Complete() override;
};
}  // namespace

// The outcome block is posted for every result, and the password and digest are wiped on every
// result; only result 0 copies the reply fields into s_account.
void CLoginRequest::Complete() {
    if (result == 1)
        GcConnCloseKind(kGcConnAuth);
    if (result == 0) {
        s_account.accountTerritory = s_account.territory = territory;
        memcpy(s_account.gameKey1, key1, 16);
        memcpy(s_account.gameKey2, key2, 16);
        s_account.type = z;
        s_account.y = y;
        s_account.x = x;
        s_account.v = v;
        memcpy(s_account.content, content, 8);
        memcpy(s_account.features, features, 8);
        AdjustBits();
        ReplaceTable(table, tableSize);
        StrCopyW(s_account.accountName, portalAccount, 64);
        StrCopyW(s_account.character, character, 20);
        StrCopyW(s_account.extra, extra, 20);
        memcpy(s_account.credential, credential, 20);
        // Character entries arrive through GcOnCharacterEntry before the result, so with no
        // character named the first listed one is taken.
        if (!s_account.character[0] && s_characters.Count())
            StrCopyW(s_account.character, s_characters[0].name, 20);
        if (s_account.keepCharacter && GcAuthStatus(nullptr) == 0) {
            uintptr_t words[] = {14, 1};
            // The same message as GcSetFriendStatus(1).
            GcAuthSend(words, 2);
        }
    }
    GcLoginResult block = {};
    block.result = uint32_t(result);
    StrCopyW(block.accountName, s_account.accountName, 64);
    if (result == 0) {
        StrCopyW(block.characterName, s_account.character, 20);
        block.eulaVersion = w;
        block.cardFlag = markerPresent ? 1 : 0;
        if (markerPresent)
            memcpy(block.cardChallenge, marker, sizeof block.cardChallenge);
    }
    GcPostLoginEvent(kGcEvtLogin, &block, sizeof block);
    // The login no longer needs the password: the digest stands for it.
    Wipe(s_account.password, sizeof s_account.password);
    Wipe(credential, sizeof credential);
}

void GcPortalLoginRequest(const uint8_t portalUserId[16], const uint8_t token[16], uint32_t keepCharacter,
                          const wchar_t* character) {
    auto* r = new (MEM_ALLOC(sizeof(CLoginRequest), kMemZero)) CLoginRequest;
    memcpy(r->userId, portalUserId, 16);
    memcpy(r->token, token, 16);
    s_account.keepCharacter = keepCharacter;
    StrCopyW(r->character, character ? character : s_account.requestedCharacter, 20);
    // The digest is made now from the stored account name and password; the request carries it,
    // and Complete later copies it into s_account.credential.
    LoginPasswordDigest(s_account.accountName, s_account.password, r->credential);
    GcRequestQueue(r);
}

// The handlers below ignore a record whose serial gives null here.
static CLoginRequest* WaitingLogin(uint32_t serial) {
    return static_cast<CLoginRequest*>(GcRequestFor(serial, 0x80000001, true));
}

// A request that sends one message of words, with room for its texts.
namespace {
// words[0] is the message id and words[1] the serial, set at sending; count words go out. text,
// bytes and hashes hold what the words point to, so the pointers stay valid until the request is
// freed. onDone runs only on result 0.
class CWordRequest : public GcRequest {
public:
    CWordRequest(uint32_t kindId, uint32_t event, uint32_t replySize) : GcRequest(kindId, event, replySize) {}
    uintptr_t words[10] = {};
    uint32_t count = 0;
    wchar_t text[7][64] = {};
    uint8_t bytes[64] = {};
    uint8_t hashes[2][20] = {};
    void (*onSend)(CWordRequest*) = nullptr;
    void (*onDone)(CWordRequest*) = nullptr;
    void (*onText)(CWordRequest*, const wchar_t*) = nullptr;
    uint32_t statusAtCreation = 0;

    void Send() override {
        words[1] = serial;
        if (onSend)
            onSend(this);
        GcAuthSend(words, count);
    }
    void Complete() override {
        if (!result && onDone)
            onDone(this);
        GcRequest::Complete();
    }
    void OnReceiveText(const wchar_t* t) override {
        if (onText)
            onText(this, t);
    }
    // Capped at 64 characters, the slot size; returns the slot so that it can be stored in words.
    const wchar_t* Text(uint32_t i, const wchar_t* s, uint32_t capacity) {
        StrCopyW(text[i], s ? s : L"", capacity < 64 ? capacity : 64);
        return text[i];
    }
};

CWordRequest* NewWordRequest(uint32_t kindId, uint32_t event, uint32_t payloadSize) {
    // The reply area is 4 bytes smaller than payloadSize: 260 gives 256, and 4 gives 0.
    return new (MEM_ALLOC(sizeof(CWordRequest), kMemZero)) CWordRequest(kindId, event, payloadSize - 4);
}

void TextReply(CWordRequest* r, const wchar_t* t, uint32_t offset, uint32_t capacity) {
    // offset counts bytes, so 128 is 64 characters into the reply.
    StrCopyW(reinterpret_cast<wchar_t*>(r->reply + offset), t, capacity);
}
}  // namespace

namespace {
class CCreateRequest : public GcRequest {
public:
    CCreateRequest() : GcRequest(0x80000000, kGcEvtCreateAccount, 0) {}
    // The digest is wiped after sending and again on destruction, which covers a request freed
    // unsent.
    ~CCreateRequest() override { Wipe(digest, sizeof digest); }
    wchar_t email[64] = {};
    uint8_t digest[20] = {};
    void Send() override {
        const wchar_t* none = L"";
        uintptr_t words[] = {4, serial, 0, uintptr_t(digest), uintptr_t(email), uintptr_t(none), uintptr_t(none)};
        GcAuthSend(words, 7);
        Wipe(digest, sizeof digest);
    }
};
}  // namespace

void GcCreateAccount(const wchar_t* email, const wchar_t* password) {
    ASSERT(email && password);
    auto* r = new (MEM_ALLOC(sizeof(CCreateRequest), kMemZero)) CCreateRequest;
    StrCopyW(r->email, email, 64);
    // The digest is made from the copied, possibly shortened email, which is the one that is sent.
    LoginPasswordDigest(r->email, password, r->digest);
    GcRequestQueue(r);
}

void GcChangeAccountName(const wchar_t* newName, const wchar_t* password) {
    ASSERT(newName && password);
    CWordRequest* r = NewWordRequest(0x80000002, kGcEvtChangeAccountName, 260);
    r->statusAtCreation = s_account.status;
    r->Text(0, newName, 64);
    LoginPasswordDigest(newName, password, r->hashes[1]);
    TextReply(r, newName, 0, 64);
    // The new name is sent only when it differs from the account name; otherwise words[5] points
    // at the unused text[1], which stays empty.
    const wchar_t* sent = StrCompareW(newName, s_account.accountName) ? r->text[0] : L"";
    uint32_t nonce = 0;
    EntropyRandomU32(&nonce);
    r->words[0] = 5;
    r->words[2] = nonce;
    r->words[3] = uintptr_t(r->hashes[0]);
    r->words[4] = uintptr_t(r->hashes[1]);
    r->words[5] = uintptr_t(sent == r->text[0] ? r->text[0] : r->text[1]);
    r->count = 6;
    // The proof binds to the connection it is sent on: made at sending.
    r->onSend = [](CWordRequest* q) {
        // LoginProof uses the digest stored by the login, so this needs a completed login.
        LoginProof(uint32_t(q->words[2]), GcAuthChallenge(), s_account.credential, q->hashes[0]);
    };
    r->onDone = [](CWordRequest* q) {
        // The account name changes only when the status at creation was 2 or 3.
        if (q->statusAtCreation == 2 || q->statusAtCreation == 3)
            StrCopyW(s_account.accountName, q->text[0], 64);
    };
    r->onText = [](CWordRequest* q, const wchar_t* t) { TextReply(q, t, 128, 64); };
    GcRequestQueue(r);
}

static CWordRequest* Simple(uint32_t kindId, uint32_t event, uint32_t payloadSize, uint32_t id) {
    CWordRequest* r = NewWordRequest(kindId, event, payloadSize);
    r->words[0] = id;
    // Two words, the id and the serial; callers append theirs and raise count.
    r->count = 2;
    return r;
}

void GcRequestValidation() {
    GcRequestQueue(Simple(0x80000003, kGcEvtValidation, 4, 23));
}

void GcLookUpAccount(const wchar_t* name) {
    CWordRequest* r = Simple(0x80000004, kGcEvtLookUpAccount, 132, 24);
    // Sent in lower case; the reply text overwrites the start of the reply area.
    StrCopyLowerW(r->text[0], name, 64);
    r->words[2] = uintptr_t(r->text[0]);
    r->count = 3;
    r->onText = [](CWordRequest* q, const wchar_t* t) { TextReply(q, t, 0, 64); };
    GcRequestQueue(r);
}

void GcChangePassword(const wchar_t* oldPassword, const wchar_t* newPassword) {
    CWordRequest* r = Simple(0x80000005, kGcEvtChangePassword, 132, 25);
    // The old digest stays in bytes only until sending, when it becomes the proof in hashes[0] and
    // is wiped; the new digest travels in hashes[1]. Both use the current account name.
    LoginPasswordDigest(s_account.accountName, oldPassword, r->bytes);
    LoginPasswordDigest(s_account.accountName, newPassword, r->hashes[1]);
    uint32_t nonce = 0;
    EntropyRandomU32(&nonce);
    r->words[2] = nonce;
    r->words[3] = uintptr_t(r->hashes[0]);
    r->words[4] = uintptr_t(r->hashes[1]);
    r->count = 5;
    r->onSend = [](CWordRequest* q) {
        LoginProof(uint32_t(q->words[2]), GcAuthChallenge(), q->bytes, q->hashes[0]);
        Wipe(q->bytes, 20);
    };
    r->onText = [](CWordRequest* q, const wchar_t* t) { TextReply(q, t, 0, 64); };
    GcRequestQueue(r);
}

namespace {
class CPreferenceRequest : public GcRequest {
public:
    CPreferenceRequest() : GcRequest(0x80000007, kGcEvtStorePreferences, 0) {}
    Array<uint8_t> data;
    // A header {33, serial, size} is followed by chunks of at most 512 bytes: 1300 bytes go as
    // 512, 512 and 276. The do-while still sends one empty chunk for size 0.
    void Send() override {
        uintptr_t start[] = {33, serial, data.Count()};
        GcAuthSend(start, 3);
        uint32_t at = 0;
        do {
            uint32_t n = data.Count() - at < 512 ? data.Count() - at : 512;
            uintptr_t chunk[] = {32, serial, n, uintptr_t(data.Data() + at)};
            GcAuthSend(chunk, 4);
            at += n;
        } while (at < data.Count());
    }
    void Complete() override {
        s_preferenceState = result;
        GcRequest::Complete();
    }
};
}  // namespace

// Returns 0 while no preferences are known, and 1 without sending when the last state is 0 and the
// data equals the stored copy. Otherwise the local copy is replaced before the request completes.
uint32_t GcStorePreferences(uint32_t size, const void* data) {
    ASSERT(data || !size);
    if (s_preferenceState == -1)
        return 0;
    if (s_preferenceState == 0 && size == s_preferences.Count() &&
        (!size || !memcmp(data, s_preferences.Data(), size)))
        return 1;
    ASSERT(size <= 2048);
    auto* r = new (MEM_ALLOC(sizeof(CPreferenceRequest), kMemZero)) CPreferenceRequest;
    r->sentAtExit = true;
    r->data.AddRange(static_cast<const uint8_t*>(data), size);
    s_preferences.Clear();
    s_preferences.AddRange(static_cast<const uint8_t*>(data), size);
    GcRequestQueue(r);
    return 1;
}

void GcSetAccountDetails(const wchar_t* const strings[7]) {
    // Per-string capacities in characters, also capped at 64 by Text.
    static const uint32_t kSizes[7] = {28, 28, 32, 32, 12, 28, 28};
    CWordRequest* r = Simple(0x80000009, kGcEvtSetAccountDetails, 4, 40);
    for (uint32_t k = 0; k < 7; ++k)
        r->words[2 + k] = uintptr_t(r->Text(k, strings[k], kSizes[k]));
    r->count = 9;
    GcRequestQueue(r);
}

void GcGetAccountDetails() {
    GcRequestQueue(Simple(0x8000000A, kGcEvtAccountDetails, 380, 34));
}

void GcGetContentPairs() {
    GcRequestQueue(Simple(0x8000000B, kGcEvtContentPairs, 76, 21));
}

void GcDeleteCharacter(const wchar_t* name) {
    CWordRequest* r = Simple(0x8000000C, kGcEvtDeleteCharacter, 44, 7);
    r->words[2] = uintptr_t(r->Text(0, name, 20));
    r->count = 3;
    TextReply(r, r->text[0], 0, 20);
    // Deleting the current character clears it and game key 2 at sending, and marks the request as
    // an account kind.
    r->onSend = [](CWordRequest* q) {
        if (!StrCompareW(q->text[0], s_account.character)) {
            s_account.character[0] = 0;
            memset(s_account.gameKey2, 0, 16);
            q->kindId |= kGcKindAccount;
        }
    };
    // On success the entry, created if absent, gets state 3600.
    r->onDone = [](CWordRequest* q) { CharacterFor(q->text[0])->state = 3600; };
    GcRequestQueue(r);
}

void GcPlayCharacter(const wchar_t* name) {
    CWordRequest* r = Simple(0x80000011, kGcEvtPlayCharacter, 88, 10);
    r->words[2] = uintptr_t(r->Text(0, name, 20));
    r->count = 3;
    TextReply(r, r->text[0], 0, 20);
    // The current character and game key 2 are always cleared at sending.
    r->onSend = [](CWordRequest* q) {
        s_account.character[0] = 0;
        memset(s_account.gameKey2, 0, 16);
        q->kindId |= kGcKindAccount;
    };
    // GcOnAccountReply stores the new key at reply byte 40; it reaches s_account only on success.
    r->onDone = [](CWordRequest* q) { memcpy(s_account.gameKey2, q->reply + 40, 16); };
    GcRequestQueue(r);
}

void GcStoreCharacter(const wchar_t* name, const uint8_t id[16], uint32_t size, const void* data) {
    // Reply layout: name at 0, data at 40, size at 104. onDone copies all 64 bytes, and bytes
    // beyond size stay zero.
    ASSERT(size <= 64 && id && (data || !size));
    CWordRequest* r = Simple(0x80000012, kGcEvtStoreCharacter, 112, 9);
    r->sentAtExit = true;
    r->words[2] = uintptr_t(r->Text(0, name, 20));
    memcpy(r->bytes, data, size);
    memcpy(r->hashes[0], id, 16);
    r->words[3] = size;
    r->words[4] = uintptr_t(r->bytes);
    r->count = 5;
    TextReply(r, r->text[0], 0, 20);
    memcpy(r->reply + 40, data, size);
    memcpy(r->reply + 104, &size, 4);
    r->onDone = [](CWordRequest* q) {
        GcApi::CCharacter* c = CharacterFor(q->text[0]);
        c->state = 0;
        c->dataSize = uint32_t(q->words[3]);
        memcpy(c->id, q->hashes[0], 16);
        memcpy(c->data, q->bytes, 64);
    };
    GcRequestQueue(r);
}

static void Rename(const wchar_t* oldName, const wchar_t* newName, uint32_t event, uint32_t id) {
    CWordRequest* r = Simple(0x80000013, event, 84, id);
    r->words[2] = uintptr_t(r->Text(0, oldName, 20));
    r->words[3] = uintptr_t(r->Text(1, newName, 20));
    r->count = 4;
    TextReply(r, r->text[0], 0, 20);
    TextReply(r, r->text[1], 40, 20);
    // Only an already listed character is renamed, with its value reset; none is created.
    r->onDone = [](CWordRequest* q) {
        if (GcApi::CCharacter* c = FindCharacter(q->text[0])) {
            StrCopyW(c->name, q->text[1], 20);
            c->value = 0;
        }
    };
    GcRequestQueue(r);
}

void GcRenameCharacter(const wchar_t* oldName, const wchar_t* newName) {
    Rename(oldName, newName, kGcEvtRenameCharacter, 42);
}

void GcRenameCharacter2(const wchar_t* oldName, const wchar_t* newName) {
    Rename(oldName, newName, kGcEvtRenameCharacter2, 55);
}

// Reply area of event 38: list type, member id, name, second name.
static void FriendReply(CWordRequest* r, uint32_t listType, const uint8_t* member, const wchar_t* name,
                        const wchar_t* second) {
    memcpy(r->reply, &listType, 4);
    if (member)
        memcpy(r->reply + 4, member, 16);
    TextReply(r, name ? name : L"", 20, 20);
    TextReply(r, second ? second : L"", 60, 20);
}

void GcFriendSetList(const uint8_t memberId[16], const wchar_t* name, uint32_t listType) {
    CWordRequest* r = Simple(0x80000016, kGcEvtFriendList, 104, 12);
    memcpy(r->bytes, memberId, 16);
    r->words[2] = listType;
    r->words[3] = uintptr_t(r->bytes);
    r->count = 4;
    FriendReply(r, listType, memberId, name, nullptr);
    r->onText = [](CWordRequest* q, const wchar_t* t) { TextReply(q, t, 60, 20); };
    GcRequestQueue(r);
}

void GcFriendAdd(const wchar_t* name, const wchar_t* secondName, uint32_t listType) {
    CWordRequest* r = Simple(0x80000016, kGcEvtFriendList, 104, 26);
    r->words[2] = listType;
    r->words[3] = uintptr_t(r->Text(0, name, 20));
    r->words[4] = uintptr_t(r->Text(1, secondName, 20));
    r->count = 5;
    FriendReply(r, listType, nullptr, r->text[0], r->text[1]);
    r->onText = [](CWordRequest* q, const wchar_t* t) { TextReply(q, t, 60, 20); };
    GcRequestQueue(r);
}

void GcFriendRename(const uint8_t memberId[16], const wchar_t* name) {
    CWordRequest* r = Simple(0x80000018, kGcEvtFriendRename, 60, 27);
    memcpy(r->bytes, memberId, 16);
    r->words[2] = uintptr_t(r->bytes);
    r->words[3] = uintptr_t(r->Text(0, name, 20));
    r->count = 4;
    memcpy(r->reply, memberId, 16);
    TextReply(r, r->text[0], 16, 20);
    r->onText = [](CWordRequest* q, const wchar_t* t) { TextReply(q, t, 16, 20); };
    GcRequestQueue(r);
}

uint32_t GcSetFriendStatus(uint32_t status) {
    ASSERT(status <= 4);
    // Sent directly without a request, and only while GcAuthStatus reports 0; returns GcAuthSend's
    // result.
    if (GcAuthStatus(nullptr) != 0)
        return 0;
    uintptr_t words[] = {14, status};
    return GcAuthSend(words, 2);
}

void GcGetAccountValue() {
    GcRequestQueue(Simple(0x80000025, kGcEvtAccountValue, 8, 53));
}

void GcSendLoginCode(const wchar_t* code) {
    CWordRequest* r = Simple(0x80000026, kGcEvtLoginCode, 4, 50);
    r->words[2] = uintptr_t(r->Text(0, code, 10));
    r->count = 3;
    GcRequestQueue(r);
}

uint32_t GcSendLoginByte(uint32_t value) {
    if (GcAuthStatus(nullptr) != 0)
        return 0;
    // Only the low byte is sent: 0x1FF goes as 0xFF.
    uintptr_t words[] = {38, value & 0xFF};
    return GcAuthSend(words, 2);
}

static uint32_t s_passwordLength;
void GcSetPasswordLength(uint32_t length) {
    s_passwordLength = length;
}
uint32_t GcGetPasswordLength() {
    return s_passwordLength;
}

void GcGetDistrictCounts(uint32_t a, uint32_t b, uint32_t c) {
    CWordRequest* r = Simple(0xC000000E, kGcEvtDistrictCounts, 64, 11);
    // The words go out as a, c, b, while the reply area keeps a, b, c in call order.
    r->words[2] = a;
    r->words[3] = c;
    r->words[4] = b;
    r->count = 5;
    uint32_t abc[3] = {a, b, c};
    memcpy(r->reply, abc, sizeof abc);
    GcRequestQueue(r);
}

namespace {
class CTravelRequest : public GcRequest {
public:
    CTravelRequest() : GcRequest(0xC000000F, kGcEvtTravel, sizeof(GcTravelReply)) {}
    // The reply area holds the request's own parameters until OnReceiveAddress writes the address
    // into it.
    GcTravelReply* Reply() { return reinterpret_cast<GcTravelReply*>(reply); }
    void Send() override {
        GcTravelReply t;
        memcpy(&t, reply, sizeof t);
        // Message 37 carries the 16 extra bytes and is chosen when a is non-negative as int32 with
        // low five bits 2 (a = 34 qualifies); otherwise message 41 carries d.
        if (int32_t(t.a) >= 0 && (t.a & 31) == 2) {
            uintptr_t words[] = {37, serial, t.a, t.b, t.c, uint32_t(t.territory), uintptr_t(Reply()->extra)};
            GcAuthSend(words, 7);
        } else {
            uintptr_t words[] = {41, serial, t.a, t.b, t.c, uint32_t(t.territory), t.d};
            GcAuthSend(words, 7);
        }
    }
    void OnReceiveAddress(const uint8_t address[24], int32_t territory) override {
        memcpy(Reply()->address, address, 24);
        Reply()->receivedTerritory = territory;
    }
    void Complete() override {
        if (!result) {
            s_account.territory = Reply()->territory;
            kindId |= kGcKindAccount;  // the driver then posts event 43
        }
        GcRequest::Complete();
    }
};

void QueueTravel(uint32_t a, uint32_t b, uint32_t c, int32_t territory, const uint8_t* extra, uint32_t d) {
    // -3 stands for the current territory here, as in GcSetTerritory, which ignores it.
    if (territory == -3)
        territory = s_account.territory;
    auto* r = new (MEM_ALLOC(sizeof(CTravelRequest), kMemZero)) CTravelRequest;
    GcTravelReply* t = r->Reply();
    t->a = a;
    t->b = b;
    t->c = c;
    t->territory = territory;
    t->d = d;
    if (extra)
        memcpy(t->extra, extra, 16);
    GcRequestQueue(r);
}
}  // namespace

void GcTravel(uint32_t a, uint32_t b, uint32_t c, int32_t territory, const wchar_t* character, const uint8_t key[16],
              const uint8_t extra[16], uint32_t d) {
    // A pending travel is cancelled first, so only the latest destination is sent.
    GcRequestCancel(kGcKindTravel);
    StrCopyW(s_account.character, character ? character : L"", 20);
    // A null key zeroes game key 2 rather than keeping the old one.
    if (key)
        memcpy(s_account.gameKey2, key, 16);
    else
        memset(s_account.gameKey2, 0, 16);
    QueueTravel(a, b, c, territory, extra, d);
}

void GcTravelDefault() {
    GcRequestCancel(kGcKindTravel);
    // a = 11 fails the low-bits test, so this sends message 41.
    QueueTravel(11, 0, 0, -3, nullptr, 0);
}

void GcSessionReset() {
    // What the player left behind (the summary stored as the world was left)
    // goes out before the requests are cancelled and the session ends.
    GcRequestSendStores();
    GcRequestCancel(0xFFFFFFFFu);
    GcRequestRunAll();
    GcAuthLogout(0);
    GcAccountClear();
    // Always 0 here, because GcAccountClear emptied the character name.
    uint32_t state = GcGetLoggedInState();
    GcPostLoginEvent(kGcEvtLoggedIn, &state, sizeof state);
    s_characters.Free();
    memset(s_account.content, 0, 8);
    memset(s_account.features, 0, 8);
    memset(s_account.contentNow, 0, 8);
    memset(s_account.featuresNow, 0, 8);
}

// Replies of the login and the account.
uint32_t GcOnAccountReply(const uint8_t* record) {
    // Returns 0 when no request waits on this serial or its kind is neither play nor login.
    uint32_t serial = U32At(record + 4);
    GcRequest* q = GcRequestFind(serial);
    if (!q || q->state != kGcStateWaiting)
        return 0;
    const uint8_t* p = record + 8;
    if ((q->kindId & ~kGcKindAccount) == 0x80000011) {
        // A character to play: only the new game key 2 is kept.
        memcpy(q->reply + 40, p + 8 + 16 + 16, 16);
        return 1;
    }
    if ((q->kindId & ~kGcKindAccount) != 0x80000001)
        return 0;
    auto* r = static_cast<CLoginRequest*>(q);
    // Login layout from p: x 0, y 4, content 8, features 16, key1 24, key2 40, z 56, table size
    // 60, table 64 to 263, w 264, v 268.
    r->x = U32At(p);
    r->y = U32At(p + 4);
    memcpy(r->content, p + 8, 8);
    memcpy(r->features, p + 16, 8);
    memcpy(r->key1, p + 24, 16);
    memcpy(r->key2, p + 40, 16);
    r->z = U32At(p + 56);
    r->tableSize = U32At(p + 60);
    memcpy(r->table, p + 64, 200);
    r->w = U32At(p + 264);
    r->v = U32At(p + 268);
    return 1;
}

// Writes s_account directly, with no request to match; the table size is at p + 16 and its pairs
// start at p + 20.
uint32_t GcOnAccountBits(const uint8_t* record) {
    const uint8_t* p = record + 8;
    memcpy(s_account.content, p, 8);
    memcpy(s_account.features, p + 8, 8);
    AdjustBits();
    ReplaceTable(p + 20, U32At(p + 16));
    GcPostLoginEvent(kGcEvtAccountBits, nullptr, 0);
    return 1;
}

uint32_t GcOnCharacterEntry(const uint8_t* record) {
    // Entries count only while a login waits on the serial; others are dropped, with 1 still
    // returned.
    if (!WaitingLogin(U32At(record + 4)))
        return 1;
    const uint8_t* p = record + 8;
    wchar_t name[20];
    // The name is at p + 20, after the 16-byte id and the value word.
    GcCopyWideText(name, 20, p + 20, 20);
    // The character screens show the name as a plain text argument, which a
    // character below kTextLiteralFirst would end or split.
    if (!TextIsLiteral(name)) {
        LogPrintfA(2, "GcOnCharacterEntry(): a character whose name holds a character below U+%04X", kTextLiteralFirst);
        return 1;
    }
    GcApi::CCharacter* c = CharacterFor(name);
    memcpy(c->id, p, 16);
    c->value = U32At(p + 16);
    c->dataSize = U32At(p + 60);
    memcpy(c->data, p + 64, 64);
    c->state = 0;
    return 1;
}

uint32_t GcOnStoredPreferences(const uint8_t* record) {
    if (!WaitingLogin(U32At(record + 4)))
        return 1;
    // Size at byte 8 and the bytes from 12; receipt sets the state to 0, which allows stores.
    uint32_t size = U32At(record + 8);
    s_preferences.Clear();
    s_preferences.AddRange(record + 12, size);
    s_preferenceState = 0;
    return 1;
}

uint32_t GcOnAccountStatus(const uint8_t* record) {
    if (!WaitingLogin(U32At(record + 4)))
        return 1;
    uint32_t value = U32At(record + 8);
    s_account.status = value;
    GcPostLoginEvent(kGcEvtAccountStatus, &value, 4);
    return 1;
}

uint32_t GcOnLoginMarker(const uint8_t* record) {
    CLoginRequest* r = WaitingLogin(U32At(record + 4));
    if (r) {
        memcpy(r->marker, record + 8, 12);
        r->markerPresent = true;
    }
    return 1;
}

uint32_t GcOnLoginResult(const uint8_t* record) {
    uint32_t serial = U32At(record + 4);
    GcRequest* q = GcRequestFind(serial);
    if (!q || q->state != kGcStateWaiting)
        return 1;
    if ((q->kindId & ~kGcKindAccount) == 0x80000001) {
        auto* r = static_cast<CLoginRequest*>(q);
        r->p = U32At(record + 8);
        r->q = U32At(record + 12);
    }
    // The result word at byte 16 goes to any request kind; p and q are kept only for a login.
    GcRequestSetResult(serial, int32_t(U32At(record + 16)));
    return 1;
}

uint32_t GcOnStoredMessage(const uint8_t* record, bool isNew) {
    const uint8_t* p = record + 4;
    GcApi::CStoredMessage m = {};
    m.value = U32At(p);
    // Layout from p: value 0, day-minutes 4, key 8, names at 24 and 64, text at 104.
    m.fileTime = OsTimeFromDayMinutes(U32At(p + 4));
    memcpy(m.key, p + 8, 16);
    GcCopyWideText(m.name1, 20, p + 24, 20);
    GcCopyWideText(m.name2, 20, p + 64, 20);
    GcCopyWideText(m.text, 256, p + 104, 256);
    s_messages.Add(m);
    if (isNew)
        GcPostLoginEvent(kGcEvtNewStoredMessage, m.key, 16);
    return 1;
}

uint32_t GcOnStoredMessagesEnd(const uint8_t* record) {
    uint32_t value = U32At(record + 4);
    // A nonzero value posts a notice; zero with messages posts their count; zero with none posts
    // nothing.
    if (value) {
        GcPostNotice(value, 0);
    } else if (s_messages.Count()) {
        uint32_t count = s_messages.Count();
        GcPostLoginEvent(kGcEvtStoredMessagesDone, &count, 4);
    }
    return 1;
}

// Accessors.
int32_t GcGetAccountTerritory() {
    return s_account.accountTerritory;
}
int32_t GcGetTerritory() {
    return s_account.territory;
}
void GcSetTerritory(int32_t territory) {
    if (territory != -3)
        s_account.territory = territory;
}
uint32_t GcGetAccountType() {
    return s_account.type;
}
uint32_t GcGetAccountStatus() {
    return s_account.status;
}
uint32_t GcGetAccountValueV() {
    return s_account.v;
}
void GcIncrementAccountValueV() {
    ++s_account.v;
}
uint64_t GcGetAccountContentBits(uint32_t current) {
    const uint32_t* b = current ? s_account.contentNow : s_account.content;
    // b[0] forms the low 32 bits and b[1] the high.
    return b[0] | uint64_t(b[1]) << 32;
}
uint64_t GcGetAccountFeatureBits(uint32_t current) {
    const uint32_t* b = current ? s_account.featuresNow : s_account.features;
    return b[0] | uint64_t(b[1]) << 32;
}
uint16_t GcGetAccountTableValue(uint16_t key) {
    // Lower bound: with keys {2, 5, 9}, key 5 ends at low 1 and its value is returned. A missing
    // key gives 0, the same as a stored value of 0.
    uint32_t low = 0, high = s_table.Count();
    while (low < high) {
        uint32_t mid = (low + high) / 2;
        if (s_table[mid].key < key)
            low = mid + 1;
        else
            high = mid;
    }
    return low < s_table.Count() && s_table[low].key == key ? s_table[low].value : 0;
}
const uint8_t* GcGetGameKey(uint32_t which) {
    ASSERT(which == 1 || which == 2);
    return which == 1 ? s_account.gameKey1 : s_account.gameKey2;
}
uint32_t GcGetCharacterCount() {
    return s_characters.Count();
}
uint32_t GcGetCharacterByIndex(uint32_t index, GcApi::CCharacter* out) {
    // An out-of-range index also zeroes out before returning 0.
    if (index >= s_characters.Count()) {
        memset(out, 0, sizeof *out);
        return 0;
    }
    *out = s_characters[index];
    return 1;
}
void GcGetCharacterSummary(const wchar_t* name, GcApi::CCharacter* out) {
    // A null name means the current character; an unlisted one gives a zeroed summary.
    GcApi::CCharacter* c = FindCharacter(name ? name : s_account.character);
    if (c)
        *out = *c;
    else
        memset(out, 0, sizeof *out);
}
uint32_t GcGetStoredMessage(const uint8_t key[16], GcApi::CStoredMessage* out) {
    for (auto& m : s_messages) {
        if (!memcmp(m.key, key, 16)) {
            *out = m;
            return 1;
        }
    }
    return 0;
}
uint32_t GcGetStoredMessageCount() {
    return s_messages.Count();
}
uint32_t GcGetStoredPreferences(void* out, uint32_t capacity) {
    ASSERT(s_preferenceState != -1);
    // Copies at most capacity bytes and returns how many were copied.
    uint32_t n = s_preferences.Count() < capacity ? s_preferences.Count() : capacity;
    memcpy(out, s_preferences.Data(), n);
    return n;
}
int32_t GcGetPreferenceState() {
    return s_preferenceState;
}
void GcGetAccountName(wchar_t* out, uint32_t capacity) {
    StrCopyW(out, s_account.accountName, capacity);
}
void GcGetCharacterName(wchar_t* out, uint32_t capacity) {
    StrCopyW(out, s_account.character, capacity);
}
void GcSetSharedValue(uint32_t value) {
    s_account.shared = value;
}
uint32_t GcGetSharedValue() {
    return s_account.shared;
}

bool GcAccountHoldsPassword() {
    // True until login Complete or a reset wipes the password.
    for (wchar_t c : s_account.password) {
        if (c)
            return true;
    }
    return false;
}

bool GcLoginEventRead(const char* reader, uint32_t code, const uint8_t* data, uint32_t size, void* out,
                      uint32_t recordSize) {
    // A shorter event is rejected with a log line; a longer one is accepted, and only recordSize
    // bytes are copied.
    if (size < recordSize) {
        LogPrintfA(2, "%s: event %u has %u bytes, %u expected", reader, code, size, recordSize);
        return false;
    }
    memcpy(out, data, recordSize);
    return true;
}
