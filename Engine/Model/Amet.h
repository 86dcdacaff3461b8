#pragma once
#include "Array.h"
#include <cstdint>
#include <cstring>

// The effect file ("AMET"): read whole and used in place. Every reference
// inside it is a self-relative offset (a signed distance in bytes from the
// field that holds it), so the loaded bytes need no fixing, only the stage
// codes translated once. All words are little-endian u32.

constexpr uint32_t kAmetVersion = 1;
constexpr uint32_t kAmetFileIdMode = 0x1;  // header flags: references are file ids, else names

struct AmetHeader {
    uint32_t signature;  // "AMET"
    uint32_t version;
    uint32_t size;       // below the bytes read
    uint32_t flags;
    uint32_t keyCount;   // K effect keys
    int32_t keys;        // K keys, ascending
    uint32_t reserved18;
    int32_t records;     // K offsets, each to an effect record
    uint32_t materialCount;  // N material keys
    int32_t materialKeys;    // N ascending file ids, or N offsets to names
    int32_t entryTables;     // K offsets, each to N material entries
    uint32_t reserved2C;
    int32_t constNames;  // offsets to narrow names
    uint32_t textureCount;
    int32_t textures;  // file ids, or offsets to names
    uint32_t colourCount;
    int32_t colours;  // B, G, R, A
    uint32_t reserved44;
    int32_t constValues;  // four f32 each
};
static_assert(sizeof(AmetHeader) == 0x4C);

// Effect record words; each offset leads to stageCount words.
enum : uint32_t {
    kAmetRecordFlags,
    kAmetRecordStageCount,
    kAmetRecordOps,
    kAmetRecordSources,
    kAmetRecordIndices,
    kAmetRecordStageFlags,
    kAmetRecordUvSets,
    kAmetRecordWords,
};
// Stage texture sources of an effect record.
enum : uint32_t {
    kAmetSourceColour = 0,
    kAmetSourceTexture = 1,
    kAmetSourceNone = 2,
};

// Material effect entry, 32 bytes, by word.
enum : uint32_t {
    kAmetEntryMaterial,  // file id, or offset to a name; 0 or empty: none
    kAmetEntryTextureCount,
    kAmetEntrySources,  // 1 effect texture, 2 the model's own
    kAmetEntryIndices,
    kAmetEntryParamCount,
    kAmetEntryParamNames,
    kAmetEntryParamKinds,  // 3 constant, 4 animation binding
    kAmetEntryParamValues,
    kAmetEntryWords,
};
enum : uint32_t {
    kAmetEntryEffectTexture = 1,
    kAmetEntryModelTexture = 2,
};

// Appends the file's whole content to bytes and checks it: the header, and
// that every offset and count of the file stays inside the bytes, every
// name ends inside them, every stage source is known and indexes an
// existing colour or texture, every uv set is -3 or more. On success
// header points at the start of bytes (valid while bytes is not changed)
// and the result is true; on failure header is untouched and the reason
// goes to the log (the caller names the file).
bool AmetLoad(const wchar_t* name, Array<uint8_t>* bytes, AmetHeader** header);
// The same check on bytes in memory.
bool AmetCheck(const uint8_t* bytes, uint32_t size);
// Turns the stored stage operations and flag words of every effect record
// into the graphics layer's codes, in place. Once per load, over the size
// bytes that AmetCheck accepted. False (logged) when a stage then holds a
// uv set below -3 or flags that the graphics layer does not take, or when
// a translated array lay over the file's own fields: the file is not to be
// used.
bool AmetTranslateCodes(AmetHeader* header, uint32_t size);

// Reading a checked file. A field's target: its address plus its value.
inline const uint8_t* AmetTarget(const void* field) {
    int32_t offset;
    memcpy(&offset, field, 4);
    return static_cast<const uint8_t*>(field) + offset;
}
inline uint32_t AmetWord(const uint8_t* p, uint32_t index) {
    uint32_t v;
    memcpy(&v, p + 4 * index, 4);
    return v;
}
// The array that the word at index of p leads to.
inline const uint8_t* AmetArray(const uint8_t* p, uint32_t index) { return AmetTarget(p + 4 * index); }

// The effect record of a key, or null.
const uint8_t* AmetFindEffect(const AmetHeader* header, uint32_t key);
// The index of a key among the effect keys, or -1.
int32_t AmetFindKey(const AmetHeader* header, uint32_t key);
// The material entry (32 bytes) of an effect key's index for a material
// given by file id (file-id mode) or by name (name mode), or null.
const uint8_t* AmetFindEntryById(const AmetHeader* header, uint32_t keyIndex, uint32_t materialId);
const uint8_t* AmetFindEntryByName(const AmetHeader* header, uint32_t keyIndex, const wchar_t* name);
// A UTF-16 name of the file into out (capacity characters, at least 1);
// false, with out empty, when it does not fit.
bool AmetCopyName(const uint8_t* name, wchar_t* out, uint32_t capacity);
