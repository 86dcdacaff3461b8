/*
 * Holds a sectioned profile in memory: a hash of sections by name, each a hash of keys, each key
 * an array of string values indexed from 0. Loading a file only opens and queues it; each
 * operation that goes through Get first parses the queued files in load order into the same
 * profile, so a later file adds to or overwrites earlier values. The parser is a small state
 * machine over UTF-16 text that must begin with a byte-order mark, and the writer produces text
 * that it reads back, quoting values the parser would alter. Enumerations are handles that hold a
 * reference on their profile.
 */
#include "Profile.h"
#include "ProfileLocal.h"
#include "Array.h"
#include "EdError.h"
#include "File.h"
#include "Hash.h"
#include "Log.h"
#include "Mem.h"
#include "Str.h"
#include <cstddef>

CNamedObject::~CNamedObject() {
    MemFree(m_name);
}

// The old name is freed first; null leaves the object unnamed.
void CNamedObject::SetName(const wchar_t* text) {
    MemFree(m_name);
    m_name = text ? StrDupW(text) : nullptr;
}

namespace Profile {

// Sections and keys are found by their case-folded name hash; the link
// lies after the named base, so its offset is measured on a real object.
struct ProfileKey : CNamedObject {
    HashLink link{};
    // A slot's index is the value's position in the comma-separated list.
    Array<wchar_t*> values{4};  // owned; a slot never given a value is null
    ~ProfileKey() override {
        for (wchar_t* value : values)
            MemFree(value);
    }
};

struct ProfileSection : CNamedObject {
    HashLink link{};
    Hash<ProfileKey> keys;
    ProfileSection();
    ~ProfileSection() override {
        // Each key is unlinked before it is deleted, so the hash never holds a freed node.
        while (ProfileKey* key = keys.First()) {
            keys.Remove(key);
            delete key;
        }
    }
};

template <class T>
static int32_t LinkOffset() {
    // CNamedObject has a virtual destructor, so these types are not standard-layout and offsetof
    // is not dependable on them. Instead, one probe object per type is built and measured, once.
    static const int32_t offset = [] {
        T probe;
        return int32_t(reinterpret_cast<char*>(&probe.link) - reinterpret_cast<char*>(&probe));
    }();
    return offset;
}

ProfileSection::ProfileSection() {
    keys.Init(LinkOffset<ProfileKey>(), kHashDefaultBuckets, kHashDefaultMaxBuckets);
}

class CProfile : public CRefObject {
public:
    Hash<ProfileSection> sections;
    Array<HFile> pending{64};  // loaded, not parsed yet, in load order
    // kProfileSectionsByCase changes both how sections are found and how they are created.
    uint32_t flags = 0;        // ProfileCreate's

    CProfile() { sections.Init(LinkOffset<ProfileSection>(), kHashDefaultBuckets, kHashDefaultMaxBuckets); }
    ~CProfile() override {
        // Files that were queued but never parsed are closed here.
        for (HFile file : pending)
            HandleClose(file);
        while (ProfileSection* section = sections.First()) {
            sections.Remove(section);
            delete section;
        }
    }
};

// An enumeration holds a reference on its profile; sections and keys are
// never removed while the profile lives, so the cursor stays valid.
class CSectionEnum : public CRefObject {
public:
    CProfile* profile;
    ProfileSection* current;
    // A profile with no sections gives an enumeration that ends at once.
    explicit CSectionEnum(CProfile* p) : profile(p), current(p->sections.First()) { profile->AddRef(); }
    ~CSectionEnum() override { profile->Release(); }
};

class CKeyEnum : public CRefObject {
public:
    CProfile* profile;
    ProfileSection* section;
    ProfileKey* current;
    // An unknown section gives a null cursor, so the enumeration ends at once.
    CKeyEnum(CProfile* p, ProfileSection* s) : profile(p), section(s), current(s ? s->keys.First() : nullptr) {
        profile->AddRef();
    }
    ~CKeyEnum() override { profile->Release(); }
};

}  // namespace Profile

using Profile::CKeyEnum;
using Profile::CProfile;
using Profile::CSectionEnum;
using Profile::ProfileKey;
using Profile::ProfileSection;

// GetTyped compares type names by address, so these exact arrays must be passed.
static const char kProfileType[] = "HProfile";
static const char kSectionEnumType[] = "HProfSectionEnum";
static const char kKeyEnumType[] = "HProfKeyEnum";

static CRefObject* GetTyped(HHandle handle, const char* type) {
    CRefObject* object = HandleGetObject(handle, 0);
    ASSERT(object && HandleGetTypeName(handle) == type);
    return object;
}

static void ProfileFlushPending(CProfile* profile);

// Every read, write and enumeration comes through here, so each one sees all queued files.
static CProfile* Get(HProfile handle) {
    auto* profile = static_cast<CProfile*>(GetTyped(handle, kProfileType));
    ProfileFlushPending(profile);
    return profile;
}

// Names that differ only in case share a hash, so both spellings sit in one
// bucket, in the order they were made.
static ProfileSection* FindSectionExact(CProfile* profile, const wchar_t* name) {
    // Searches the case-folded hash's entries for an exact match.
    return profile->sections.Find(StrHashNoCaseW(name),
                                  [&](const ProfileSection* s) { return StrCompareW(s->GetName(), name) == 0; });
}

static ProfileSection* FindSection(CProfile* profile, const wchar_t* name) {
    // With the flag, an exact spelling wins. Otherwise the first case-insensitive match is
    // returned; when both "Video" and "VIDEO" exist, "video" finds "Video".
    if (profile->flags & kProfileSectionsByCase) {
        if (ProfileSection* exact = FindSectionExact(profile, name))
            return exact;
    }
    return profile->sections.Find(StrHashNoCaseW(name), [&](const ProfileSection* s) {
        return StrCompareNoCaseW(s->GetName(), name) == 0;
    });
}

// Key names are always compared without case.
static ProfileKey* FindKey(const ProfileSection* section, const wchar_t* name) {
    return section->keys.Find(StrHashNoCaseW(name),
                              [&](const ProfileKey* k) { return StrCompareNoCaseW(k->GetName(), name) == 0; });
}

static ProfileKey* ProfileFindKey(CProfile* profile, const wchar_t* sectionName, const wchar_t* keyName) {
    ProfileSection* section = FindSection(profile, sectionName);
    if (!section)
        return nullptr;
    // A null key name returns the section's first key.
    return keyName ? FindKey(section, keyName) : section->keys.First();
}

static void ProfileSetEntry(CProfile* profile, const wchar_t* sectionName, const wchar_t* keyName,
                            const wchar_t* value, uint32_t index) {
    // With the flag, only an exact match is reused, so "Video" and "video" become two sections;
    // without it they share one.
    ProfileSection* section = profile->flags & kProfileSectionsByCase ? FindSectionExact(profile, sectionName)
                                                                      : FindSection(profile, sectionName);
    if (!section) {
        section = new ProfileSection;
        section->SetName(sectionName);
        profile->sections.Insert(section, StrHashNoCaseW(sectionName));
    }
    // A null key name only ensures the section exists, and a null value only ensures the key
    // exists.
    if (!keyName)
        return;
    ProfileKey* key = FindKey(section, keyName);
    if (!key) {
        key = new ProfileKey;
        key->SetName(keyName);
        section->keys.Insert(key, StrHashNoCaseW(keyName));
    }
    if (!value)
        return;
    // Gaps are filled with null. For example, setting index 3 on a key with one value grows it to
    // four values, with slots 1 and 2 null.
    if (key->values.Count() <= index) {
        uint32_t old = key->values.Count();
        key->values.Grow(index + 1 - old);
        for (uint32_t i = old; i <= index; ++i)
            key->values[i] = nullptr;
    }
    MemFree(key->values[index]);
    key->values[index] = StrDupW(value);
}

static const wchar_t* ProfileGetValue(CProfile* profile, const wchar_t* section, const wchar_t* key,
                                      uint32_t index) {
    ProfileKey* found = ProfileFindKey(profile, section, key);
    if (!found || index >= found->values.Count())
        return nullptr;
    return found->values[index];
}

// --- Parsing ---------------------------------------------------------------

static bool IsBlank(wchar_t c) {
    return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n';
}

static bool IsLineEnd(wchar_t c) {
    return c == L'\r' || c == L'\n';
}

// A ";" opens a comment only after a blank, a line end or the byte-order
// mark, so that values such as "b;c" keep their semicolon.
static bool ProfileIsCommentStart(wchar_t previous, wchar_t c) {
    // The byte-order mark counts as a blank, so a ";" right after it opens a comment.
    return c == L';' && (IsBlank(previous) || previous == 0xfeff);
}

namespace {

// A growable text buffer with a count of the blanks that end it.
struct Buffer {
    Array<wchar_t> text{64};
    // The number of blanks at the end of text, which Finish drops.
    uint32_t trailing = 0;
    void Clear() {
        text.Clear();
        trailing = 0;
    }
    void Add(wchar_t c) { text.Add(c); }
    // Drops the trailing blanks and terminates; the result lives until the
    // next change.
    const wchar_t* Finish() {
        // For example, "abc  " with trailing 2 becomes "abc".
        text.SetCount(text.Count() - trailing);
        trailing = 0;
        text.Add(0);
        return text.Data();
    }
};

}  // namespace

// Parses at once without flushing the queue, so a file still pending is parsed later and can
// overwrite what this adds.
void ProfileParseText(HProfile handle, const wchar_t* text, uint32_t count) {
    auto* profile = static_cast<CProfile*>(GetTyped(handle, kProfileType));
    ProfileParseText(profile, text, count);
}

void ProfileParseText(Profile::CProfile* profile, const wchar_t* text, uint32_t count) {
    ASSERT(text || !count);
    // Empty text, or text without the mark, is logged and adds nothing; starting the loop at 1
    // skips the mark.
    if (!count || text[0] != 0xfeff) {
        LogPrintfA(2, "Profile: Invalid unicode file");
        return;
    }
    enum State { kItem, kComment, kSection, kKey, kValues } state = kItem;
    Buffer header, keyName, value;
    Array<wchar_t> section(64);  // the current section's name, terminated
    section.Add(0);              // keys before any header go to the section ""
    bool quoted = false;
    uint32_t valueIndex = 0;

    // Creates the key even without "=", so a bare key line exists with no values. Finish also
    // terminates the key name for finishValue.
    auto finishKey = [&] {
        ProfileSetEntry(profile, section.Data(), keyName.Finish(), nullptr, 0);
    };
    auto finishValue = [&] {
        // keyName has already been terminated by finishKey; each comma moves to the next index.
        ProfileSetEntry(profile, section.Data(), keyName.text.Data(), value.Finish(), valueIndex++);
        value.Clear();
    };

    // previous starts as the mark, so a comment can open on the first line.
    wchar_t previous = text[0];
    for (uint32_t i = 1; i < count; previous = text[i], ++i) {
        wchar_t c = text[i];
        switch (state) {
        case kItem:
            // Blanks in this state are skipped, so key names never start with one.
            if (ProfileIsCommentStart(previous, c)) {
                state = kComment;
            } else if (c == L'[') {
                header.Clear();
                state = kSection;
            } else if (!IsBlank(c)) {
                keyName.Clear();
                keyName.Add(c);
                state = kKey;
            }
            break;
        case kComment:
            if (IsLineEnd(c))
                state = kItem;
            break;
        case kSection:
            // A line end also closes a header that lacks "]". Anything after "]" is read in kItem,
            // so "[a] b" also makes a key "b".
            if (c == L']' || IsLineEnd(c)) {
                // Taken verbatim: blanks inside the brackets are part of the name.
                header.text.Add(0);
                section.Clear();
                section.AddRange(header.text.Data(), header.text.Count());
                // The section is made even if no key follows, so it is enumerated and written.
                ProfileSetEntry(profile, section.Data(), nullptr, nullptr, 0);
                state = kItem;
            } else {
                header.Add(c);
            }
            break;
        case kKey:
            // For example, "width = 5" gives "width " with trailing 1, which Finish trims to
            // "width".
            if (ProfileIsCommentStart(previous, c) || IsLineEnd(c) || c == L'=') {
                finishKey();
                state = c == L'=' ? kValues : IsLineEnd(c) ? kItem : kComment;
                // These reset for every key line.
                value.Clear();
                valueIndex = 0;
                quoted = false;
            } else {
                keyName.Add(c);
                keyName.trailing = IsBlank(c) ? keyName.trailing + 1 : 0;
            }
            break;
        case kValues:
            if (c == L'"') {
                // The quotes are not stored and may toggle mid-value: a"b,c"d gives the single
                // value "ab,cd".
                quoted = !quoted;
            } else if (quoted) {
                // Inside quotes everything but CR is kept, including commas, semicolons and line
                // feeds; trailing is reset so that quoted blanks survive.
                if (c != L'\r') {
                    value.Add(c);
                    value.trailing = 0;
                }
            } else if (ProfileIsCommentStart(previous, c) || IsLineEnd(c)) {
                // An empty value at the end of a line is not stored, while one before a comma is:
                // "k=,b" stores "" at 0 and "b" at 1, while "k=a," stores only "a".
                if (value.text.Count())
                    finishValue();
                state = IsLineEnd(c) ? kItem : kComment;
            } else if (c == L',') {
                finishValue();
            } else if (IsBlank(c)) {
                // Leading blanks are skipped, inner blanks are kept, and trailing ones are counted
                // for Finish: "k = a b  ," gives "a b".
                if (value.text.Count()) {
                    value.Add(c);
                    ++value.trailing;
                }
            } else {
                value.Add(c);
                value.trailing = 0;
            }
            break;
        }
    }
    // Finishes an item that the text ends without a line end.
    if (state == kKey)
        finishKey();
    else if (state == kValues && value.text.Count())
        finishValue();
}

// Each pending file is parsed into the same profile in load order.
static void ProfileFlushPending(CProfile* profile) {
    for (HFile file : profile->pending) {
        uint32_t length = 0;
        // length is in bytes.
        const wchar_t* text = FileReadText(file, &length);
        // The text may end with the terminator that follows every buffer.
        uint32_t count = length / sizeof(wchar_t);
        while (count && !text[count - 1])
            --count;
        // A file without the byte-order mark is only logged and skipped.
        ProfileParseText(profile, text, count);
        FileFreeData(file, text);
        HandleClose(file);
    }
    // Cleared after the loop, once every file has been parsed and closed.
    profile->pending.Clear();
}

// --- Public operations -----------------------------------------------------

HProfile ProfileCreate(uint32_t flags) {
    auto* profile = new CProfile;
    profile->flags = flags;
    return HandleCreate(profile, kProfileType, 0, nullptr, nullptr);
}

// Only opens and queues the file; false means the open failed. Content errors show up only in the
// log when the file is parsed.
bool ProfileLoadFile(HProfile handle, const wchar_t* path) {
    ASSERT(path);
    auto* profile = static_cast<CProfile*>(GetTyped(handle, kProfileType));
    HFile file = FileOpen(path, kFileRead, nullptr);
    if (!file)
        return false;
    profile->pending.Add(file);
    return true;
}

HProfSectionEnum ProfileSectionEnumOpen(HProfile handle) {
    // Get parses any queued files before the cursor is placed.
    CProfile* profile = Get(handle);
    return HandleCreate(new CSectionEnum(profile), kSectionEnumType, 0, nullptr, nullptr);
}

const wchar_t* ProfileSectionEnumNext(HProfSectionEnum handle) {
    auto* e = static_cast<CSectionEnum*>(GetTyped(handle, kSectionEnumType));
    if (!e->current)
        return nullptr;
    // The name stays valid while the profile lives, and the enumeration keeps the profile alive.
    const wchar_t* name = e->current->GetName();
    e->current = e->profile->sections.Next(e->current);
    return name;
}

HProfKeyEnum ProfileKeyEnumOpen(HProfile handle, const wchar_t* section) {
    ASSERT(section);
    CProfile* profile = Get(handle);
    return HandleCreate(new CKeyEnum(profile, FindSection(profile, section)), kKeyEnumType, 0, nullptr, nullptr);
}

const wchar_t* ProfileKeyEnumNext(HProfKeyEnum handle) {
    auto* e = static_cast<CKeyEnum*>(GetTyped(handle, kKeyEnumType));
    if (!e->current)
        return nullptr;
    const wchar_t* name = e->current->GetName();
    e->current = e->section->keys.Next(e->current);
    return name;
}

const wchar_t* ProfileGetString(HProfile handle, const wchar_t* section, const wchar_t* key, const wchar_t* def,
                                uint32_t index) {
    ASSERT(section && key);
    const wchar_t* value = ProfileGetValue(Get(handle), section, key, index);
    // An empty value counts as missing, so "k=,b" at index 0 returns def.
    return value && *value ? value : def;
}

// False when nothing was parsed (the caller returns its default); a number
// followed by more than white space is still used.
static bool ProfileCheckNumber(const wchar_t* section, const wchar_t* key, const wchar_t* text, const wchar_t* end,
                               const wchar_t* type) {
    // Nothing could be read, so the value is logged as invalid and the caller falls back to its
    // default.
    if (end == text) {
        LogPrintfW(2, L"The profile string [%s]:%s:'%s' is not a valid %s.", section, key, text, type);
        return false;
    }
    // Trailing text only logs a warning: "12px" still gives 12.
    for (; *end; ++end) {
        wchar_t c = *end;
        if (c != L'\t' && c != L'\n' && c != L'\v' && c != L'\f' && c != L'\r' && c != L' ') {
            LogPrintfW(1, L"The profile string [%s]:%s:'%s' contains trailing non-whitespace characters.", section,
                       key, text);
            break;
        }
    }
    return true;
}

int32_t ProfileGetInt(HProfile handle, const wchar_t* section, const wchar_t* key, int32_t def, uint32_t index) {
    ASSERT(section && key);
    const wchar_t* text = ProfileGetValue(Get(handle), section, key, index);
    if (!text)
        return def;
    const wchar_t* end = text;
    int32_t value = StrToIntW(text, &end, 0);
    return ProfileCheckNumber(section, key, text, end, L"integer") ? value : def;
}

uint32_t ProfileGetUint(HProfile handle, const wchar_t* section, const wchar_t* key, uint32_t def,
                        uint32_t index) {
    ASSERT(section && key);
    const wchar_t* text = ProfileGetValue(Get(handle), section, key, index);
    if (!text)
        return def;
    const wchar_t* end = text;
    uint32_t value = StrToUintW(text, &end, 0);
    return ProfileCheckNumber(section, key, text, end, L"unsigned integer") ? value : def;
}

float ProfileGetFloat(HProfile handle, const wchar_t* section, const wchar_t* key, float def, uint32_t index) {
    ASSERT(section && key);
    const wchar_t* text = ProfileGetValue(Get(handle), section, key, index);
    if (!text)
        return def;
    const wchar_t* end = text;
    float value = StrToFloatW(text, &end);
    return ProfileCheckNumber(section, key, text, end, L"float") ? value : def;
}

bool ProfileSetString(HProfile handle, const wchar_t* section, const wchar_t* key, const wchar_t* value,
                      uint32_t index) {
    ASSERT(section && key && value);
    CProfile* profile = Get(handle);
    // The writer cannot express these characters, so such a value is refused rather than stored.
    if (StrChrW(value, L'"') || StrChrW(value, L'\r')) {
        LogPrintfW(2, L"ProfileSetString(): [%s]:%s: a value with a double quote or a CR cannot be stored", section,
                   key);
        return false;
    }
    ProfileSetEntry(profile, section, key, value, index);
    return true;
}

bool ProfileSetUint(HProfile handle, const wchar_t* section, const wchar_t* key, uint32_t value, uint32_t index) {
    wchar_t text[16];
    // The largest uint32_t has 10 digits, which fits in 16 characters.
    StrPrintfW(text, 16, L"%u", value);
    return ProfileSetString(handle, section, key, text, index);
}

// --- Writing ---------------------------------------------------------------

static void Append(Array<wchar_t>* out, const wchar_t* text) {
    // A null value writes nothing, so a gap becomes an empty field: values {null, "x"} write
    // "k=,x", which reads back as "" and "x".
    if (text)
        out->AddRange(text, StrLenW(text));
}

// Values that the parser would split, cut, strip or end early go in double
// quotes; the parser keeps everything inside them but CR, which, like the
// double quote itself, is refused when the value is stored.
static bool NeedsQuotes(const wchar_t* value) {
    uint32_t length = StrLenW(value);
    // Blanks at either end would be trimmed or skipped by the parser.
    if (length && (IsBlank(value[0]) || IsBlank(value[length - 1])))
        return true;
    for (const wchar_t* p = value; *p; ++p) {
        // A ";" is quoted even without a blank before it, and a line feed is kept inside quotes.
        if (*p == L',' || *p == L';' || *p == L'\n')
            return true;
    }
    return false;
}

static void ProfileWriteKey(Array<wchar_t>* out, const ProfileKey* key) {
    Append(out, key->GetName());
    out->Add(L'=');
    for (uint32_t i = 0; i < key->values.Count(); ++i) {
        if (i)
            out->Add(L',');
        const wchar_t* value = key->values[i];
        if (value && NeedsQuotes(value)) {
            out->Add(L'"');
            Append(out, value);
            out->Add(L'"');
        } else {
            Append(out, value);
        }
    }
    // A key with no values writes "k=", which parses back to a key with no values.
    Append(out, L"\r\n");
}

static void ProfileWriteSection(Array<wchar_t>* out, const ProfileSection* section) {
    out->Add(L'[');
    // The section "" writes "[]", which parses back to "".
    Append(out, section->GetName());
    Append(out, L"]\r\n");
    for (const ProfileKey* key = section->keys.First(); key; key = section->keys.Next(key))
        ProfileWriteKey(out, key);
    Append(out, L"\r\n");
}

void ProfileWriteText(HProfile handle, Array<wchar_t>* out) {
    CProfile* profile = Get(handle);
    // Room for 65536 more characters is reserved before the byte-order mark and the sections are
    // appended.
    out->SetCapacity(out->Count() + 65536);
    out->Add(0xfeff);
    for (const ProfileSection* section = profile->sections.First(); section; section = profile->sections.Next(section))
        ProfileWriteSection(out, section);
}

bool ProfileSaveFile(HProfile handle, const wchar_t* path) {
    ASSERT(path);
    // Checks the handle and parses queued files before the file is opened.
    Get(handle);
    HFile file = FileOpen(path, kFileWrite | kFileExact, nullptr);
    if (!file)
        return false;
    Array<wchar_t> text(4096);
    ProfileWriteText(handle, &text);
    // The size in bytes is count * 2; true means the file opened.
    FileWrite(file, text.Data(), text.Count() * uint32_t(sizeof(wchar_t)));
    HandleClose(file);
    return true;
}
