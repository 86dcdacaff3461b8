/*
 * Turns outgoing messages into wire bytes, and incoming wire bytes into message records, both by
 * the channel's format rows. Sending reads a word-form or record-form message through CInput and
 * packs its whole wire form. It writes that into the connection's output buffer and queues the
 * connection on its flush group. Receiving reads the decrypted input through MsgBitReader and
 * fills the connection's record field by field. MsgParseState keeps the position, so a message
 * split across blocks resumes where it stopped, and each finished record goes to the row's
 * handler.
 */
#include "EdError.h"
#include "MsgLocal.h"
#include "Str.h"
#include <cstring>

// Reports the caller's line rather than this one, so the assertion points at the check that
// failed.
[[noreturn]] static void DefError(uint32_t id, int line) {
    char message[64];
    StrPrintfA(message, sizeof(message), "MsgDefErr: %u", id);
    AssertFail(message, __FILE__, line);
}

// Copies rather than casts, so p need not be aligned. The value comes out in host order.
static uint32_t LoadU32(const uint8_t* p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

// Writes the lowest byte first whatever the host order: PutLe(out, 0x1234, 2) writes 34 12.
static void PutLe(uint8_t* out, uint32_t value, uint32_t bytes) {
    for (uint32_t k = 0; k < bytes; ++k)
        out[k] = uint8_t(value >> (8 * k));
}

namespace {

// The caller's message in either of its two forms. Every read checks
// against the end: a message shorter than its format is a bug of the
// sender, reported with the id.
struct CInput {
    const uintptr_t* words;  // word form, or null
    const uint8_t* bytes;    // record form
    uint32_t at;             // words or bytes used
    uint32_t size;           // words or bytes given
    uint32_t id;

    bool Record() const { return !words; }
    void Need(uint32_t n, int line) const {
        if (n > size - at)
            DefError(id, line);
    }
    // One value: a word, or four bytes of the record.
    uint32_t Value() {
        if (Record()) {
            Need(4, __LINE__);
            uint32_t v = LoadU32(bytes + at);
            at += 4;
            return v;
        }
        Need(1, __LINE__);
        return uint32_t(words[at++]);
    }
    // n bytes inline in the record, or behind a pointer word.
    const uint8_t* Bytes(uint32_t n, uint32_t room) {
        if (Record()) {
            Need(room, __LINE__);
            const uint8_t* p = bytes + at;
            at += room;
            return p;
        }
        Need(1, __LINE__);
        const auto* p = reinterpret_cast<const uint8_t*>(words[at++]);
        ASSERT(p || !n);
        return p;
    }
};

}  // namespace

// The wire form of one message, built whole and then written: a message
// the channel accepted is at most 8192 bytes in its record form, which no
// wire form exceeds.
static void Pack(CMsgConn* c, CInput* in) {
    const MsgSendRow* row = MsgChannelSendRow(c->channel, in->id);
    uint8_t wire[8192];
    uint32_t n = 0;
    PutLe(wire, in->id, 2);
    n = 2;
    uint32_t counted = 0, room = 0;
    uint32_t groupStart = 0, repeats = 0, done = 0, groupInputStart = 0, groupRoom = 0;
    for (uint32_t i = 1; i < row->wordCount; ++i) {
        uint32_t code = row->format[i];
        uint32_t kind = MsgFieldKindOf(code), shift = MsgFieldShiftOf(code), p = MsgFieldParamOf(code);
        switch (kind) {
        case kMsgKindU32:
        case kMsgKindWords1:
        case kMsgKindWords2:
        case kMsgKindWords3:
            // Kind 0 sends one word and kinds 1-3 send that many words, so kind 3 writes 12 bytes.
            for (uint32_t w = 0; w < (kind ? kind : 1); ++w) {
                PutLe(wire + n, in->Value(), 4);
                n += 4;
            }
            break;
        case kMsgKindInt:
        case kMsgKindInt2:
            // Only the low p bytes go out: MsgFieldU16 (p 2) with value 0x12345 writes 45 23.
            PutLe(wire + n, in->Value(), p);
            n += p;
            break;
        case kMsgKindBytes:
        case kMsgKindBytes2:
            memcpy(wire + n, in->Bytes(p, p), p);
            n += p;
            break;
        case kMsgKindCount: {
            uint32_t count = in->Value();
            ASSERT(count <= p);
            PutLe(wire + n, count, 2);
            n += 2;
            // counted is the byte count that goes on the wire, and room is what the record
            // reserves. With shift 1, p 10 and count 3, the array sends 6 bytes and skips 20 in
            // the record.
            counted = count << shift;
            room = p << shift;
            break;
        }
        case kMsgKindArray:
        case kMsgKindArray2:
            memcpy(wire + n, in->Bytes(counted, room), counted);
            n += counted;
            break;
        case kMsgKindWstr: {
            // The string ends at its first zero unit, which must lie within the p units of room.
            // The wire holds the u16 unit count and then the units, with no terminator.
            const uint8_t* text = in->Bytes(2 * p, 2 * p);
            // Units are read bytewise: a record's strings need not be aligned.
            uint32_t units = 0;
            while (units < p && (text[2 * units] | text[2 * units + 1]))
                ++units;
            ASSERT(units < p);
            PutLe(wire + n, units, 2);
            n += 2;
            for (uint32_t u = 0; u < units; ++u) {
                // The word form points at the system's wide characters.
                uint16_t unit = in->Record() ? uint16_t(text[2 * u] | text[2 * u + 1] << 8)
                                             : uint16_t(reinterpret_cast<const wchar_t*>(text)[u]);
                PutLe(wire + n + 2 * u, unit, 2);
            }
            n += 2 * units;
            break;
        }
        // The repetition count is one wire byte. The group's first code and input position are
        // kept for rewinding and for the record adjustment after the loop. With a count of zero,
        // no group field is read and the loop ends.
        case kMsgKindRepeat: {
            repeats = in->Value();
            ASSERT(repeats <= p);
            wire[n++] = uint8_t(repeats);
            groupStart = i + 1;
            groupInputStart = in->at;
            groupRoom = p;
            if (!repeats) {
                if (in->Record())
                    in->at = in->size;  // the room of every repetition goes unused
                i = row->wordCount;
            }
            continue;
        }
        default:
            ASSERT(false);  // codes were checked when the row was registered
        }
        // After the format's last code, the group runs again until done reaches repeats. With 3,
        // it rewinds after the first and second passes and stops after the third.
        if (i + 1 == row->wordCount && repeats && ++done < repeats) {
            i = groupStart - 1;  // the loop's step brings it back to the group start
        }
    }
    // used covers the passes actually made, and scaling by groupRoom / repeats steps over the room
    // the record reserves. For an 8-byte group with 2 passes and room 5, used is 16 and at moves
    // 40. The 64-bit product keeps the multiplication from wrapping.
    if (repeats && in->Record()) {
        // The record holds room for the group's largest count.
        uint64_t used = in->at - groupInputStart;
        in->at = groupInputStart + uint32_t(used * groupRoom / repeats);
    }
    if (in->at != in->size)
        DefError(in->id, __LINE__);
    MsgConnWrite(c, wire, n);
}

// Queues the connection so its group's next flush sends the buffered output.
static void AfterSend(CMsgConn* c) {
    if (c->group)
        ListInsert(&c->group->pending, c, kListBefore, nullptr);
}

void MsgConnSend(CMsgConn* connection, const uintptr_t* words, uint32_t wordCount) {
    ASSERT(connection && words);
    ASSERT(wordCount);
    // Before the key exchange, or after a send failure, the message is dropped without a report.
    if (connection->state != 2 || !connection->sendOk)
        return;
    CInput in = {words, nullptr, 1, wordCount, uint32_t(words[0])};
    Pack(connection, &in);
    AfterSend(connection);
}

void MsgConnSendPacked(CMsgConn* connection, uint32_t byteSize, const void* record) {
    ASSERT(connection && record);
    ASSERT(byteSize >= 4);
    if (connection->state != 2 || !connection->sendOk)
        return;
    const auto* bytes = static_cast<const uint8_t*>(record);
    CInput in = {nullptr, bytes, 4, byteSize, LoadU32(bytes)};
    Pack(connection, &in);
    AfterSend(connection);
}

// Fills bits a byte at a time, each new byte above those held, until bitCount bits are buffered,
// so bytes 34 12 read as 16 bits give 0x1234. If the input runs out first, it returns 0 and keeps
// what it buffered, so the same call succeeds after the next block.
uint32_t MsgBitRead(MsgBitReader* reader, uint32_t bitCount, const void* mask, void* output, uint32_t outputBytes) {
    ASSERT(reader && bitCount <= 32 && outputBytes <= 4);
    while (reader->count < bitCount) {
        if (reader->next == reader->end)
            return 0;
        reader->bits |= uint32_t(*reader->next++) << reader->count;
        reader->count += 8;
    }
    auto* out = static_cast<uint8_t*>(output);
    const auto* m = static_cast<const uint8_t*>(mask);
    for (uint32_t k = 0; k < outputBytes; ++k)
        out[k] = uint8_t(reader->bits >> (8 * k)) & (m ? m[k] : 0xFF);
    // Shifting a u32 by 32 is undefined, so a full-word read clears bits directly.
    reader->bits = bitCount == 32 ? 0 : reader->bits >> bitCount;
    reader->count -= bitCount;
    return 1;
}

// Raw bytes into the record, resuming at progress. Every read of the
// parser is whole bytes, so nothing is buffered between values and the
// bytes can be copied as they stand.
static bool ReadBytes(MsgBitReader* r, MsgParseState* ps, uint32_t n) {
    ASSERT(!r->count);
    uint32_t available = uint32_t(r->end - r->next);
    // Copies only what this block holds. progress lives in the parse state, so a field split
    // across blocks continues at its next byte.
    uint32_t take = n - ps->progress < available ? n - ps->progress : available;
    memcpy(ps->out + ps->progress, r->next, take);
    r->next += take;
    ps->progress += take;
    return ps->progress == n;
}

// Fields of the message in progress until it is complete (1), the input
// ends inside it (2) or the data breaks its format (0).
static uint32_t ParseFields(CMsgConn* c) {
    MsgParseState* ps = &c->parse;
    MsgBitReader* r = &c->reader;
    const MsgRecvRow* row = ps->row;
    for (;;) {
        // At the end of the format, a group with passes left rewinds to its first code; otherwise
        // the message is complete.
        if (ps->cursor == row->wordCount) {
            if (ps->repeatsLeft > 1) {
                --ps->repeatsLeft;
                ps->cursor = ps->groupStart;
                continue;
            }
            return 1;
        }
        uint32_t code = row->format[ps->cursor];
        uint32_t kind = MsgFieldKindOf(code), shift = MsgFieldShiftOf(code), n = MsgFieldParamOf(code);
        switch (kind) {
        case kMsgKindU32:
            if (!MsgBitRead(r, 32, nullptr, ps->out, 4))
                return 2;
            ps->out += 4;
            break;
        case kMsgKindWords1:
        case kMsgKindWords2:
        case kMsgKindWords3:
            // progress counts the words already stored, so a block that ends between them resumes
            // with the next word.
            while (ps->progress < kind) {
                if (!MsgBitRead(r, 32, nullptr, ps->out + 4 * ps->progress, 4))
                    return 2;
                ++ps->progress;
            }
            ps->out += 4 * kind;
            break;
        case kMsgKindInt:
        case kMsgKindInt2: {
            // Reads into a zeroed value so the record slot holds the field zero-extended: n 2 with
            // bytes 34 12 stores 0x00001234.
            uint8_t value[4] = {};
            if (!MsgBitRead(r, 8 * n, nullptr, value, n))
                return 2;
            memcpy(ps->out, value, 4);
            ps->out += 4;
            break;
        }
        case kMsgKindBytes:
        case kMsgKindBytes2:
            if (!ReadBytes(r, ps, n))
                return 2;
            ps->out += n;
            break;
        case kMsgKindCount: {
            uint8_t value[4] = {};
            if (!MsgBitRead(r, 16, nullptr, value, 2))
                return 2;
            uint32_t count = LoadU32(value);
            // A count above the format's maximum would overrun the record's room, so the message
            // is refused.
            if (count > n)
                return 0;
            memcpy(ps->out, &count, 4);
            ps->out += 4;
            ps->length = count << shift;
            ps->room = n << shift;
            break;
        }
        case kMsgKindArray:
        case kMsgKindArray2:
            // Only the sent length is read, but out moves by the full room, so the next field
            // lands at its fixed place.
            if (!ReadBytes(r, ps, ps->length))
                return 2;
            ps->out += ps->room;
            break;
        case kMsgKindWstr:
            // stage marks that the length was read, so a split string resumes with its units.
            if (!ps->stage) {
                uint8_t value[4] = {};
                if (!MsgBitRead(r, 16, nullptr, value, 2))
                    return 2;
                ps->length = LoadU32(value);
                if (ps->length >= n)
                    return 0;
                ps->stage = 1;
            }
            if (!ReadBytes(r, ps, 2 * ps->length))
                return 2;
            ASSERT(ps->length + 1 <= n);
            // The terminator follows the units, and out moves by the whole 2n slot. For n 20 and
            // length 5, it reads 10 bytes, zeroes bytes 10-11 and advances 40.
            ps->out[2 * ps->length] = 0;
            ps->out[2 * ps->length + 1] = 0;
            ps->out += 2 * n;
            ps->stage = 0;
            break;
        case kMsgKindRepeat: {
            uint8_t value = 0;
            if (!MsgBitRead(r, 8, nullptr, &value, 1))
                return 2;
            if (value > n)
                return 0;
            uint32_t repeats = value;
            memcpy(ps->out, &repeats, 4);
            ps->out += 4;
            // No group fields follow a count of zero, so the message ends here.
            if (!repeats)
                return 1;
            ps->repeatsLeft = repeats;
            ps->groupStart = ps->cursor + 1;
            break;
        }
        default:
            ASSERT(false);  // checked at registration
        }
        ps->progress = 0;
        ++ps->cursor;
    }
}

uint32_t MsgConnParse(CMsgConn* connection, void* user) {
    CMsgConn* c = connection;
    MsgParseState* ps = &c->parse;
    for (;;) {
        if (!ps->row) {
            uint8_t value[4] = {};
            // Input that ends between messages, or inside an id whose first byte stays buffered,
            // is not a failure.
            if (!MsgBitRead(&c->reader, 16, nullptr, value, 2))
                return 1;
            uint32_t id = LoadU32(value);
            const MsgRecvRow* row = MsgChannelRecvRow(c->channel, id);
            // The wire carries no length, so an unknown id leaves no way to skip the message.
            if (!row)
                return 0;
            *ps = MsgParseState{};
            ps->row = row;
            ps->cursor = 1;
            memcpy(c->record, &id, 4);
            ps->out = c->record + 4;
        }
        switch (ParseFields(c)) {
        case 0:
            return 0;
        case 2:
            return 1;
        }
        ASSERT(ps->out <= c->record + c->recordSize);
        const MsgRecvRow* row = ps->row;
        // Cleared before the handler runs, so the next pass reads a new id.
        ps->row = nullptr;
        if (!row->handler(c->record, user))
            return 0;
    }
}
