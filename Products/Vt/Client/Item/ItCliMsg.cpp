/*
 * Builds and sends the item client's request records, keeps a two-level table of item texts filled
 * by message 13B, and turns several incoming item messages into framework broadcasts for the
 * windows. Every request goes through s_send, which starts as GameMsgSend, can be swapped through
 * ItCliGetSend and is restored by ItCliResetSend. Most requests are plain word records that
 * SendPlain assembles from their format; 70 and 8C carry arrays and use fixed structs whose size
 * is checked against their format. The text table grows rows and cells on demand, and each cell
 * owns four texts that are freed when the cell is set again or the table is freed.
 */
#include "EdError.h"
#include "FrBroadcast.h"
#include "ItCliLocal.h"
#include "ItemMsg.h"
#include "Log.h"
#include "Mem.h"
#include "TextApi.h"
#include <cstring>
#include <initializer_list>
#include <new>

// The item client's request senders, the item text table and the item
// messages that only become UI events for the windows.

using namespace ItemMsgFormat;

// ---- sending

static ItCliSendFn s_send = GameMsgSend;

// Returns the sender by reference, so assigning to it redirects every ItCliSend call until
// ItCliResetSend puts GameMsgSend back.
ItCliSendFn& ItCliGetSend() {
    return s_send;
}

void ItCliResetSend() {
    s_send = GameMsgSend;
}

namespace {

// A format of plain fields: one record word per field, in order.
template <size_t N>
void SendPlain(const char* sender, const uint32_t (&format)[N], std::initializer_list<uint32_t> fields) {
    constexpr uint32_t kMaxWords = 8;
    // Word 0 is format[0], the record's leading word. The remaining words start at 0, and only the
    // first N words are sent.
    uint32_t record[kMaxWords] = {format[0]};
    // N counts the leading word too, so a request with three fields needs a four-entry format and
    // sends 16 bytes. The format's record size must match that exactly.
    ASSERT(fields.size() + 1 == N && N <= kMaxWords);
    ASSERT(GameMsgRecordSize(format) == 4 * N);
    uint32_t i = 1;
    for (uint32_t value : fields)
        record[i++] = value;
    // The sender name is passed along with the byte size and the record.
    s_send(sender, 4 * N, record);
}

}  // namespace

void ItCliSend6B(uint32_t item) {
    SendPlain("ItCliSend6B()", kSend6B, {item});
}

void ItCliSend6C(uint32_t item, uint32_t other, uint32_t value) {
    SendPlain("ItCliSend6C()", kSend6C, {item, other, value});
}

void ItCliSend6D(uint32_t item, uint32_t value, uint32_t bagId, uint32_t value2) {
    SendPlain("ItCliSend6D()", kSend6D, {item, value, bagId, value2});
}

void ItCliSend6F(uint32_t item) {
    SendPlain("ItCliSend6F()", kSend6F, {item});
}

void ItCliSend70(uint32_t item, uint32_t count, const uint32_t* items) {
    // At most four items fit. Item slots past count are sent as 0, and items may be null only when
    // count is 0.
    ASSERT(count <= 4 && (items || !count));
    struct {
        uint32_t id, item, count, items[4];
    } record = {0x70, item, count, {}};
    static_assert(sizeof record == GameMsgRecordSize(kSend70));
    for (uint32_t i = 0; i < count; ++i)
        record.items[i] = items[i];
    s_send("ItCliSend70()", sizeof record, &record);
}

void ItCliSend71(uint32_t item, uint32_t value) {
    // value is sent plus one, the same as the last field of ItCliSend83.
    SendPlain("ItCliSend71()", kSend71, {item, value + 1});
}

void ItCliSend72(uint32_t item, uint32_t other) {
    SendPlain("ItCliSend72()", kSend72, {item, other});
}

void ItCliSend73(uint32_t item, uint32_t value) {
    SendPlain("ItCliSend73()", kSend73, {item, value});
}

void ItCliSend76(uint32_t item) {
    SendPlain("ItCliSend76()", kSend76, {item});
}

void ItCliSend78(uint32_t item, uint32_t bagId, uint32_t slot) {
    SendPlain("ItCliSend78()", kSend78, {item, bagId, slot});
}

void ItCliSend79(uint32_t bagId) {
    SendPlain("ItCliSend79()", kSend79, {bagId});
}

void ItCliSend7A(uint32_t position, uint32_t value) {
    SendPlain("ItCliSend7A()", kSend7A, {position, value});
}

void ItCliSend7B(uint32_t item, uint32_t quantity, uint32_t bagId, uint32_t slot) {
    SendPlain("ItCliSend7B()", kSend7B, {item, quantity, bagId, slot});
}

void ItCliSend7D(uint32_t inventory, uint32_t item, uint32_t other) {
    SendPlain("ItCliSend7D()", kSend7D, {inventory, item, other});
}

void ItCliSend7E() {
    SendPlain("ItCliSend7E()", kSend7E, {});
}

void ItCliSend7F() {
    SendPlain("ItCliSend7F()", kSend7F, {});
}

void ItCliSend80() {
    SendPlain("ItCliSend80()", kSend80, {});
}

void ItCliSend81(uint32_t value) {
    SendPlain("ItCliSend81()", kSend81, {value});
}

void ItCliSend82(uint32_t carried, uint32_t stored) {
    SendPlain("ItCliSend82()", kSend82, {carried, stored});
}

void ItCliSend83(uint32_t item, uint32_t bagId, uint32_t value) {
    SendPlain("ItCliSend83()", kSend83, {item, bagId, value + 1});
}

void ItCliSend84(uint32_t item) {
    SendPlain("ItCliSend84()", kSend84, {item});
}

void ItCliSend85(uint32_t value, uint32_t item) {
    SendPlain("ItCliSend85()", kSend85, {value, item});
}

void ItCliSend86(uint32_t inventory, uint32_t item) {
    SendPlain("ItCliSend86()", kSend86, {inventory, item});
}

void ItCliSend87() {
    SendPlain("ItCliSend87()", kSend87, {});
}

void ItCliSend88() {
    SendPlain("ItCliSend88()", kSend88, {});
}

void ItCliSend8A(uint32_t a, uint32_t b) {
    SendPlain("ItCliSend8A()", kSend8A, {a, b});
}

void ItCliSend8B(uint32_t inventory) {
    SendPlain("ItCliSend8B()", kSend8B, {inventory});
}

void ItCliSend8C(uint32_t inventory, uint32_t pvpItem, uint32_t count, const uint32_t* values, uint32_t value1,
                 uint32_t value2, uint32_t value3) {
    ASSERT(count < 4 && (values || !count));
    // The u16 array's room of four elements lies between its count and
    // the three bytes after it.
    struct {
        uint32_t id, inventory, pvpItem, count;
        uint16_t values[4];
        uint32_t value1, value2, value3;
    } record = {0x8C, inventory, pvpItem, count, {}, value1, value2, value3};
    static_assert(sizeof record == GameMsgRecordSize(kSend8C));
    for (uint32_t i = 0; i < count; ++i)
        record.values[i] = uint16_t(values[i]);
    s_send("ItCliSend8C()", sizeof record, &record);
}

// ---- the item text table

namespace {

// Frees all four texts of a cell and nulls them, so the cell can then be freed or filled again
// without a double free.
void FreeCell(ItCliTextCell* cell) {
    for (uint16_t*& text : cell->texts) {
        MemFree(text);
        text = nullptr;
    }
}

}  // namespace

void ItCliTextTableSet(ItCliContext* context, uint32_t row, uint32_t column, const uint16_t* const texts[4]) {
    ASSERT(row < kItCliTextRowLimit && column < kItCliTextColumnLimit);
    Array<ItCliTextRow*>& rows = context->texts;
    // Missing rows are added as null and created on first use. For example, setting row 5 of an
    // empty table adds rows 0 to 4 as null and then builds row 5.
    while (rows.Count() <= row)
        rows.Add(nullptr);
    // A row is zeroed memory with its object built in place, and ItCliTextTableFree destroys and
    // frees it the same way.
    if (!rows[row]) {
        rows[row] = static_cast<ItCliTextRow*>(MEM_ALLOC(sizeof(ItCliTextRow), kMemZero));
        new (rows[row]) ItCliTextRow;
    }
    Array<ItCliTextCell>& cells = rows[row]->cells;
    // Missing cells are added empty, so cells before the column exist with null texts.
    while (cells.Count() <= column)
        cells.Add(ItCliTextCell{});
    ItCliTextCell& cell = cells[column];
    // The cell's old texts are freed before the new ones are stored. Pointers that
    // ItCliTextTableGet handed out for this cell are no longer valid after this.
    FreeCell(&cell);
    for (uint32_t i = 0; i < 4; ++i)
        ItCliItemStoreText(&cell.texts[i], texts[i]);
}

// Fills texts with the cell's four pointers, which stay owned by the table. An absent row, a null
// row or a column past the row's cells gives four nulls and false. A cell that exists returns true
// even when its texts are null.
bool ItCliTextTableGet(const ItCliContext* context, uint32_t row, uint32_t column, const uint16_t* texts[4]) {
    const ItCliTextRow* r = row < context->texts.Count() ? context->texts[row] : nullptr;
    if (!r || column >= r->cells.Count()) {
        for (uint32_t i = 0; i < 4; ++i)
            texts[i] = nullptr;
        return false;
    }
    for (uint32_t i = 0; i < 4; ++i)
        texts[i] = r->cells[column].texts[i];
    return true;
}

// Frees every cell's texts, destroys and frees each row, then frees the row array, leaving an
// empty table that later sets can grow again.
void ItCliTextTableFree(ItCliContext* context) {
    for (ItCliTextRow* row : context->texts) {
        if (!row)
            continue;
        for (ItCliTextCell& cell : row->cells)
            FreeCell(&cell);
        row->~ItCliTextRow();
        MemFree(row);
    }
    context->texts.Free();
}

uint32_t ItCliOnMsg13B(const void* record, void*) {
    const uint32_t row = GameMsgReadU32(record, GameMsgFieldOffset(kRecv13B, 1));
    const uint32_t column = GameMsgReadU32(record, GameMsgFieldOffset(kRecv13B, 2));
    // A row past the limit is logged, and the message is dropped without changing the table.
    if (row >= kItCliTextRowLimit) {
        LogPrintfA(2, "ItCliOnMsg13B(%u, %u): the row is past the %u the table keeps", row, column,
                   kItCliTextRowLimit);
        return 1;
    }
    // Each text: at most 7 units and a 0, valid as an encoded string; an
    // empty one is no text.
    constexpr uint32_t kUnits = 8;
    // Each text is copied into a local buffer of 8 units, so the terminator and validity checks
    // read the copy rather than the record.
    uint16_t copies[4][kUnits];
    const uint16_t* texts[4];
    for (uint32_t i = 0; i < 4; ++i) {
        memcpy(copies[i], static_cast<const uint8_t*>(record) + GameMsgFieldOffset(kRecv13B, 3 + i), sizeof copies[i]);
        bool terminated = false;
        // A text counts as terminated if any of its 8 units is 0.
        for (uint16_t w : copies[i])
            terminated = terminated || !w;
        // One bad text drops the whole message, so a cell is never half set. An empty text skips
        // the validity check.
        if (!terminated || (copies[i][0] && !TextIsValid(copies[i]))) {
            LogPrintfA(2, "ItCliOnMsg13B(%u, %u): text %u is not a valid text", row, column, i + 1);
            return 1;
        }
        // An empty text is passed as null rather than as an empty string.
        texts[i] = copies[i][0] ? copies[i] : nullptr;
    }
    ItCliTextTableSet(ItCliGetContext(), row, column, texts);
    return 1;
}

// ---- messages passed on to the windows

namespace {

// The record type is deduced from the event code, so callers can pass a braced initializer of the
// event's struct.
template <class Record>
void Announce(FrEvent<const Record*> code, const Record& record) {
    FrBroadcast(code, &record);
}

template <size_t N>
uint32_t Word(const void* record, const uint32_t (&format)[N], uint32_t field) {
    return GameMsgReadU32(record, GameMsgFieldOffset(format, field));
}

// The two fields and the three words of the u32[3] array's 12-byte room;
// words past the array's count are 0.
template <size_t N>
void AnnounceBlock(FrEvent<const ItCliBlockEvent*> code, const void* record, const uint32_t (&format)[N]) {
    // Field 3 is the array's count and field 4 its start, and at most three words are read
    // whatever the count. A count of 2 gives {w0, w1, 0}; a count of 9 gives the three words in
    // the room.
    const uint32_t count = Word(record, format, 3);
    const uint32_t room = GameMsgFieldOffset(format, 4);
    uint32_t block[3] = {};
    for (uint32_t i = 0; i < 3 && i < count; ++i)
        block[i] = GameMsgReadU32(record, room + 4 * i);
    Announce(code, {Word(record, format, 1), Word(record, format, 2), {block[0], block[1], block[2]}});
}

}  // namespace

uint32_t ItCliOnMsg139(const void* record, void*) {
    Announce(kItCliEventBookClosed, {Word(record, kRecv139, 1)});
    return 1;
}

uint32_t ItCliOnMsg13A(const void* record, void*) {
    Announce(kItCliEventBookOpened, {Word(record, kRecv13A, 1), Word(record, kRecv13A, 2)});
    return 1;
}

uint32_t ItCliOnMsg13F(const void* record, void*) {
    // Only a field 1 of 3 is passed on, with 0 as the event's first value and field 2 as its
    // second.
    if (Word(record, kRecv13F, 1) == 3)
        Announce(kItCliEventWeaponSetRefused, {0, Word(record, kRecv13F, 2)});
    return 1;
}

// Message 140 is accepted and ignored.
uint32_t ItCliOnMsg140(const void*, void*) {
    return 1;
}

uint32_t ItCliOnMsg158(const void* record, void*) {
    Announce(kItCliEventSkillTome, {Word(record, kRecv158, 1), Word(record, kRecv158, 2), Word(record, kRecv158, 3)});
    return 1;
}

uint32_t ItCliOnMsg15F(const void* record, void*) {
    const uint32_t a = Word(record, kRecv15F, 1);
    // Announced only when field 1 is nonzero and equals field 2.
    if (a && a == Word(record, kRecv15F, 2))
        Announce(kItCliEventItemReplaced, {a});
    return 1;
}

uint32_t ItCliOnMsg167(const void* record, void*) {
    AnnounceBlock(kItCliEventKitUse, record, kRecv167);
    return 1;
}

uint32_t ItCliOnMsg168(const void*, void*) {
    // The record is not read; only the event code is broadcast.
    FrBroadcast(kItCliEventSalvageClosed);
    return 1;
}

uint32_t ItCliOnMsg169(const void*, void*) {
    FrBroadcast(kItCliEventKitUnread);
    return 1;
}

uint32_t ItCliOnMsg16A(const void*, void*) {
    FrBroadcast(kItCliEventKitConfirm);
    return 1;
}

uint32_t ItCliOnMsg16B(const void* record, void*) {
    Announce(kItCliEventKitConfirmValue, {Word(record, kRecv16B, 1)});
    return 1;
}

uint32_t ItCliOnMsg16D(const void* record, void*) {
    Announce(kItCliEventUpgradeOpened, {Word(record, kRecv16D, 1), Word(record, kRecv16D, 2)});
    return 1;
}

uint32_t ItCliOnMsg16E(const void* record, void*) {
    AnnounceBlock(kItCliEventUpgradeResult, record, kRecv16E);
    return 1;
}

uint32_t ItCliOnMsg16F(const void*, void*) {
    FrBroadcast(kItCliEventUpgradeClosed);
    return 1;
}

uint32_t ItCliOnMsg170(const void*, void*) {
    FrBroadcast(kItCliEventUpgradeUnread);
    return 1;
}

uint32_t ItCliOnMsg171(const void* record, void*) {
    Announce(kItCliEventUpgradeUnreadValue, {Word(record, kRecv171, 1)});
    return 1;
}
