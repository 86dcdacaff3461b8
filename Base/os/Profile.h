#pragma once
#include <cstdint>
#include "Handle.h"

// INI-style settings files held in memory: named sections, named keys and
// for every key an indexed list of string values. Files are UTF-16 text
// with a byte-order mark; section and key names compare without regard to
// the case of A-Z. A profile belongs to the thread that uses it.

// The named base of profile sections and keys, and the entry type of other
// name-keyed hash tables. The name is a heap copy owned by the object.
class CNamedObject {
public:
    CNamedObject() = default;
    virtual ~CNamedObject();
    CNamedObject(const CNamedObject&) = delete;
    CNamedObject& operator=(const CNamedObject&) = delete;

    void SetName(const wchar_t* text);  // null stores null
    const wchar_t* GetName() const { return m_name; }

private:
    wchar_t* m_name = nullptr;
};

using HProfile = HHandle;
using HProfSectionEnum = HHandle;
using HProfKeyEnum = HHandle;

enum : uint32_t {
    // Headers that differ in the case of a letter open sections of their
    // own (a header repeated exactly still adds to the first), for readers
    // to which such names collide, as the form files. A lookup then takes
    // the section spelled exactly, else the first that matches with A-Z
    // folded.
    kProfileSectionsByCase = 0x1,
};
HProfile ProfileCreate(uint32_t flags = 0);
// Opens the file (a disk path or a content id name) now and parses it at the
// profile's next use; a later file adds to and overwrites an earlier one,
// value by value. 0 when it does not open.
bool ProfileLoadFile(HProfile profile, const wchar_t* path);
// Writes every section and key in the order they were made. Values that the
// file format would read back differently (commas, comment starts, line
// feeds, outer blanks) are written in double quotes. 0 when the file does
// not open.
bool ProfileSaveFile(HProfile profile, const wchar_t* path);

// Enumerations hold the profile alive until they are closed (HandleClose).
// Next gives the current name and steps on; null after the last. The name
// stays valid while the profile lives.
HProfSectionEnum ProfileSectionEnumOpen(HProfile profile);
const wchar_t* ProfileSectionEnumNext(HProfSectionEnum enumeration);
// A section that does not exist enumerates nothing.
HProfKeyEnum ProfileKeyEnumOpen(HProfile profile, const wchar_t* section);
const wchar_t* ProfileKeyEnumNext(HProfKeyEnum enumeration);

// The stored value, or def when it is missing or empty. The result points
// into the profile until that value is replaced or the profile goes.
const wchar_t* ProfileGetString(HProfile profile, const wchar_t* section, const wchar_t* key, const wchar_t* def,
                                uint32_t index);
// Numbers as the C runtime reads them ("0x" hexadecimal, a leading 0 octal,
// saturating); text that holds no number gives def and a level-2 line, a
// number followed by other text is returned with a level-1 line.
int32_t ProfileGetInt(HProfile profile, const wchar_t* section, const wchar_t* key, int32_t def, uint32_t index);
uint32_t ProfileGetUint(HProfile profile, const wchar_t* section, const wchar_t* key, uint32_t def,
                        uint32_t index);
float ProfileGetFloat(HProfile profile, const wchar_t* section, const wchar_t* key, float def, uint32_t index);

// Creates the section and key as needed; values at other indexes stay. The
// file format has no escape, so a value holding a double quote or a CR
// could not be read back: it is refused (0, a level-2 line, nothing stored).
bool ProfileSetString(HProfile profile, const wchar_t* section, const wchar_t* key, const wchar_t* value,
                      uint32_t index);
bool ProfileSetUint(HProfile profile, const wchar_t* section, const wchar_t* key, uint32_t value, uint32_t index);
