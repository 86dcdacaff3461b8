/*
 * Applies the game server's item messages to the client's item records. Each ItCliOnMsg handler
 * reads its fields by the message's format and checks the ids, texts and counts first; only then
 * does it create, change, replace or free items through the ItCli calls, and it returns 1 on every
 * path. General reads the nine general fields, ReadNames reads and checks the naming half, and
 * ApplyNames writes that half; GeneralAndNames joins both for 0x165 and 0x166. Replace detaches an
 * old record from inventories and the market before freeing it. ItCliItemChanged follows when an
 * item's visible data changes.
 */
#include "EdError.h"
#include "FrBroadcast.h"
#include "ItCliLocal.h"
#include "ItemMsg.h"
#include "ItemName.h"
#include "Log.h"
#include "Mem.h"
#include "TextApi.h"
#include <cstring>
#include <cwchar>
#include <iterator>

// The item messages of the game server. Everything a message names comes
// from the server: what the client does not hold, or a value the records
// cannot take, is logged and the message ignored before anything changes.

using namespace ItemClient;
using namespace ItemMsgFormat;

namespace {

// Reads one field of the record as a 32-bit word at the offset the format gives it; every caller
// here reads from field 1 up.
template <size_t N>
uint32_t Field(const void* record, const uint32_t (&format)[N], uint32_t field) {
    return GameMsgReadU32(record, GameMsgFieldOffset(format, field));
}

// Gives a pointer to a field's bytes instead of its value, for the name and modifier fields that
// span several words. The pointer may be unaligned, so its bytes are only read through memcpy or
// GameMsgReadU32.
template <size_t N>
const uint8_t* FieldAt(const void* record, const uint32_t (&format)[N], uint32_t field) {
    return static_cast<const uint8_t*>(record) + GameMsgFieldOffset(format, field);
}

// The nine general fields start at field first.
template <size_t N>
ItCliGeneral General(const void* record, const uint32_t (&format)[N]) {
    ItCliGeneral g;
    // The table maps field i + 1 to the i-th member, so its order must match the format: id is
    // field 1 and appearanceValue is field 9.
    uint32_t* words[] = {&g.id,    &g.modelField, &g.type,  &g.appearanceByte, &g.appearanceWord,
                         &g.value, &g.valueArg,   &g.flags, &g.appearanceValue};
    for (uint32_t i = 0; i < 9; ++i)
        *words[i] = Field(record, format, i + 1);
    return g;
}

// An id the item table can take (item 0 is no item anywhere).
bool CheckNewId(const char* op, uint32_t id) {
    // Zero and every id at or above kItCliItemIdLimit are refused with a log line naming the
    // handler.
    if (id && id < kItCliItemIdLimit)
        return true;
    LogPrintfA(2, "%s(): item %u is outside the ids an item can have", op, id);
    return false;
}

// An unknown id is logged under the handler's name and null is returned, so callers only test the
// result.
CItem* FindItem(ItCliContext* context, const char* op, uint32_t id) {
    CItem* item = ItCliItemFind(context, id);
    if (!item)
        LogPrintfA(2, "%s(): item %u is not known", op, id);
    return item;
}

// The names half of 0x164, 0x165 and 0x166, read and checked.
struct Names {
    uint32_t kindCode;
    uint32_t quantity;
    // 64 UTF-16 units copied raw; ReadNames accepts them only if one of them is zero.
    uint16_t name[64];
    // Number of modifier words; at most kModifierMax once ReadNames has accepted the record.
    uint32_t count;
    const uint8_t* words;  // count words, unaligned
};

// Fills out from five fields starting at first: kind code, quantity, name, word count and words,
// so first = 10 reads fields 10 to 14. The checks run in order (terminator and text, 16-bit
// quantity, count, end word). On the first failure the function logs and returns false, leaving
// out partly filled.
template <size_t N>
bool ReadNames(const char* op, uint32_t id, const void* record, const uint32_t (&format)[N], uint32_t first,
               Names* out) {
    out->kindCode = Field(record, format, first);
    out->quantity = Field(record, format, first + 1);
    memcpy(out->name, FieldAt(record, format, first + 2), sizeof out->name);
    out->count = Field(record, format, first + 3);
    out->words = FieldAt(record, format, first + 4);
    // The terminator test comes first, so TextIsValid is only given a name that ends inside the 64
    // units.
    bool terminated = false;
    for (uint16_t w : out->name)
        terminated = terminated || !w;
    if (!terminated || !TextIsValid(out->name)) {
        LogPrintfA(2, "%s(): item %u: the base name is not a valid text", op, id);
        return false;
    }
    // The quantity is kept in 16 bits, as 0x13C's: none left there is no
    // stack the windows can show, move or split.
    if (!uint16_t(out->quantity)) {
        LogPrintfA(2, "%s(): item %u: quantity %u leaves none in 16 bits", op, id, out->quantity);
        return false;
    }
    if (out->count > kModifierMax) {
        LogPrintfA(2, "%s(): item %u: %u modifier words, at most %u fit", op, id, out->count, kModifierMax);
        return false;
    }
    // Only the last word is compared, at byte offset 4 * (count - 1): with count 3 that is offset
    // 8. The count test stops count 0 from wrapping.
    if (out->count && GameMsgReadU32(out->words, 4 * (out->count - 1)) == kModifierEnd) {
        LogPrintfA(2, "%s(): item %u: the modifier words carry their own end word", op, id);
        return false;
    }
    return true;
}

// Copies the unaligned words into an aligned local array; count was bounded by ReadNames, so only
// pass names it accepted.
void ApplyNames(ItCliContext* context, CItem* item, const Names& names) {
    uint32_t words[kModifierMax];
    memcpy(words, names.words, 4 * names.count);
    ItCliItemSetName(context, item, names.kindCode, names.quantity, names.name, names.count, words);
}

// 0x163 and 0x166: the old record goes, detached from every place that
// points at it, before the new one of the same id is made.
void Replace(ItCliContext* context, uint32_t id) {
    // With no record of that id the function returns at once, and the market call is skipped as
    // well.
    CItem* old = ItCliItemFind(context, id);
    if (!old)
        return;
    ItCliInvForgetItem(context, old);
    ItCliItemFree(context, old);
    ItCliMarketRemoveItem(context, id);
}

// Accepts only a valid new id and a model field whose low 31 bits are nonzero; 0x80000000 is
// refused like 0 and logged as FileId=0.
bool CheckGeneral(const char* op, const ItCliGeneral& g) {
    if (!CheckNewId(op, g.id))
        return false;
    if (!(g.modelField & 0x7FFFFFFF)) {
        LogPrintfA(2, "%s(): FileId=0, type=%d", op, int(g.type));
        return false;
    }
    return true;
}

}  // namespace

// Creates or updates the item from the general fields alone; ItCliItemChanged runs only when the
// item existed before.
uint32_t ItCliOnMsg162(const void* record, void*) {
    ItCliGeneral g = General(record, kRecv162);
    if (!CheckGeneral("ItCliOnMsg162", g))
        return 1;
    ItCliContext* context = ItCliGetContext();
    bool existed;
    CItem* item = ItCliItemSetGeneral(context, g, &existed);
    if (existed)
        ItCliItemChanged(item);
    return 1;
}

// Frees any item of that id through Replace, then builds a fresh one from the general fields; no
// change notice is sent here.
uint32_t ItCliOnMsg163(const void* record, void*) {
    ItCliGeneral g = General(record, kRecv163);
    if (!CheckGeneral("ItCliOnMsg163", g))
        return 1;
    ItCliContext* context = ItCliGetContext();
    Replace(context, g.id);
    bool existed;
    ItCliItemSetGeneral(context, g, &existed);
    return 1;
}

// Sets the names of an item the client already holds, reading from field 2: kind 2, quantity 3,
// name 4, count 5 and words 6. An unknown item or a refused name leaves everything as it was.
uint32_t ItCliOnMsg164(const void* record, void*) {
    ItCliContext* context = ItCliGetContext();
    uint32_t id = Field(record, kRecv164, 1);
    CItem* item = FindItem(context, "ItCliOnMsg164", id);
    Names names;
    if (item && ReadNames("ItCliOnMsg164", id, record, kRecv164, 2, &names))
        ApplyNames(context, item, names);
    return 1;
}

// Fields 1-9 are the general part and fields 10-14 the names, and both are checked before the
// context is touched. The model test comes after ReadNames here, so a bad name is logged ahead of
// a zero model.
static void GeneralAndNames(const char* op, const void* record, const uint32_t (&format)[15], bool replace) {
    ItCliGeneral g = General(record, format);
    Names names;
    if (!CheckNewId(op, g.id) || !ReadNames(op, g.id, record, format, 10, &names))
        return;
    if (!(g.modelField & 0x7FFFFFFF)) {
        uint32_t nameWords;
        // Only the first two name units go into the log, as one 32-bit number.
        memcpy(&nameWords, names.name, 4);
        LogPrintfA(2, "%s(): FileId=0, item name=%d. type=%d", op, int(nameWords), int(g.type));
        return;
    }
    ItCliContext* context = ItCliGetContext();
    // For 0x166 the old record goes before the new one is made; 0x165 updates it in place.
    if (replace)
        Replace(context, g.id);
    bool existed;
    CItem* item = ItCliItemSetGeneral(context, g, &existed);
    ApplyNames(context, item, names);
    if (existed)
        ItCliItemChanged(item);
}

// Both formats must hold fields 0 to 14, since GeneralAndNames reads up to field 14.
static_assert(std::size(kRecv165) == 15 && std::size(kRecv166) == 15);

uint32_t ItCliOnMsg165(const void* record, void*) {
    GeneralAndNames("ItCliOnMsg165", record, kRecv165, false);
    return 1;
}

uint32_t ItCliOnMsg166(const void* record, void*) {
    GeneralAndNames("ItCliOnMsg166", record, kRecv166, true);
    return 1;
}

uint32_t ItCliOnMsg13C(const void* record, void*) {
    ItCliContext* context = ItCliGetContext();
    uint32_t id = Field(record, kRecv13C, 1);
    CItem* item = FindItem(context, "ItCliOnMsg13C", id);
    if (!item)
        return 1;
    // Quantity is only taken once the item has its names, because the texts below are rebuilt from
    // the stored base name.
    if (!(item->state & kStateComplete)) {
        LogPrintfA(2, "ItCliOnMsg13C(): item %u has no names yet", id);
        return 1;
    }
    // The quantity is kept in 16 bits; none left there (0, 65,536, ...) is
    // no stack the windows can move or split.
    const uint32_t quantity = Field(record, kRecv13C, 2);
    if (!uint16_t(quantity)) {
        LogPrintfA(2, "ItCliOnMsg13C(): item %u: quantity %u leaves none in 16 bits", id, quantity);
        return 1;
    }
    // Only the low 16 bits are stored, so 65,537 is kept as 1.
    item->quantity = uint16_t(quantity);
    // The single name does not depend on the quantity.
    const uint16_t *full = nullptr, *description = nullptr;
    const CItemModel& a = item->appearance;
    // Rebuilds the full name and the description from the base name, the new quantity, the
    // appearance and the modifiers; the one output given as nullptr is not asked for.
    ItemNameBuild(context->names, item->baseName, item->quantity, a.typeCode, 0, 255, a.flags, a.extra,
                  item->nameArgument, item->modifierCount, item->modifiers, &full, nullptr, &description);
    ItCliItemStoreText(&item->fullName, full);
    ItCliItemStoreText(&item->description, description);
    ItCliItemChanged(item);
    return 1;
}

uint32_t ItCliOnMsg13D(const void* record, void*) {
    ItCliContext* context = ItCliGetContext();
    uint32_t id = Field(record, kRecv13D, 1);
    CItem* item = FindItem(context, "ItCliOnMsg13D", id);
    if (!item)
        return 1;
    // The record carries 32 wide characters; forcing the last one to zero caps the text at 31 and
    // gives wcslen an end.
    constexpr uint32_t kChars = 32;
    wchar_t text[kChars];
    memcpy(text, FieldAt(record, kRecv13D, 2), sizeof text);
    text[kChars - 1] = 0;
    // The text goes into the item's description as a plain text argument,
    // where a character below kTextLiteralFirst would end or split it.
    if (!TextIsLiteral(text)) {
        LogPrintfA(2, "ItCliOnMsg13D(): item %u: the text holds a character below U+%04X", id, kTextLiteralFirst);
        return 1;
    }
    // The old text is freed before the copy replaces it. The copy's size counts the terminator, so
    // 5 characters take 6 wchar_t.
    MemFree(item->customText);
    item->customText = static_cast<wchar_t*>(MEM_ALLOC_COPY(text, sizeof(wchar_t) * (wcslen(text) + 1), 0));
    ItCliItemChanged(item);
    return 1;
}

uint32_t ItCliOnMsg13E(const void* record, void*) {
    // Asks the file table for one file id, taken from field 2, passing field 1 and a count of 1;
    // no item changes.
    uint32_t fileId = Field(record, kRecv13E, 2);
    ItCliFileTableRequest(&ItCliGetContext()->files, Field(record, kRecv13E, 1), 1, &fileId);
    return 1;
}

uint32_t ItCliOnMsg159(const void* record, void*) {
    ItCliContext* context = ItCliGetContext();
    uint32_t id = Field(record, kRecv159, 1);
    if (CItem* item = FindItem(context, "ItCliOnMsg159", id)) {
        ItCliItemSetNameArg(context, item, Field(record, kRecv159, 2));
        ItCliItemChanged(item);
    }
    return 1;
}

uint32_t ItCliOnMsg15A(const void* record, void*) {
    ItCliContext* context = ItCliGetContext();
    // Clears the name argument to 0; an unknown item is passed over without a log line, unlike in
    // 0x159.
    if (CItem* item = ItCliItemFind(context, Field(record, kRecv15A, 1))) {
        ItCliItemSetNameArg(context, item, 0);
        ItCliItemChanged(item);
    }
    return 1;
}

uint32_t ItCliOnMsg15E(const void* record, void*) {
    ItCliContext* context = ItCliGetContext();
    // Keeps only the low 8 bits of field 2 as the profession; no change notice follows.
    if (CItem* item = FindItem(context, "ItCliOnMsg15E", Field(record, kRecv15E, 1)))
        item->profession = uint8_t(Field(record, kRecv15E, 2));
    return 1;
}

uint32_t ItCliOnMsg161(const void* record, void*) {
    // Equal nonzero ids broadcast kItCliEventDeleteSame and do nothing else. Otherwise a nonzero b
    // names an item to free, and a nonzero a is broadcast as kItCliEventDeleteOther. An unknown b
    // ends the handler before a is broadcast.
    const uint32_t a = Field(record, kRecv161, 1);
    const uint32_t b = Field(record, kRecv161, 2);
    if (a && a == b) {
        FrBroadcast(kItCliEventDeleteSame, &a);
        return 1;
    }
    if (b) {
        ItCliContext* context = ItCliGetContext();
        CItem* item = ItCliItemFind(context, b);
        if (!item) {
            LogPrintfA(2, "ItCliOnMsg161(%u, %u): the item is not known", a, b);
            return 1;
        }
        // Out of its slot, the bag it provides, weapon sets and bundles
        // before the record goes.
        ItCliInvForgetItem(context, item);
        ItCliItemFree(context, item);
        // Broadcast after the free and by id only, because the record is gone.
        FrBroadcast(kItCliEventItemDeleted, &b);
    }
    if (a) {
        FrBroadcast(kItCliEventDeleteOther, &a);
    }
    return 1;
}
