/*
 * Gathers the names about one person into a single chat line. The Set functions find or create a
 * record for (kind, key) and store a second or third name in it. GmPersonUpdate counts each
 * record's delay down and then removes the record and writes its line through s_show.
 * GmPersonLineText builds that line. The delay is set only when a record is created, so a later
 * name for the same person does not lengthen the wait.
 */
#include "GmPerson.h"
#include "Array.h"
#include "CommCli.h"
#include "EdError.h"
#include "Log.h"
#include "Mem.h"
#include "Str.h"
#include "TextApi.h"
#include <cwchar>
#include <new>

namespace {

constexpr const char* kSource = "GmPerson";
// The channel passed to s_show with each line.
constexpr uint32_t kChatSystem = 10;

// name is the key. All three names are truncated to kGmPersonNameChars - 1 characters.
struct CPerson {
    uint32_t kind;
    float delay;
    wchar_t name[kGmPersonNameChars];
    wchar_t second[kGmPersonNameChars];
    wchar_t third[kGmPersonNameChars];
};

// Records in the order their persons were first heard of.
Array<CPerson>* s_list = nullptr;
GmPersonShowProc s_show = CommCliShowMessage;

// wcsncpy leaves out the terminator when the input fills the limit, so the last element is always
// set to 0.
void Copy(wchar_t (&out)[kGmPersonNameChars], const wchar_t* in) {
    wcsncpy(out, in, kGmPersonNameChars - 1);
    out[kGmPersonNameChars - 1] = 0;
}

bool Same(const wchar_t* a, const wchar_t* b) { return StrCompareNoCaseW(a, b) == 0; }

// Linear search that ignores case. A new record starts zeroed, so its second and third names are
// empty and it waits the full kGmPersonDelay.
CPerson* FindOrCreate(uint32_t kind, const wchar_t* key) {
    for (CPerson& p : *s_list)
        if (p.kind == kind && Same(p.name, key))
            return &p;
    CPerson fresh = {};
    fresh.kind = kind;
    fresh.delay = kGmPersonDelay;
    Copy(fresh.name, key);
    return s_list->Add(fresh);
}

bool Set(const char* function, uint32_t kind, bool third, const wchar_t* name, const wchar_t* key) {
    if (!s_list)
        AssertFail("person notices without their list", kSource, __LINE__);
    ASSERT(kind < kGmPersonKinds);
    // The names are server data: a person without a key name has no line.
    if (!key || !key[0] || !name) {
        LogPrintfA(2, "%s(): a person without a %s", function, !name ? "name" : "key name");
        return false;
    }
    CPerson* p = FindOrCreate(kind, key);
    // The record pointer is used at once, before any later Add can move the array.
    Copy(third ? p->third : p->second, name);
    return true;
}

void Write(const CPerson& p) {
    // A record is written only when its delay has run out and it has a key name.
    if (p.kind >= kGmPersonKinds || p.delay > 0 || !p.name[0])
        AssertFail("a person line that is not due", kSource, __LINE__);
    s_show(kChatSystem, GmPersonLineText(p.kind, p.name, p.second, p.third));
}

}  // namespace

const uint16_t* GmPersonLineText(uint32_t kind, const wchar_t* name, const wchar_t* second, const wchar_t* third) {
    ASSERT(kind < kGmPersonKinds && name && second && third);
    const uint16_t* inner;
    // A name counts only when it is non-empty and differs, ignoring case, from the one before it.
    // With name "Ann", second "ann" and third "Bo", the third-only text is chosen. The third name
    // is compared only with the second here, so third "ann" with second "Cy" still uses the
    // three-name text.
    if (second[0] && !Same(second, name)) {
        if (third[0] && !Same(third, second))
            inner = TextEncodeStringArgs(70169, 7, name, 8, second, 9, third, 0);
        else
            inner = TextEncodeStringArgs(70168, 7, name, 8, second, 0);
    } else if (third[0] && !Same(third, name)) {
        inner = TextEncodeStringArgs(70170, 7, name, 8, third, 0);
    } else {
        inner = TextEncodeStringArgs(70167, 7, name, 0);
    }
    // The inner text becomes argument 10 of an outer text chosen by kind.
    return TextEncodeStringArgs(kind == 0 ? 70171 : 70172, 10, inner, 0);
}

void GmPersonCreate() {
    if (s_list)
        AssertFail("a second list of person notices", kSource, __LINE__);
    // The array starts with room for 8 records.
    s_list = new (MemAlloc(sizeof(Array<CPerson>), 0, kSource, __LINE__)) Array<CPerson>(8);
}

bool GmPersonExists() { return s_list != nullptr; }

bool GmPersonSetSecondName(const wchar_t* name, const wchar_t* key) {
    return Set("GmPersonSetSecondName", 0, false, name, key);
}
bool GmPersonSetSecondNameAlt(const wchar_t* name, const wchar_t* key) {
    return Set("GmPersonSetSecondNameAlt", 1, false, name, key);
}
bool GmPersonSetThirdName(const wchar_t* name, const wchar_t* key) {
    return Set("GmPersonSetThirdName", 0, true, name, key);
}
bool GmPersonSetThirdNameAlt(const wchar_t* name, const wchar_t* key) {
    return Set("GmPersonSetThirdNameAlt", 1, true, name, key);
}

void GmPersonUpdate(float seconds) {
    if (!s_list)
        AssertFail("person notices without their list", kSource, __LINE__);
    // i advances only when a record is kept. After a removal, the next record moves into slot i.
    for (uint32_t i = 0; i < s_list->Count();) {
        CPerson& p = (*s_list)[i];
        p.delay -= seconds;
        // A delay of exactly 0 is due: four steps of 0.5 s bring 2.0 down to 0.
        if (p.delay > 0) {
            ++i;
            continue;
        }
        // The record is copied before RemoveAt, because the reference points into the array.
        const CPerson due = p;
        s_list->RemoveAt(i);
        Write(due);
    }
}

void GmPersonClear() {
    if (!s_list)
        AssertFail("person notices without their list", kSource, __LINE__);
    s_list->Clear();
}

void GmPersonShutdown() {
    // May be called without a list. Zeroing the pointer lets GmPersonCreate run again later.
    if (!s_list)
        return;
    s_list->Free();
    s_list->~Array<CPerson>();
    MemFree(s_list);
    s_list = nullptr;
}

void GmPersonSetShowProc(GmPersonShowProc proc) { s_show = proc ? proc : CommCliShowMessage; }
