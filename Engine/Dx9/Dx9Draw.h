#pragma once
#include <cstdint>

// The draw batch (packet 21): the front end's run of shader, texture-set
// and draw records for one view, turned into Direct3D draw calls. Items
// are regrouped by vertex format inside each group, and a shader with
// several passes is drawn pass by pass over its whole run of items.
// Everything runs on the thread that executes the device's packets.

struct Dx9Device;
struct GrPacket;
struct Dx9DrawRecord;
namespace IDx9 {
struct DxBufferAlloc;
}

enum : uint32_t {
    kDx9SubShader = 25,
    kDx9SubTextureSet = 22,
    kDx9SubDynamic = 23,
    kDx9SubGeoset = 24,
};

// Shader records (type 25) and texture-set records (type 22) of a batch.
struct Dx9ShaderRecord {
    uint32_t size;
    uint32_t type;
    uint32_t shaderId;
    uint32_t shaderFlags;
};
struct Dx9TextureSetRecord {
    uint32_t size;
    uint32_t type;
    uint32_t textureSetId;
    float priority;  // the set's nearest distance in the batch
};
// Packet 21's header; the sub-packets follow.
struct Dx9DrawBatchRecord {
    uint32_t headerSize;  // 16
    uint32_t type;
    uint32_t ambient;  // ARGB
    uint32_t size;     // the whole batch
};
static_assert(sizeof(Dx9ShaderRecord) == 16 && sizeof(Dx9TextureSetRecord) == 16 && sizeof(Dx9DrawBatchRecord) == 16);

struct Dx9DrawItem {
    const Dx9DrawRecord* draw;
    const Dx9TextureSetRecord* textureSet;  // the last one before the item, or null
    const Dx9ShaderRecord* shader;
    uint32_t preTransformed;
    IDx9::DxBufferAlloc* vertices;
    IDx9::DxBufferAlloc* indices;  // null: drawn unindexed
    uint32_t vertexCount;
    int32_t next;  // -1 at the end
};

// Packet 21. 0 done (also without items), 2 lost or no scene, 3 the device
// needs a reset, 4 no Direct3D device.
uint32_t Dx9DrawBatchExecute(Dx9Device* device, const GrPacket* packet);
// Fills the process's item list from the batch, preparing every item's
// buffers; the first item's index, -1 for none.
int32_t Dx9BuildDrawItems(Dx9Device* device, const GrPacket* packet);
// The item list of the batch last built (valid while it executes).
const Dx9DrawItem* Dx9DrawItems(uint32_t* count);
// Binds the set's textures to the pass's stages; an index beyond the set
// binds nothing to its stage.
void Dx9BindTextureSet(Dx9Device* device, const Dx9TextureSetRecord* set, uint32_t stageCount,
                       const uint32_t* stageIndices);
// Puts the draw state's cache back to its initial image and brings the
// Direct3D device to the render states the image holds (device reset).
void Dx9ResetDrawStateCache(Dx9Device* device);
// Turns Direct3D's fog off (when the cache does not know it off already)
// for drawing that is no part of the scene, such as 2-D overlays; the next
// fogged item turns it on again.
void Dx9DrawStateFogOff(Dx9Device* device);
void Dx9DrawStateFree(Dx9Device* device);

// Tests only: stands in for the buffers' preparation of draw records.
using Dx9DrawPrepareHook = void (*)(Dx9Device* device, const Dx9DrawItem& item, uint32_t* key,
                                    Dx9DrawItem* out);
void Dx9DrawSetPrepareHook(Dx9DrawPrepareHook hook);
// Tests only: rewrites the register table of the well-known ids (54 words,
// first register | count << 16, -1 unused) after each item's vertex shader
// is bound, so that every upload lands where a test looks.
using Dx9DrawRegisterHook = void (*)(uint32_t* registers);
void Dx9DrawSetRegisterHook(Dx9DrawRegisterHook hook);
