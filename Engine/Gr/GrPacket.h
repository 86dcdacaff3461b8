#pragma once
#include <cstdint>
#include "ImgFmt.h"

// Command packets: everything the graphics layer asks of a back end. A
// packet is {u32 byte size, u32 type, payload} in little-endian words, and
// packets lie back to back in a queue with no padding. The sizes below are
// the 32-bit client's; the out pointers, the callback table, the copy
// routine and the destination are pointer-wide, so a 64-bit build carries
// 4 more bytes for each of them. Fields are 4-aligned in every build.

enum GrPacketType : uint32_t {
    kGrPacketClear = 0,
    kGrPacketClipPlanes = 1,
    kGrPacketDestroyWindow = 2,
    kGrPacketCopyToTexture = 3,
    kGrPacketCursor = 4,
    kGrPacketDestroyDevice = 5,
    kGrPacketDisableCaps = 6,
    kGrPacketDescription = 7,
    kGrPacketWindow = 8,
    kGrPacketFog = 9,
    kGrPacketFogRange = 10,
    kGrPacketInputMethod = 11,
    kGrPacketCreateDevice = 12,
    kGrPacketReset = 13,
    kGrPacketPerfOverlay = 14,
    kGrPacketEndFrame = 15,
    kGrPacketReadPixels = 16,
    kGrPacketApplySettings = 17,
    kGrPacketRenderTarget = 18,
    kGrPacketViewport = 20,
    kGrPacketDrawBatch = 21,
    kGrPacketTextureSet = 22,
    kGrPacketDrawDynamic = 23,
    kGrPacketDrawGeoset = 24,
    kGrPacketShader = 25,
    kGrPacketAdapterQuery = 26,
    kGrPacketModeQuery = 27,
    kGrPacketRelease = 28,
    kGrPacketLight = 29,
    kGrPacketPerfGraph = 30,
    kGrPacketPreloadShader = 32,
    kGrPacketWantedTextures = 33,
    kGrPacketTextureChanged = 34,
};

// What a back end answers for a buffer of packets: the result of the last
// packet it executed, with 2 and 3 reported as 0.
enum GrResult : uint32_t {
    kGrResultDone = 0,
    kGrResultSettingsFailed = 1,  // the device could not be created or reset
    kGrResultDeviceLost = 2,      // skipped; counts as done
    kGrResultTargetFailed = 3,    // render target not switched; counts as done
    kGrResultNoDevice = 4,        // or an adapter index out of range
    kGrResultNoDirect3D = 5,
    kGrResultNoSuchMode = 6,
    kGrResultUnsupported = 7,
    kGrResultOutOfVideoMemory = 8,
    kGrResultUnknown = 9,
};

// Read-back: the back end calls the packet's routine once with the packet's
// format, size and destination and the locked source pixels (null when it
// has none), their pitch, format and size.
using GrReadPixelsProc = void (*)(ImgFormat format, ImgSize size, void* destination, const void* source,
                                  uint32_t sourcePitch, ImgFormat sourceFormat, ImgSize sourceSize);

struct GrDdiCallbacks;

#pragma pack(push, 4)

struct GrPacket {
    uint32_t size;  // bytes, this header included
    uint32_t type;
};

struct GrPacketClearRecord {  // 0
    GrPacket header;
    uint32_t flags;   // 1 colour, 2 depth, 4 stencil
    uint32_t colour;  // ARGB
};

struct GrPacketClipPlanesRecord {  // 1; n planes of a, b, c, d follow
    GrPacket header;
    uint32_t inFrame;
    uint32_t count;
};

struct GrPacketIdRecord {  // 3 copy to texture, 32 preload shader
    GrPacket header;
    uint32_t id;
};

struct GrPacketCursorRecord {  // 4
    GrPacket header;
    uint32_t textureId;  // kGrIdNone: the system cursor
    int32_t hotX;
    int32_t hotY;
};

// The draw batch (21): its size word is 16 and its last word the byte size
// of the whole batch, which its sub-packets 22 to 25 follow.
struct GrPacketBatchRecord {  // 21
    GrPacket header;
    uint32_t ambient;  // ARGB
    uint32_t totalSize;
};

struct GrPacketShaderRecord {  // 25
    GrPacket header;
    uint32_t shaderId;
    uint32_t shaderFlags;
};

struct GrPacketTextureSetRecord {  // 22
    GrPacket header;
    uint32_t textureSetId;
    float priority;  // the nearest distance of the set's items in the render call
};

struct GrPacketDrawRecord {  // 23 dynamic geometry, 24 geometry set
    GrPacket header;
    uint32_t modelId;
    uint32_t part;
    int32_t geometryId;
    int32_t viewId;
    uint32_t materialFlags;
    uint32_t colour;  // blue, green, red, alpha bytes as one word
    uint32_t group;
    uint32_t lightMask;
    const void* constants;  // the part's constant entries, 20 bytes each
    uint32_t constantCount;
};

struct GrPacketWordRecord {  // 6 capabilities, 14 overlay, 15 end frame, 17 apply settings
    GrPacket header;
    uint32_t value;
};

struct GrPacketDescriptionRecord {  // 7
    GrPacket header;
    uint32_t* flag;
    uint32_t length;  // characters
    wchar_t* buffer;
};

struct GrPacketWindowRecord {  // 8
    GrPacket header;
    void** window;
};

struct GrPacketFogRecord {  // 9
    GrPacket header;
    uint32_t colour;
    float start;
    float end;
    uint32_t inFrame;
};

struct GrPacketFogRangeRecord {  // 10
    GrPacket header;
    float start;
    float end;
    uint32_t inFrame;
};

struct GrPacketInputMethodRecord {  // 11
    GrPacket header;
    uint32_t operation;  // 0 to 6
    uint32_t argument;
    void* pointer;
};

struct GrPacketCreateDeviceRecord {  // 12
    GrPacket header;
    uint32_t adapter;
    const GrDdiCallbacks* callbacks;
};

struct GrPacketReadPixelsRecord {  // 16
    GrPacket header;
    GrReadPixelsProc copy;
    ImgFormat format;
    uint32_t width;
    uint32_t height;
    void* destination;
};

struct GrPacketRenderTargetRecord {  // 18
    GrPacket header;
    uint32_t textureId;  // kGrIdNone: the screen
    uint32_t withDepth;
};

struct GrPacketViewportRecord {  // 20
    GrPacket header;
    float x0, y0, x1, y1;  // 0..1, y upwards from the bottom edge
    uint32_t inFrame;
};

struct GrPacketAdapterQueryRecord {  // 26
    GrPacket header;
    uint32_t adapter;
    uint32_t nameLength;  // characters
    wchar_t* name;
    uint32_t* capabilityFlags;
    uint32_t* videoMemoryBytes;
};

struct GrPacketModeQueryRecord {  // 27
    GrPacket header;
    uint32_t adapter;
    uint32_t mode;
    uint32_t* width;
    uint32_t* height;
    uint32_t* bits;  // 16 or 24
    uint32_t* refresh;
};

struct GrPacketReleaseRecord {  // 28
    GrPacket header;
    uint32_t idType;
    uint32_t id;
};

struct GrPacketLightRecord {  // 29
    GrPacket header;
    uint32_t slot;       // 0 to 31
    uint32_t lightType;  // 0 directional, 1 point
    float color[3];
    float color2[3];     // the light's ambient term
    float vector[3];     // unit direction, or position
    float rangeStart;
    float rangeEnd;
};
static_assert(sizeof(GrPacketLightRecord) == 60);

struct GrPacketPerfGraphRecord {  // 30
    GrPacket header;
    uint32_t graphId;
    const float* values;
};

struct GrPacketWantedRecord {  // 33; n words follow
    GrPacket header;
    uint32_t count;
};

struct GrPacketTextureChangedRecord {  // 34
    GrPacket header;
    uint32_t textureId;
    uint32_t left, top, right, bottom;
};

#pragma pack(pop)

// The byte size a dispatcher advances by: the size word, or for a draw
// batch the batch size at offset 12.
uint32_t GrPacketAdvance(const GrPacket* packet);
