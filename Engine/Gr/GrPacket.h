#pragma once
#include <cstdint>

// Command packets: everything the graphics layer asks of a back end. Packets
// lie back to back in a queue, each starting with its byte size (header
// included; a multiple of 4) and its type; the payload follows.
struct GrPacket {
    uint32_t size;
    uint32_t type;  // 0-34
};

enum : uint32_t {
    kGrPacketAdapterQuery = 26,
    kGrPacketModeQuery = 27,
};

// What a back end answers for a packet.
enum GrResult : uint32_t {
    kGrResultDone = 0,
    kGrResultSettingsFailed = 1,
    kGrResultDeviceLost = 2,
    kGrResultTargetNotSwitched = 3,
    kGrResultNoDevice = 4,     // also: adapter index out of range
    kGrResultNoDirect3D = 5,
    kGrResultModeOutOfRange = 6,
    kGrResultNotSupported = 7,
    kGrResultOutOfVideoMemory = 8,
    kGrResultFailed = 9,
};

// Packets 26 and 27 are handed to the back end directly, need no device and
// are answered before the call returns: the out pointers are the caller's.
// Every out pointer may be null, except the four of the mode query.
struct GrPacketAdapterQuery {
    GrPacket header;  // type 26
    uint32_t adapter;
    uint32_t nameLength;  // characters, terminator included
    wchar_t* name;
    uint32_t* capabilityFlags;
    uint32_t* videoMemoryBytes;
};

struct GrPacketModeQuery {
    GrPacket header;  // type 27
    uint32_t adapter;
    uint32_t mode;
    uint32_t* width;
    uint32_t* height;
    uint32_t* bits;  // 16 or 24
    uint32_t* refreshRate;
};

#if defined(__i386__)
static_assert(sizeof(GrPacketAdapterQuery) == 28);
static_assert(sizeof(GrPacketModeQuery) == 32);
#endif
