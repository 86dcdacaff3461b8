#pragma once
#include "Array.h"
#include "Hash.h"
#include <cstdint>

// The current mission's teams as the game server describes them. The table
// owns its records; callers read them through the pointers it returns,
// which stay valid until MsnTeamClear. Server messages drive every change,
// so a message that breaks the table's rules is refused with a log line.

namespace MsnTeam {

constexpr uint32_t kFlagDetailA = 0x1;  // a type-A detail may be attached
constexpr uint32_t kFlagDetailB = 0x2;  // a type-B detail may be attached
constexpr uint32_t kKindDefault = 7;    // for a team whose message gives no kind
// Team indexes come from the server and size the table: above this bound
// an index is refused rather than allocated for.
constexpr uint32_t kIndexLimit = 1024;

struct CDetailA {
    uint32_t value1, value2;
    wchar_t name[20];
};

struct CDetailB {
    uint32_t value1, value2;
    uint32_t values[7];
    wchar_t name[32];
    wchar_t code[6];  // five characters and the terminator
};

struct CTeam {
    uint32_t key;  // the server's handle; several teams may share one
    uint32_t index;
    uint32_t flags;  // kFlagDetail...
    uint32_t value1, value2;
    uint32_t kind;
    wchar_t name[20];
    CDetailA* detailA;  // owned, made by the first MsnTeamSetDetailA
    CDetailB* detailB;  // owned, made by the first MsnTeamSetDetailB
    HashLink link;      // keyed by HashBytes of the key's four bytes
};

struct CTable {
    Array<CTeam*> byIndex{16};  // null where no team has the index
    Hash<CTeam> byKey;          // its list of all records is the creation order
    uint32_t count = 0;

    CTable();
    ~CTable();  // MsnTeamClear
    CTable(const CTable&) = delete;
    CTable& operator=(const CTable&) = delete;
};

}  // namespace MsnTeam

// Null, with a log line, when the index is in use or not below kIndexLimit.
// The flags are kFlagDetail...; names are cut to their fields.
MsnTeam::CTeam* MsnTeamCreate(MsnTeam::CTable* table, uint32_t index, uint32_t key, uint32_t flags,
                              uint32_t value1, uint32_t value2, uint32_t kind, const wchar_t* name);
// False, with a log line and nothing changed, for a missing team or a
// detail type that its flags do not allow.
bool MsnTeamSetDetailA(MsnTeam::CTable* table, uint32_t index, uint32_t value1, uint32_t value2,
                       const wchar_t* name);
bool MsnTeamSetDetailB(MsnTeam::CTable* table, uint32_t index, uint32_t value1, uint32_t value2,
                       const uint32_t values[7], const wchar_t* name, const wchar_t* code);
// Null for an index without a team.
MsnTeam::CTeam* MsnTeamGet(const MsnTeam::CTable* table, uint32_t index);
// The team with the key after skipping that many earlier ones (creation
// order), or null.
MsnTeam::CTeam* MsnTeamFind(const MsnTeam::CTable* table, uint32_t key, uint32_t skip);
// In creation order: the first team for null, null after the last.
MsnTeam::CTeam* MsnTeamNext(const MsnTeam::CTable* table, const MsnTeam::CTeam* team);
void MsnTeamClear(MsnTeam::CTable* table);
