#include "Array.h"
#include "ConstFilterChat.h"
#include "CtApi.h"
#include "CtLocal.h"
#include "EdError.h"
#include "File.h"
#include "Handle.h"
#include "InInstall.h"
#include "Log.h"
#include "Mem.h"
#include "OsPath.h"
#include "Path.h"
#include "Profile.h"
#include "Str.h"
#include "Time.h"

// The chat library's own word lists on top of the game's compiled filter:
// the user's ("ChatFilter.ini" in the data folder) and the system's (the
// ChatFilter section of the message-of-the-day file). A rule suppresses a
// text that holds its word (the text empties) or censors the word with
// '-'; a whole-word rule needs a separator or an end on both sides.

namespace {

constexpr wchar_t kSection[] = L"ChatFilter";
constexpr wchar_t kUserFile[] = L"ChatFilter.ini";
constexpr uint32_t kMotdFileId = 10;
constexpr uint32_t kRecheckMs = 1000;

// Rules one after the other: {mode 'w' or 'a', the word, 0}, ended by one
// more 0.
struct CList {
    Array<wchar_t> suppress{128};
    Array<wchar_t> censor{128};
    bool loaded = false;
};

CList s_user, s_system;
uint64_t s_userWriteTime;
uint32_t s_userCheckMs;
bool s_userChecked;  // s_userCheckMs holds a check
wchar_t* s_folder;
uint32_t (*s_motdPending)();

void Clear(CList* list) {
    list->suppress.Free();
    list->censor.Free();
    list->loaded = false;
}

// Both sequences from the profile's ChatFilter section, in file order.
void Build(CList* list, HProfile profile) {
    Clear(list);
    if (profile) {
        HProfKeyEnum keys = ProfileKeyEnumOpen(profile, kSection);
        while (const wchar_t* key = ProfileKeyEnumNext(keys)) {
            if (!*key)
                continue;
            const wchar_t* action = ProfileGetString(profile, kSection, key, L"Censor", 0);
            const wchar_t* mode = ProfileGetString(profile, kSection, key, L"", 1);
            Array<wchar_t>* rules = !StrCompareNoCaseW(action, L"Suppress") ? &list->suppress
                                    : !StrCompareNoCaseW(action, L"Censor") ? &list->censor
                                                                           : nullptr;
            if (!rules)
                continue;
            rules->Add(StrCompareNoCaseW(mode, L"Word") ? L'a' : L'w');
            rules->AddRange(key, StrLenW(key) + 1);
        }
        HandleClose(keys);
    }
    list->suppress.Add(0);
    list->censor.Add(0);
    list->loaded = true;
}

bool IsSeparator(wchar_t c) {
    switch (c) {
    case 0:
    case L' ':
    case L'"':
    case L',':
    case L'-':
    case L'.':
    case L':':
    case L';':
    case L'<':
    case L'>':
        return true;
    default:
        return false;
    }
}

wchar_t Fold(wchar_t c) { return c >= L'A' && c <= L'Z' ? wchar_t(c + 32) : c; }

// Where the rule matches (its word's first occurrence, and for a whole-word
// rule only when that one stands alone), or -1.
int32_t Match(const wchar_t* text, wchar_t mode, const wchar_t* word, uint32_t length) {
    for (uint32_t at = 0; text[at]; ++at) {
        uint32_t n = 0;
        while (n < length && text[at + n] && Fold(text[at + n]) == Fold(word[n]))
            ++n;
        if (n < length)
            continue;
        if (mode == L'w' && ((at && !IsSeparator(text[at - 1])) || !IsSeparator(text[at + length])))
            return -1;
        return int32_t(at);
    }
    return -1;
}

uint32_t Apply(const CList& list, wchar_t* text) {
    for (const wchar_t* rule = list.suppress.Data(); rule && *rule; rule += StrLenW(rule) + 1) {
        if (Match(text, rule[0], rule + 1, StrLenW(rule + 1)) >= 0) {
            text[0] = 0;
            return 1;
        }
    }
    for (const wchar_t* rule = list.censor.Data(); rule && *rule; rule += StrLenW(rule) + 1) {
        uint32_t length = StrLenW(rule + 1);
        int32_t at = Match(text, rule[0], rule + 1, length);
        for (uint32_t i = 0; at >= 0 && i < length; ++i)
            text[uint32_t(at) + i] = L'-';
    }
    return 0;
}

void LoadUser() {
    uint32_t now = TimeGetMs();
    // At most one look a second, also while there is no file to load.
    if (s_userChecked && int32_t(now - s_userCheckMs) < int32_t(kRecheckMs))
        return;
    s_userChecked = true;
    s_userCheckMs = now;
    wchar_t folder[kPathMax], path[kPathMax];
    if (s_folder)
        StrCopyW(folder, s_folder, kPathMax);
    else
        InGetDocumentsDir(folder, kPathMax);
    PathJoin(path, folder, kUserFile, kPathMax);
    HFile file = FileOpen(path, kFileShareRead, nullptr);
    if (!file)
        return;  // what was loaded stays
    uint64_t written = FileGetTime(file);
    HandleClose(file);
    if (s_user.loaded && written <= s_userWriteTime)
        return;
    s_userWriteTime = written;
    HProfile profile = ProfileCreate();
    // An unreadable file is an empty list.
    Build(&s_user, ProfileLoadFile(profile, path) ? profile : 0);
    HandleClose(profile);
}

// Once the message-of-the-day file is there; false until then.
bool LoadSystem() {
    if (s_system.loaded)
        return true;
    if (!s_motdPending || s_motdPending())
        return false;
    wchar_t name[8];
    FileIdToName(kMotdFileId, name);
    HProfile profile = ProfileCreate();
    bool read = ProfileLoadFile(profile, name);
    if (!read)
        LogPrintfA(1, "Failed to load message of the day file.");
    Build(&s_system, read ? profile : 0);
    HandleClose(profile);
    return true;
}

}  // namespace

void CtFilterFree() {
    Clear(&s_user);
    Clear(&s_system);
    s_userWriteTime = 0;
    s_userChecked = false;
}

void CtFilterSetFolder(const wchar_t* folder) {
    MemFree(s_folder);
    s_folder = folder ? StrDupW(folder) : nullptr;
    s_user.loaded = false;
    s_userChecked = false;
}

void CtFilterSetMotdPending(uint32_t (*pending)()) { s_motdPending = pending; }

uint32_t CtFilterText(wchar_t* text, int32_t level) {
    ASSERT(text);
    ChatFilterApply(text, level);
    LoadUser();
    uint32_t result = Apply(s_user, text);
    if (level != 0 && LoadSystem())
        result = Apply(s_system, text);
    return result;
}
