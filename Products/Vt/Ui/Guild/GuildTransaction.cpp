/*
 * Tracks guild requests from start to answer. GuildTransactionBegin stores a record holding the
 * type, a fresh id and an optional name, then sends the request for that type to the guild client,
 * tagged with the id. GuildTransactionComplete, given that id and a result code, removes the
 * record and shows either a success line in the system chat channel or an error text. The store
 * must exist before Begin; Complete ignores calls once the store is gone or for an unknown id, so
 * a second answer for one id does nothing. Texts come from tables indexed by type.
 */
#include "Guild.h"
#include "GuildLocal.h"
#include "Array.h"
#include "EdError.h"
#include "GuCli.h"
#include "TextApi.h"
#include <cwchar>

namespace {

constexpr uint32_t kTextNone = 100298;
constexpr uint32_t kTextUnknownFailure = 617;
constexpr uint32_t kTextOtherPlayerFailure = 71292;
constexpr uint32_t kChatChannelSystem = 10;

// name stays zero-terminated: it starts zeroed and Begin copies at most 31 characters into it.
struct GuildTransactionRec {
    uint32_t type;
    uint32_t id;
    wchar_t name[32];
};

// Ids start at 1 so that 0 is free to mean a refused request in Begin's result.
struct GuildTransactionStore {
    uint32_t nextId = 1;
    Array<GuildTransactionRec> records{3};
};

GuildTransactionStore* s_store;

// Both tables are indexed by type; slot 0 belongs to no request type, and Begin and
// GuildTransactionSuccessText reject it.
const uint32_t kTypeNames[kGuildTxTypeCount] = {kTextNone, 595, 596, 605, 593, 592, 599, 594, 607, 598,
                                                600,       602, 603, 604, 610, 624, 606, 27532, 27533};
const uint32_t kSuccessTexts[kGuildTxTypeCount] = {0,    1836, 1837, 27934, 1846,  1845,  27935, 27932, 27933, 1840,
                                                   1841, 1847, 1848, 1849,  27936, 27937, 1851,  27938, 27939};

struct CodeText {
    uint32_t code, text;
};
// A row applies to types[0] and types[1], the same value twice when it serves one type; unused
// texts slots are zero and are skipped.
struct FailureRow {
    uint32_t types[2];
    CodeText texts[10];
};
// Result codes that have a text of their own, by type; the rest fall back.
const FailureRow kFailures[] = {
    {{1, 1}, {{25, 619}, {26, 620}, {29, 621}}},
    {{2, 2}, {{25, 622}, {26, 623}}},
    {{4, 7}, {{3, 34372}, {17, 642}}},
    {{5, 8}, {{17, 1835}}},
    {{6, 6},
     {{3, 1842}, {4, 32230}, {5, 1843}, {6, 32926}, {7, 28236}, {13, 28234}, {15, 28235}, {22, 31698}, {23, 28237},
      {25, 632}}},
    {{9, 10}, {{12, 629}, {14, 625}, {15, 626}, {16, 628}, {18, 627}, {21, 630}, {23, 631}, {25, 632}, {26, 633}}},
    {{11, 13}, {{19, 643}, {25, 634}, {26, 635}}},
    {{12, 12}, {{13, 28239}, {25, 28238}}},
    {{14, 14}, {{20, 28240}}},
    {{15, 15}, {{19, 643}, {20, 28241}}},
    {{16, 16}, {{25, 637}, {26, 638}, {29, 639}}},
    {{17, 17}, {{17, 1838}, {25, 1839}}},
    {{18, 18}, {{17, 27928}, {25, 27929}}},
};

// Returns 0 when neither the disband case nor a row has a text, leaving the fallback to
// GuildTransactionFailureText. For example, type 9 with code 14 matches row {9, 10} and gives 625,
// while type 9 with code 3 gives 0.
uint32_t FailureTextId(uint32_t type, uint32_t code) {
    // Disbanding always has its own words.
    if (type == kGuildTxDisband)
        return code == 10 ? 1852 : code == 19 ? 643 : 641;
    for (const FailureRow& row : kFailures) {
        if (type != row.types[0] && type != row.types[1])
            continue;
        for (const CodeText& t : row.texts)
            if (t.text && t.code == code)
                return t.text;
    }
    return 0;
}

int32_t Find(uint32_t id) {
    for (uint32_t i = 0; i < s_store->records.count; ++i)
        if (s_store->records.data[i].id == id)
            return int32_t(i);
    return -1;
}

// The request argument carries either a name pointer or an integer, depending on the type.
const wchar_t* Name(uintptr_t argument) { return reinterpret_cast<const wchar_t*>(argument); }

// A type absent from the switch sends nothing, so its record stays until a completion with its id
// arrives.
void Send(uint32_t type, uintptr_t argument, uint32_t id) {
    switch (type) {
    case kGuildTxPromoteOfficer: GuCliRequestBA(Name(argument), id); break;
    case kGuildTxMakeLeader: GuCliRequestBB(Name(argument), id); break;
    case kGuildTxDisband:
    case kGuildTxLeave: GuCliRequestC2(id); break;
    case kGuildTxAcceptAlliance:
    case kGuildTxAcceptMembership: GuCliAcceptInvitation(uint32_t(argument), id); break;
    case kGuildTxInviteGuild: GuCliRequestBC(Name(argument), 0, id); break;
    case kGuildTxDeclineAlliance:
    case kGuildTxDeclineMembership: GuCliDeclineInvitation(uint32_t(argument), id); break;
    case kGuildTxInviteGuest: GuCliRequestBC(Name(argument), 1, id); break;
    case kGuildTxInviteMember: GuCliRequestBC(Name(argument), 2, id); break;
    case kGuildTxRemoveGuest: GuCliRequestBF(Name(argument), id); break;
    case kGuildTxAllianceDismiss: GuCliRequestC0(uint32_t(argument), id); break;
    case kGuildTxDemote: GuCliRequestC1(Name(argument), id); break;
    case kGuildTxLeaveAlliance: GuCliRequestC3(id); break;
    case kGuildTxKick: GuCliRequestC4(Name(argument), id); break;
    case kGuildTxCancelGuildInvite: GuCliRequestC6(Name(argument), 0, id); break;
    case kGuildTxCancelInvite: GuCliRequestC6(Name(argument), 2, id); break;
    }
}

}  // namespace

void GuildTransactionStoreCreate() {
    ASSERT(!s_store);
    s_store = new GuildTransactionStore;
}

void GuildTransactionStoreDestroy() {
    if (!s_store)
        return;
    s_store->records.Free();
    delete s_store;
    s_store = nullptr;
}

// The three types checked here carry no argument. The record is added before Send because a
// request refused locally can complete during Send.
uint32_t GuildTransactionBegin(uint32_t type, uintptr_t argument, const wchar_t* name) {
    ASSERT(s_store);
    ASSERT(type >= 1 && type < kGuildTxTypeCount);
    if (type == kGuildTxDisband || type == kGuildTxLeaveAlliance || type == kGuildTxLeave)
        ASSERT(!argument);
    GuildTransactionRec record{type, s_store->nextId++, {}};
    if (name)
        wcsncpy(record.name, name, 31);
    s_store->records.Add(record);
    Send(type, argument, record.id);
    // A local refusal came back at once and took the record with it.
    return Find(record.id) >= 0 ? record.id : 0;
}

static void GuildTransactionShowSuccess(const GuildTransactionRec& record) {
    GuildOutputs* out = GuildGetOutputs();
    if (const uint16_t* text = GuildTransactionSuccessText(record.type, record.name))
        out->chatLine(kChatChannelSystem, text);
    if (record.type == kGuildTxAcceptMembership)
        out->playSound(kGuildSoundJoined);
}

static void GuildTransactionShowFailure(const GuildTransactionRec& record, uint32_t code) {
    GuildGetOutputs()->showError(GuildTransactionFailureText(record.type, code, record.name));
}

void GuildTransactionComplete(uint32_t id, uint32_t code) {
    if (!s_store)
        return;
    int32_t at = Find(id);
    if (at < 0)
        return;
    // The record is copied before RemoveAt so that its fields stay valid for the texts shown
    // afterwards.
    GuildTransactionRec record = s_store->records.data[at];
    s_store->records.RemoveAt(uint32_t(at));
    // Code 0 means success; any other code picks a failure text.
    if (code)
        GuildTransactionShowFailure(record, code);
    else
        GuildTransactionShowSuccess(record);
}

uint32_t GuildTransactionTypeNameId(uint32_t type) {
    ASSERT(type < kGuildTxTypeCount);
    return kTypeNames[type];
}

// Out-of-range types give null, which the success path skips; a non-empty name is passed as
// argument 7.
const uint16_t* GuildTransactionSuccessText(uint32_t type, const wchar_t* name) {
    if (type < 1 || type >= kGuildTxTypeCount)
        return nullptr;
    uint32_t id = kSuccessTexts[type];
    return name && name[0] ? TextEncodeStringArgs(id, 7, name, 0) : TextEncodeString(id);
}

const uint16_t* GuildTransactionFailureText(uint32_t type, uint32_t code, const wchar_t* name) {
    if (!name)
        name = L"";
    // Texts are chosen in this order: a specific text for the type and code, then a shared text
    // for code 11, then a general text naming the request type and code. For example, type 5 with
    // code 99 has no row entry and is not 11, so it gives text 617 with kTypeNames[5] (592), the
    // name and 99.
    if (uint32_t id = FailureTextId(type, code))
        return TextEncodeStringArgs(id, 7, name, 0);
    if (code == 11)
        return TextEncodeStringArgs(kTextOtherPlayerFailure, 7, name, 0);
    const uint32_t typeName = type < kGuildTxTypeCount ? kTypeNames[type] : kTextNone;
    return TextEncodeStringArgs(kTextUnknownFailure, 10, TextEncodeString(typeName), 8, name, 1, code, 0);
}
