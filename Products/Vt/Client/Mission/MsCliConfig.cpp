/*
 * Keeps the game server's named settings in three stores: plain numbers go to MsnConfig, while
 * second numbers and texts live in two hash tables of the context. Each table entry is found by
 * its narrowed name's hash and then an exact comparison. The receive routines for 0x189, 0x18B and
 * 0x18A write these stores, adding an entry when a name is first seen and replacing its value or
 * text afterwards. The getters read them and fall back to the caller's default, or null, when the
 * name or the context is absent.
 */
#include "EdError.h"
#include "GameMsg.h"
#include "Log.h"
#include "Mem.h"
#include "MissionMsgLocal.h"
#include "MsCli.h"
#include "MsCliLocal.h"
#include "MsnConfig.h"
#include "OsStr.h"
#include "Str.h"

using namespace MissionMsg;

// The game server's named settings: numbers (MsnConfig's table), second
// numbers and texts. Names arrive wide and are kept in the ANSI code page,
// at most 127 characters; they compare exactly.

namespace {

using Name = char[kMsnConfigNameMax];

// Every reader and writer narrows through this one conversion into a buffer of kMsnConfigNameMax,
// so a name stored by a receive routine matches the same wide name a getter asks for.
void Narrow(const wchar_t* name, Name& out) {
    OsWideToAnsi(out, name, int32_t(kMsnConfigNameMax));
}

MsCli::CNamedText* Find(Hash<MsCli::CNamedText>* table, const char* name) {
    // The hash only picks the candidates; entries that share a hash are told apart by the exact
    // name comparison.
    return table->Find(StrHashA(name), [&](const MsCli::CNamedText* entry) { return !StrCompareA(entry->name, name); });
}

MsCli::CNamedText* FindOrAdd(Hash<MsCli::CNamedText>* table, const char* name) {
    MsCli::CNamedText* entry = Find(table, name);
    if (!entry) {
        // The block is zeroed, so a new entry starts with value 0 and a null text; the caller
        // fills whichever field its table uses.
        entry = static_cast<MsCli::CNamedText*>(MEM_ALLOC(sizeof(MsCli::CNamedText), kMemZero));
        StrCopyA(entry->name, name, kMsnConfigNameMax);
        // It is keyed by the same StrHashA of the name that Find searches with.
        table->Insert(entry, StrHashA(name));
    }
    return entry;
}

void FreeTable(Hash<MsCli::CNamedText>* table) {
    // Each entry is unlinked before it is freed, so the table never holds a freed link; the loop
    // ends once First finds nothing.
    while (MsCli::CNamedText* entry = table->First()) {
        table->Remove(entry);
        MemFree(entry->text);
        MemFree(entry);
    }
}

// The connection terminates every string it unpacks within its field.
const wchar_t* RecordText(const void* record, uint32_t offset) {
    return reinterpret_cast<const wchar_t*>(static_cast<const uint8_t*>(record) + offset);
}

}  // namespace

void MsCliSettingsFree(MsCli::CContext* context) {
    while (MsCli::CSetting* setting = context->settings.First()) {
        context->settings.Remove(setting);
        MemFree(setting);
    }
    FreeTable(&context->secondNumbers);
    FreeTable(&context->texts);
}

// Numbers live in MsnConfig's table rather than the context, so no context lookup is needed here.
int32_t MsCliGetNamedValue(const wchar_t* name, int32_t defaultValue) {
    ASSERT(name);
    Name narrow;
    Narrow(name, narrow);
    return MsnConfigGet(narrow, defaultValue);
}

int32_t MsCliGetSettingNumber(const wchar_t* name, int32_t defaultValue) {
    return MsCliGetNamedValue(name, defaultValue);
}

bool MsCliSetNamedValue(const wchar_t* name, int32_t value) {
    ASSERT(name);
    Name narrow;
    Narrow(name, narrow);
    return MsnConfigSet(narrow, value);
}

int32_t MsCliGetSettingNumber2(const wchar_t* name, int32_t defaultValue) {
    ASSERT(name);
    MsCli::CContext* c = MsCliFind();
    // On a thread without an event context there is no table, so the caller's default comes back.
    if (!c)
        return defaultValue;
    Name narrow;
    Narrow(name, narrow);
    MsCli::CNamedText* entry = Find(&c->secondNumbers, narrow);
    return entry ? entry->value : defaultValue;
}

const wchar_t* MsCliGetSettingText(const wchar_t* name) {
    ASSERT(name);
    MsCli::CContext* c = MsCliFind();
    if (!c)
        return nullptr;
    Name narrow;
    Narrow(name, narrow);
    MsCli::CNamedText* entry = Find(&c->texts, narrow);
    // The pointer is the entry's own copy, and the next 0x18A for the same name frees it.
    return entry ? entry->text : nullptr;
}

uint32_t MsCliOnMsg189(const void* record, void*) {
    // This is called for its main-context check only; the value goes to MsnConfig, not to the
    // context.
    MsCliMainContext();
    Name narrow;
    Narrow(RecordText(record, Field(k189, 1)), narrow);
    // The field is read unsigned and stored as signed, so 0xFFFFFFFF becomes -1.
    MsnConfigSet(narrow, int32_t(GameMsgReadU32(record, Field(k189, 2))));
    return 1;
}

uint32_t MsCliOnMsg18B(const void* record, void*) {
    MsCli::CContext* c = MsCliMainContext();
    Name narrow;
    Narrow(RecordText(record, Field(k18B, 1)), narrow);
    FindOrAdd(&c->secondNumbers, narrow)->value = int32_t(GameMsgReadU32(record, Field(k18B, 2)));
    return 1;
}

uint32_t MsCliOnMsg18A(const void* record, void*) {
    MsCli::CContext* c = MsCliMainContext();
    Name narrow;
    Narrow(RecordText(record, Field(k18A, 1)), narrow);
    MsCli::CNamedText* entry = FindOrAdd(&c->texts, narrow);
    // The new copy is made before the old one is freed; a first sighting frees the zeroed entry's
    // null text.
    wchar_t* old = entry->text;
    entry->text = StrDupW(RecordText(record, Field(k18A, 2)));
    MemFree(old);
    return 1;
}
