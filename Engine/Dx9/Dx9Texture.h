#pragma once
#include <cstdint>

// Direct3D textures, one per texture id and device: made on first need in
// the best format the device takes among the texture's candidates, filled
// level by level by the graphics layer, and trimmed (top mip levels
// skipped) to the video-memory budget frame by frame. All on the thread
// that runs the packets.

struct Dx9Device;
struct GrPacket;
struct IDirect3DSurface9;

// Rebuilds the masks of the formats the device takes as textures and as
// render targets, and capability flags 0x80000 and 0x100000.
void Dx9QueryTextureFormats(Dx9Device* device);
// Stages 0 to count - 1 (at most 7) take the ids (kGrIdNone: empty); the
// textures are marked used at the priority (a distance: smaller is nearer).
void Dx9SetStageTextures(Dx9Device* device, uint32_t count, const uint32_t* ids, float priority);
// Packets 33 and 34. A GrResult.
uint32_t Dx9TexturesRequest(Dx9Device* device, const GrPacket* packet);
uint32_t Dx9TextureUpdate(Dx9Device* device, const GrPacket* packet);
// Packet 28 of type 10.
uint32_t Dx9TextureRelease(Dx9Device* device, uint32_t textureId);
// Makes the record when needed and reports its format (the image library's)
// and size. A GrResult: 2 lost, 3 needs a reset, 7 invalid, 8 no texture.
// With targetsOnly, a texture that is no render target gives a null
// surface. The surface is the caller's reference.
uint32_t Dx9TextureAcquireSurface(Dx9Device* device, uint32_t textureId, bool readBack, bool targetsOnly,
                                  uint32_t* format, uint32_t* width, uint32_t* height, IDirect3DSurface9** surface);
// Zeros when there is no record.
void Dx9TextureGetDimensions(Dx9Device* device, uint32_t textureId, uint32_t* width, uint32_t* height);
// Top mip levels every texture skips.
void Dx9TextureSetDetail(Dx9Device* device, uint32_t level);
// After every present, with the frame's render-target and texture bytes:
// the bytes in use.
uint64_t Dx9TextureBudget(Dx9Device* device, uint32_t targetBytes, uint64_t textureBytes);
// With all, every record goes; else only the Direct3D objects of the
// default pool (before a reset).
void Dx9TexturesRelease(Dx9Device* device, bool all);
// After creation or a reset: the formats are asked again and what lost its
// object is made again, render targets first.
void Dx9TexturesRecreate(Dx9Device* device);
// Unbinds every stage.
void Dx9UnbindStageTextures(Dx9Device* device);
