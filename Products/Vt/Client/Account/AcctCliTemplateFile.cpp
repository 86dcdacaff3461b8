/*
 * Reads template files into the entries listed by the template store and writes them back, caching
 * each decoded template in its entry. Load decodes an entry's file into its cache the first time
 * (a cache whose first word is zero counts as unread), then copies the cache out. Save encodes the
 * record as text and writes the file. It then updates the existing entry's cache or adds and
 * announces a new entry. Rename chains Load, a Save that refuses to overwrite, and Delete; the
 * remaining functions convert between records and their text codes.
 */
#include "AcctCliLocal.h"
#include "BitIo.h"
#include "ConstSkill.h"
#include "EdError.h"
#include "File.h"
#include "FrBroadcast.h"
#include "Handle.h"
#include "Log.h"
#include "OsPath.h"
#include "OsStr.h"
#include "Str.h"
#include <cstddef>

using AcctCliTemplate::CEntry;

// The skill record's byte that tells whether a template may hold the skill.
static_assert(offsetof(ConstSkill::CSkill, kind) == 51);

// A skill template keeps only the skills that templates may hold; the
// others become empty slots.
static void DropSkillsTemplatesCannotHold(AcctSkillTemplate* skill) {
    // An id of 0 is already an empty slot. Any other id past the skill table, or whose skill kind
    // is not 1, is set to 0.
    for (uint32_t& id : skill->skills)
        if (id && (id >= ConstSkillTable().Count() || ConstSkillGet(id)->kind != 1))
            id = 0;
}

// Only the first 32-bit word is checked. A template whose decoded first word is zero is therefore
// read from its file again on every load.
static bool CacheRead(CEntry* entry) {
    return *static_cast<const uint32_t*>(entry->Cache()) != 0;
}

// ---- loading

// Reads and decodes the entry's file into its cache; false with the result
// set when the file cannot be read or holds no template of the type.
static bool ReadTemplate(CEntry* entry, uint32_t* result, const char* function) {
    wchar_t path[kPathMax];
    uint32_t error = 0;
    // A path too long for the buffer leaves file null with error 0, and it is logged like a failed
    // open.
    HFile file = AcctCliTemplateFilePath(entry->type, entry->fileName, path) ? FileOpen(path, kFileRead, &error)
                                                                            : nullptr;
    if (!file) {
        LogPrintfA(2, "%s: cannot read \"%S\" (%u)", function, entry->fileName, error);
        *result = kAcctCliResultFile;
        return false;
    }
    uint32_t size = 0;
    const void* bytes = FileReadAll(file, &size);
    Array<uint8_t> stream;
    AcctTemplateTextToBits(&stream, static_cast<const char*>(bytes), size);
    // The file's bytes are freed before decoding, since the bit stream holds its own converted
    // copy.
    FileFreeData(file, bytes);
    HandleClose(file);
    BitReader reader;
    BitReaderConstruct(&reader);
    BitReaderInitFromArray(&reader, &stream);
    bool valid = entry->type == kAcctCliTemplateSkill
                     ? AcctTemplateDecodeSkill(&static_cast<AcctCliTemplate::CSkillEntry*>(entry)->cache, &reader)
                     : AcctTemplateDecodeEquip(&static_cast<AcctCliTemplate::CEquipEntry*>(entry)->cache, &reader);
    if (!valid) {
        // The cache is zeroed so a half-decoded template is not kept, and the next load reads the
        // file again.
        MemZero(entry->Cache(), entry->CacheSize());
        *result = kAcctCliResultInvalid;
    }
    return valid;
}

// out is zeroed first, so a failed load hands back an all-zero record; result may be null. type
// and size must match the entry, and the wrappers below supply them from the record type.
static uint32_t Load(uint32_t id, uint32_t type, void* out, uint32_t size, uint32_t* result, const char* function) {
    ASSERT(out);
    uint32_t local = 0;
    if (!result)
        result = &local;
    *result = kAcctCliResultOk;
    MemZero(out, size);
    CEntry* entry = AcctCliTemplateGetEntry(id);
    ASSERT(entry->type == type && entry->CacheSize() == size);
    // The file is read only while the cache is unread, and a failed read has already set result.
    if (!CacheRead(entry) && !ReadTemplate(entry, result, function))
        return 0;
    // On every load, so that a template saved in this session with such a
    // skill (which its file could not even hold) gives the same.
    if (type == kAcctCliTemplateSkill)
        DropSkillsTemplatesCannotHold(&static_cast<AcctCliTemplate::CSkillEntry*>(entry)->cache);
    MemCopy(out, entry->Cache(), size);
    return 1;
}

uint32_t AcctCliTemplateLoadSkill(uint32_t id, AcctSkillTemplate* skill, uint32_t* result) {
    return Load(id, kAcctCliTemplateSkill, skill, sizeof(*skill), result, "AcctCliTemplateLoadSkill()");
}

uint32_t AcctCliTemplateLoadEquipment(uint32_t id, AcctEquipTemplate* equip, uint32_t* result) {
    return Load(id, kAcctCliTemplateEquipment, equip, sizeof(*equip), result, "AcctCliTemplateLoadEquipment()");
}

// ---- saving

// Writes the code and waits for it to reach the disk: a write that fails
// is only known then.
static bool WriteCode(const wchar_t* path, const Array<wchar_t>& code, const char* function) {
    // Each character is narrowed to one byte, and zero characters such as a terminator are left
    // out.
    Array<char> bytes;
    for (wchar_t c : code)
        if (c)
            bytes.Add(char(c));  // the code's alphabet is plain ASCII
    uint32_t error = 0;
    HFile file = FileOpen(path, kFileWrite | kFileExact, &error);
    if (!file) {
        LogPrintfA(2, "%s: cannot write \"%S\" (%u)", function, path, error);
        return false;
    }
    FileWrite(file, bytes.Data(), bytes.Count());
    // FileWaitWrites reports the error of the preceding FileWrite, if any.
    error = FileWaitWrites(file);
    HandleClose(file);
    if (error)
        LogPrintfA(2, "%s: writing \"%S\" failed (%u)", function, path, error);
    return !error;
}

// The name is cleaned and checked first. The file name is then the existing entry's, or the clean
// name plus ".txt" (so "Sub\Fire" saves to "Sub\Fire.txt" in the type folder). With overwrite
// false, any file already at that path fails the save, including an existing entry's own file. On
// success the entry's cache takes the record, so a later load need not read the file.
static uint32_t Save(uint32_t type, const wchar_t* name, const void* record, uint32_t size, bool overwrite,
                     uint32_t* result, const char* function) {
    ASSERT(name && record);
    uint32_t local = 0;
    if (!result)
        result = &local;
    *result = kAcctCliResultOk;
    wchar_t clean[kAcctCliTemplateNameMax];
    // AcctCliTemplateCheckName may strip a leading backslash from clean in place, and the stripped
    // name is what is used below.
    if (!AcctCliTemplateCleanName(clean, name, kAcctCliTemplateNameMax) ||
        AcctCliTemplateCheckName(clean, function) != kAcctCliResultOk) {
        *result = kAcctCliResultBadName;
        return 0;
    }
    Array<wchar_t> code;
    if (type == kAcctCliTemplateSkill)
        AcctTemplateSkillToText(static_cast<const AcctSkillTemplate*>(record), &code);
    else
        AcctTemplateEquipToText(static_cast<const AcctEquipTemplate*>(record), &code);
    // A template listed from a file whose name cleaning changed is saved
    // over that file, not beside it.
    CEntry* entry = AcctCliTemplateFind(clean, 0, type);
    wchar_t fileName[kPathMax + 4];
    // The buffer has four characters beyond kPathMax, so ".txt" fits after a clean name of up to
    // kPathMax characters.
    StrCopyW(fileName, entry ? entry->fileName : clean, kPathMax);
    if (!entry)
        StrCatW(fileName, L".txt", kPathMax + 4);
    wchar_t path[kPathMax];
    if (!AcctCliTemplateFilePath(type, fileName, path)) {
        LogPrintfA(2, "%s: the path of \"%S\" is too long", function, fileName);
        *result = kAcctCliResultFile;
        return 0;
    }
    // Creates the folders named in the path, so a name with subfolders gets them made.
    if (PathCreateDirectory(path, OsPath::kCreateFileName) != OsPath::kCreatedOk) {
        LogPrintfA(2, "%s: cannot make the folder of \"%S\"", function, path);
        *result = kAcctCliResultFile;
        return 0;
    }
    if ((!overwrite && PathIsExistingFile(path)) || !WriteCode(path, code, function)) {
        *result = kAcctCliResultFile;
        return 0;
    }
    if (entry) {
        MemCopy(entry->Cache(), record, size);
        FrBroadcast(kAcctCliEventTemplateSaved, entry->id);
        return 1;
    }
    // The new entry is added with the record already in its cache, then announced under its new
    // id.
    entry = type == kAcctCliTemplateSkill ? static_cast<CEntry*>(new AcctCliTemplate::CSkillEntry)
                                          : new AcctCliTemplate::CEquipEntry;
    entry->name = StrDupW(clean);
    entry->fileName = StrDupW(fileName);
    entry->kind = 0;
    entry->type = type;
    MemCopy(entry->Cache(), record, size);
    uint32_t id = AcctCliTemplateAdd(entry);
    FrBroadcast(kAcctCliEventTemplateAdded, id);
    return 1;
}

uint32_t AcctCliTemplateSaveSkill(uint32_t kind, const wchar_t* name, const AcctSkillTemplate* skill,
                                  uint32_t* result) {
    ASSERT(kind == 0);
    return Save(kAcctCliTemplateSkill, name, skill, sizeof(*skill), true, result, "AcctCliTemplateSaveSkill()");
}

uint32_t AcctCliTemplateSaveEquipment(uint32_t kind, const wchar_t* name, const AcctEquipTemplate* equip,
                                      uint32_t* result) {
    ASSERT(kind == 0);
    return Save(kAcctCliTemplateEquipment, name, equip, sizeof(*equip), true, result,
                "AcctCliTemplateSaveEquipment()");
}

// ---- rename and delete

uint32_t AcctCliTemplateRename(uint32_t id, const wchar_t* name, uint32_t* result) {
    uint32_t local = 0;
    if (!result)
        result = &local;
    const char* function = "AcctCliTemplateRename()";
    // The template is read first: its cache is all zero until then, and
    // writing that under the new name would lose the template.
    uint32_t type = AcctCliTemplateGetEntry(id)->type;
    if (type == kAcctCliTemplateSkill) {
        AcctSkillTemplate skill;
        if (!Load(id, type, &skill, sizeof(skill), result, function) ||
            !Save(type, name, &skill, sizeof(skill), false, result, function))
            return 0;
    } else {
        AcctEquipTemplate equip;
        if (!Load(id, type, &equip, sizeof(equip), result, function) ||
            !Save(type, name, &equip, sizeof(equip), false, result, function))
            return 0;
    }
    return AcctCliTemplateDelete(id, result);
}

// Only kind 0 entries have a file to delete, and if deleting it fails the entry stays in the
// store. Entries of other kinds are just removed from the store.
uint32_t AcctCliTemplateDelete(uint32_t id, uint32_t* result) {
    uint32_t local = 0;
    if (!result)
        result = &local;
    *result = kAcctCliResultOk;
    CEntry* entry = AcctCliTemplateGetEntry(id);
    if (entry->kind == 0) {
        wchar_t path[kPathMax];
        uint32_t error = 0;
        if (!AcctCliTemplateFilePath(entry->type, entry->fileName, path) || !FileDelete(path, &error)) {
            LogPrintfA(2, "AcctCliTemplateDelete(): cannot delete \"%S\" (%u)", entry->fileName, error);
            *result = kAcctCliResultFile;
            return 0;
        }
    }
    AcctCliTemplateRemove(entry);
    return 1;
}

// ---- codes

uint32_t AcctCliTemplateCodeType(const wchar_t* code) {
    // Decodes into throwaway records only to learn which type the code holds.
    ASSERT(code);
    uint32_t length = StrLenW(code);
    // Two bytes a character at most in any ANSI code page.
    if (length > 0x3fffffff) {
        LogPrintfA(2, "AcctCliTemplateCodeType(): a code of %u characters", length);
        return kAcctTemplateInvalid;
    }
    Array<char> ansi;
    ansi.Make(2 * length + 1);
    int32_t converted = OsWideToAnsi(ansi.Data(), code, int32_t(ansi.Count()));
    Array<uint8_t> stream;
    // A failed conversion returns 0 or less and leaves the stream empty.
    AcctTemplateTextToBits(&stream, ansi.Data(), converted > 0 ? uint32_t(converted) : 0);
    BitReader reader;
    BitReaderConstruct(&reader);
    BitReaderInitFromArray(&reader, &stream);
    AcctSkillTemplate skill;
    AcctEquipTemplate equip;
    return AcctTemplateDecode(&reader, &skill, &equip);
}

void AcctCliEquipmentToCode(const AcctEquipTemplate* equip, Array<wchar_t>* code) {
    AcctTemplateEquipToText(equip, code);
}

uint32_t AcctCliCodeToEquipment(const wchar_t* code, AcctEquipTemplate* equip, uint32_t* result) {
    uint32_t local = 0;
    // result may be null, and any nonzero answer from the decoder becomes 1.
    return AcctTemplateEquipFromText(code, equip, result ? result : &local) ? 1 : 0;
}

void AcctCliSkillsToCode(const AcctSkillTemplate* skill, Array<wchar_t>* code) {
    AcctTemplateSkillToText(skill, code);
}

uint32_t AcctCliCodeToSkills(const wchar_t* code, AcctSkillTemplate* skill, uint32_t* result) {
    uint32_t local = 0;
    return AcctTemplateSkillFromText(code, skill, result ? result : &local) ? 1 : 0;
}

uint32_t AcctCliSkillTemplateUsesSecondary(const AcctSkillTemplate* skill) {
    return AcctTemplateUsesSecondary(skill) ? 1 : 0;
}

uint32_t AcctCliSkillTemplateTrimSecondary(AcctSkillTemplate* skill) {
    return AcctTemplateDropUnusedSecondary(skill) ? 1 : 0;
}
