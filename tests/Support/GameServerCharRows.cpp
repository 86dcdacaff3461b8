/*
 * Turns the character-area client messages into receive rows and registers them once on the server
 * side of the game protocol, so that the game double records them. Each row is a list of format
 * words: the message id, then one code per field. The routine of every row, Checked, compares the
 * record the double last read with the size from GameServerCharRecordSize. Only a record of the
 * matching size goes on to the double's own routine. That size comes from kFixedSizes when the id
 * is there, and otherwise from counting the row's fields.
 */
#include "GameServerCharRows.h"
#include "GameServerDouble.h"
#include <iterator>

namespace {

// Field codes: agent 0x10, u8 0x104, u16 0x204, u32 0x404, pos 0x12 (its
// plane follows as a u32), a counted list is its count code and 0x06, a
// string of n units is (n << 8) + 0x17.
const uint32_t k0E[] = {0x0E, 0x10, 0x404, 0x404};
const uint32_t k0F[] = {0x0F, 0x10, 0x404, 0x404};
// 0x102B followed by 0x06 is a counted list, and k10 carries two of them. Its size therefore comes
// from kFixedSizes (144), not from counting words.
const uint32_t k10[] = {0x10, 0x10, 0x102B, 0x06, 0x102B, 0x06};
const uint32_t k12[] = {0x12, 0x404};
const uint32_t k13[] = {0x13, 0x404};
const uint32_t k14[] = {0x14};
const uint32_t k16[] = {0x16, 0x404, 0x104};
const uint32_t k17[] = {0x17, 0x10, 0x404};
const uint32_t k18[] = {0x18, 0x10, 0x10};
const uint32_t k19[] = {0x19, 0x10};
const uint32_t k1B[] = {0x1B, 0x404};
const uint32_t k1C[] = {0x1C, 0x10, 0x404};
const uint32_t k1E[] = {0x1E, 0x10, 0x12, 0x404};
const uint32_t k1F[] = {0x1F, 0x12, 0x404};
const uint32_t k20[] = {0x20, 0x10, 0x404, 0x404, 0x10};
const uint32_t k21[] = {0x21, 0x10, 0x404, 0x404};
const uint32_t k23[] = {0x23, 0x204};
const uint32_t k24[] = {0x24, 0x204};
const uint32_t k25[] = {0x25, 0x104};
const uint32_t k26[] = {0x26, 0x10, 0x404};
const uint32_t k27[] = {0x27, 0x10, 0x404};
const uint32_t k28[] = {0x28, 0x104, 0x10};
const uint32_t k2A[] = {0x2A, 0x10, 0x404};
const uint32_t k2B[] = {0x2B, 0x10, 0x404, 0x404};
const uint32_t k2C[] = {0x2C, 0x10, 0x104};
const uint32_t k2D[] = {0x2D, 0x10, 0x404, 0x404, 0x104};
const uint32_t k2E[] = {0x2E};
const uint32_t k2F[] = {0x2F, 0x404};
const uint32_t k30[] = {0x30, 0x404};
const uint32_t k31[] = {0x31, 0x404, 0x102B, 0x06};
const uint32_t k32[] = {0x32, 0x404, 0x104};
const uint32_t k34[] = {0x34};
const uint32_t k35[] = {0x35, 0x404};
const uint32_t k36[] = {0x36, 0x404};
const uint32_t k37[] = {0x37, 0x10, 0x404};
const uint32_t k38[] = {0x38, 0x104};
const uint32_t k39[] = {0x39, 0x10};
const uint32_t k3A[] = {0x3A, 0x404, 0x104, 0x042B, 0x06};
const uint32_t k3B[] = {0x3B, 0x404, 0x104, 0x404};
const uint32_t k3C[] = {0x3C, 0x404, 0x2017, 0x0617};
const uint32_t k3D[] = {0x3D, 0x404, 0x042B, 0x06};
const uint32_t k3E[] = {0x3E, 0x404, 0x104, 0x104, 0x104, 0x104, 0x104, 0x204, 0x104};
const uint32_t k3F[] = {0x3F, 0x10, 0x104};
const uint32_t k40[] = {0x40, 0x404, 0x042B, 0x06};
const uint32_t k41[] = {0x41, 0x404};
const uint32_t k42[] = {0x42, 0x404};
const uint32_t k43[] = {0x43, 0x12, 0x404, 0x12, 0x404};
const uint32_t k44[] = {0x44, 0x12, 0x404};
const uint32_t k45[] = {0x45, 0x10, 0x104};
const uint32_t k46[] = {0x46, 0x404, 0x404};
const uint32_t k47[] = {0x47, 0x10, 0x104};
const uint32_t k48[] = {0x48, 0x10};
const uint32_t k49[] = {0x49, 0x104};
const uint32_t k4A[] = {0x4A, 0x404};
const uint32_t k4B[] = {0x4B, 0x1000B, 0x06};
const uint32_t k4C[] = {0x4C, 0x404, 0x404, 0x10, 0x104};
const uint32_t k4D[] = {0x4D, 0x12, 0x404};
const uint32_t k4E[] = {0x4E, 0x12, 0x404};
const uint32_t k4F[] = {0x4F, 0x10};
const uint32_t k50[] = {0x50, 0x104, 0x404, 0x102B, 0x06, 0x404, 0x102B, 0x06};
const uint32_t k51[] = {0x51, 0x104};
const uint32_t k52[] = {0x52, 0x104, 0x104, 0x404, 0x102B, 0x06, 0x404, 0x102B, 0x06};
const uint32_t k53[] = {0x53, 0x104, 0x404, 0x102B, 0x06, 0x100B, 0x06, 0x404, 0x102B, 0x06, 0x100B, 0x06};
const uint32_t k54[] = {0x54, 0x104, 0x7A17};
const uint32_t k55[] = {0x55, 0x104, 0x204, 0x104};
const uint32_t k56[] = {0x56, 0x10, 0x104, 0x204, 0x104};
const uint32_t k57[] = {0x57, 0x10, 0x104};
const uint32_t k58[] = {0x58, 0x10, 0x404};
const uint32_t k59[] = {0x59, 0x404};
const uint32_t k5A[] = {0x5A, 0x404, 0x404, 0x104, 0x104, 0x104, 0x104, 0x104};
const uint32_t k5B[] = {0x5B, 0x404};
const uint32_t k5C[] = {0x5C, 0x204, 0x404};
const uint32_t k5D[] = {0x5D, 0x404, 0x404};
const uint32_t k5E[] = {0x5E, 0x404};
const uint32_t k5F[] = {0x5F};
const uint32_t k60[] = {0x60};
const uint32_t k61[] = {0x61, 0x404};
const uint32_t k62[] = {0x62, 0x10, 0x404, 0x404, 0x404};
const uint32_t k63[] = {0x63, 0x10, 0x082B, 0x06};
const uint32_t k64[] = {0x64, 0x10, 0x404, 0x404, 0x404, 0x404};
const uint32_t k65[] = {0x65, 0x10, 0x404, 0x404, 0x404};
const uint32_t k66[] = {0x66, 0x104, 0x104};
const uint32_t k67[] = {0x67, 0x2017};
const uint32_t k68[] = {0x68, 0x2017, 0x104};
const uint32_t kC7[] = {0xC7, 0x2017, 0x104};

// The records the server reads with lists and strings at their full room;
// every other character message is 4 bytes of id and 4 per field (8 for
// a position).
const struct {
    // size is the whole record in bytes, id included. An entry here overrides the field count in
    // GameServerCharRecordSize, because that count gives only 4 bytes to each list or string code.
    uint32_t id, size;
} kFixedSizes[] = {{0x10, 144}, {0x31, 76},  {0x3A, 32},  {0x3C, 84},  {0x3E, 36},  {0x43, 28}, {0x4B, 264},
                   {0x50, 152}, {0x52, 156}, {0x53, 192}, {0x54, 252}, {0x63, 44},  {0xC7, 72}};

// user is the registered double, so it is cast first to its ServerDouble base and then down to
// GameServerDouble. The bytes checked are those of the double's LastRecord, not of record.
uint32_t Checked(const void* record, void* user) {
    auto* double_ = static_cast<GameServerDouble*>(static_cast<ServerDouble*>(user));
    std::vector<uint8_t> r = double_->LastRecord();
    // The id is read from the record's first two bytes, low byte first. An id without a known size
    // gives 0, and a record holding its id is never 0 bytes long, so it is rejected as well.
    uint32_t id = r[0] | r[1] << 8;
    // On a size mismatch the routine returns 0 without calling the double's Record routine. On a
    // match it defers to that common routine, which handles the record like the double's other
    // rows.
    if (r.size() != GameServerCharRecordSize(id))
        return 0;
    return GameServerDouble::Record(record, user);
}

// Each row gives its format words, their count with the id included, and Checked as its handler.
#define ROW(f) {f, uint32_t(std::size(f)), Checked}
const MsgRecvRow kRows[] = {
    ROW(k0E), ROW(k0F), ROW(k10), ROW(k12), ROW(k13), ROW(k14), ROW(k16), ROW(k17), ROW(k18), ROW(k19),
    ROW(k1B), ROW(k1C), ROW(k1E), ROW(k1F), ROW(k20), ROW(k21), ROW(k23), ROW(k24), ROW(k25), ROW(k26),
    ROW(k27), ROW(k28), ROW(k2A), ROW(k2B), ROW(k2C), ROW(k2D), ROW(k2E), ROW(k2F), ROW(k30), ROW(k31),
    ROW(k32), ROW(k34), ROW(k35), ROW(k36), ROW(k37), ROW(k38), ROW(k39), ROW(k3A), ROW(k3B), ROW(k3C),
    ROW(k3D), ROW(k3E), ROW(k3F), ROW(k40), ROW(k41), ROW(k42), ROW(k43), ROW(k44), ROW(k45), ROW(k46),
    ROW(k47), ROW(k48), ROW(k49), ROW(k4A), ROW(k4B), ROW(k4C), ROW(k4D), ROW(k4E), ROW(k4F), ROW(k50),
    ROW(k51), ROW(k52), ROW(k53), ROW(k54), ROW(k55), ROW(k56), ROW(k57), ROW(k58), ROW(k59), ROW(k5A),
    ROW(k5B), ROW(k5C), ROW(k5D), ROW(k5E), ROW(k5F), ROW(k60), ROW(k61), ROW(k62), ROW(k63), ROW(k64),
    ROW(k65), ROW(k66), ROW(k67), ROW(k68), ROW(kC7),
};
#undef ROW

}  // namespace

// kFixedSizes is searched before kRows, so a listed id never falls through to the field count.
uint32_t GameServerCharRecordSize(uint32_t id) {
    for (const auto& f : kFixedSizes)
        if (f.id == id)
            return f.size;
    for (const MsgRecvRow& row : kRows) {
        if (row.format[0] != id)
            continue;
        // The count starts at 4 for the id. Example: k1E {0x1E, 0x10, 0x12, 0x404} gives 4 + 4 + 8
        // + 4 = 20 bytes, and k14 with no fields gives 4.
        uint32_t size = 4;
        for (uint32_t i = 1; i < row.wordCount; ++i)
            size += row.format[i] == 0x12 ? 8 : 4;
        return size;
    }
    return 0;
}

void GameServerCharRowsRegister() {
    // A function-local static runs the lambda only once, even when callers arrive on several
    // threads. The double's own rows are registered before these character rows are added.
    static const bool registered = [] {
        GameServerDouble::RegisterOnce();
        // These rows go on the server side of the game protocol, with no send rows (null, 0) and
        // kRows as the receive rows.
        MsgChannelRegister(kMsgProtocolGame, kMsgSideServer, nullptr, 0, kRows, uint32_t(std::size(kRows)));
        return true;
    }();
    (void)registered;
}
