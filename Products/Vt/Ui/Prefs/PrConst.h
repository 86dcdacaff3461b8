#pragma once
#include <cstdint>

// The definitions of every preference: five read-only tables whose row
// numbers are the preference indexes that callers use, with per row the id
// under which the account and character records store it, its store, the
// name under which the local profile keeps it (rows of the local store
// only), and per kind its clamp, value list or filter. Also the defaults,
// as lists of steps for the store to apply.

enum PrStoreId : uint32_t {
    PR_STORE_ACCOUNT = 0,    // kept by the authentication server
    PR_STORE_CHARACTER = 1,  // kept by the game server
    PR_STORE_LOCAL = 2,      // the local profile
};

enum : uint32_t {
    kPrFlagCount = 93,
    kPrNumberCount = 41,
    kPrEnumCount = 8,
    kPrStringCount = 3,
    kPrWindowCount = 102,
    kPrStringCapacity = 256,  // wide characters with the terminator
};

// Row flags.
enum : uint32_t {
    kPrNumberStrict = 1,         // a value set by client code must already be in range
    kPrStringCaseSensitive = 1,  // else compared folding A-Z
    kPrWindowShown = 1,          // shown by default
};

struct PrValuePair {
    uint32_t value;  // what the user interface works with
    uint32_t code;   // what the records store
};

// Returns the value to store.
using PrClampProc = uint32_t (*)(uint32_t index, uint32_t value);
// The pairs stay owned by the list's owner.
using PrValueListProc = void (*)(uint32_t index, const PrValuePair** pairs, uint32_t* count);
// Returns the text to store: text itself or one written into scratch
// (2 * capacity characters).
using PrStringFilterProc = const wchar_t* (*)(const wchar_t* text, uint32_t capacity, wchar_t* scratch);

struct PrFlagDef {
    const wchar_t* name;  // null outside the local store
    uint32_t id;
    uint32_t store;
};

struct PrNumberDef {
    const wchar_t* name;
    uint32_t flags;
    uint32_t id;
    uint32_t store;
    PrClampProc clamp;          // null: no clamp
    PrValueListProc valueList;  // null: the value is stored as it is
};

struct PrEnumDef {
    const wchar_t* name;
    uint32_t valueCount;
    const int32_t* values;  // the store keeps the position in this list
    uint32_t id;
    uint32_t store;
};

struct PrStringDef {
    const wchar_t* name;
    uint32_t flags;
    PrStringFilterProc filter;
    uint32_t id;
    uint32_t store;
};

struct PrWindowDef {
    const wchar_t* name;
    uint32_t id;
    uint32_t store;
    uint32_t flags;
};

// Rows by index; an index out of range asserts.
const PrEnumDef* PrConstEnum(uint32_t index);
const PrFlagDef* PrConstFlag(uint32_t index);
const PrStringDef* PrConstString(uint32_t index);
const PrNumberDef* PrConstNumber(uint32_t index);
const PrWindowDef* PrConstWindow(uint32_t index);

// Rows by id, the first row with that id. When none has it, index becomes
// the row count and row is left as it was. Either out may be null.
bool PrConstFlagById(uint32_t id, uint32_t* index, PrFlagDef* row);
bool PrConstNumberById(uint32_t id, uint32_t* index, PrNumberDef* row);
bool PrConstWindowById(uint32_t id, uint32_t* index, PrWindowDef* row);

// The first row of the store at or after *index: moves *index to it and
// copies it (row may be null). False at the end. A walk starts at 0 and
// adds 1 after each row.
bool PrConstNextEnum(uint32_t store, uint32_t* index, PrEnumDef* row);
bool PrConstNextFlag(uint32_t store, uint32_t* index, PrFlagDef* row);
bool PrConstNextString(uint32_t store, uint32_t* index, PrStringDef* row);
bool PrConstNextNumber(uint32_t store, uint32_t* index, PrNumberDef* row);
bool PrConstNextWindow(uint32_t store, uint32_t* index, PrWindowDef* row);

// The values of a number with a value list belong to the window that owns
// the preference, which hands its list over at static initialisation. Until
// it does, the row's list is empty. Only rows that have a value list take
// one.
void PrConstSetValueList(uint32_t index, PrValueListProc list);

// Defaults. Each group is a list of steps applied in order, with notify off.
enum PrDefaultGroup : uint32_t {
    kPrDefaultsWindows = 0,
    kPrDefaultsAccount = 1,
    kPrDefaultsCharacter = 2,
    kPrDefaultsLocal = 3,
    kPrDefaultGroupCount = 4,
};

enum PrDefaultKind : uint32_t {
    kPrDefaultFlag = 0,
    kPrDefaultNumber = 1,
    kPrDefaultEnum = 2,     // the value, not its position
    kPrDefaultString = 3,   // value 0: the empty text
    kPrDefaultWindows = 4,  // every row: flags 0x2, plus 0x1 when shown by default, and zero edges
    kPrDefaultKeyMap = 5,   // the default key map (ConstKeyGetDefaultMap), handed to the frames
};

enum PrDefaultSource : uint32_t {
    kPrFromValue = 0,
    kPrFromUserLanguage = 1,    // OsGetUserLanguage
    kPrFromDetection = 2,       // out[value] of the graphics detection without a device, run once per group
    kPrFromFirstListValue = 3,  // the first value of the row's value list
    kPrFromTable = 4,           // windows and key map: their own defaults
};

struct PrDefault {
    uint32_t kind;
    uint32_t index;  // the row
    uint32_t source;
    uint32_t value;
};

const PrDefault* PrConstDefaults(uint32_t group, uint32_t* count);
