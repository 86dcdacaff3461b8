#pragma once
#include "Array.h"
#include <cstdint>

// The grammar of a cinematic's command stream: which arguments follow each
// opcode, in which wire type, and into which word of the decoded command
// each goes. The stream comes from content and servers, so a command that
// cannot be decoded is refused, never asserted.

namespace CiCommand {

constexpr uint32_t kOpcodeCount = 95;
constexpr uint32_t kSlotEnd = 24;
constexpr uint32_t kSlotExtended = 23;  // read only for the extended form

enum WireType : uint8_t {
    kWireU8 = 0,
    kWireU16 = 1,
    kWireU32 = 2,
    kWireString = 3,  // zero-terminated UTF-16, inline
    kWireCode = 4,    // a second 32-bit code, read as kWireU32
};

struct CEntry {
    uint8_t argument;
    uint8_t slot;  // kSlotEnd ends the grammar
    uint8_t wire;  // WireType
};

struct CCommand {
    uint32_t words[8];  // integers, or floats by their bits, by slot
};

}  // namespace CiCommand

// The opcode's grammar, ended by an entry of slot kSlotEnd; null for an
// opcode without one, including any above 94.
const CiCommand::CEntry* CiCommandGetGrammar(uint32_t opcode);

// Turns a raw argument into the word its slot names. False for a slot that
// has no word.
bool CiCommandStoreSlot(CiCommand::CCommand* command, uint32_t slot, uint32_t raw);

// Decodes the command at the start of bytes. Strings are appended, each with
// its terminator, to pool, and the command holds their positions there. On
// success *consumed is the command's length. False, with a log line, when
// the opcode has no grammar or the bytes end inside an argument; the pool is
// then as it was.
bool CiCommandDecode(const uint8_t* bytes, uint32_t size, bool extended, CiCommand::CCommand* command,
                     uint32_t* consumed, Array<wchar_t>* pool);
