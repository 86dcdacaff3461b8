#pragma once
#include "Hash.h"
#include <cstdint>

struct IDirect3DDevice9;
struct IDirect3DVertexDeclaration9;

// Device vertex formats: Direct3D FVF codes (XYZ 0x2, XYZB1 0x6, NORMAL
// 0x10, DIFFUSE 0x40, LASTBETA_D3DCOLOR 0x8000, texture sets in bits 8-11)
// with three bits of our own that plain FVF cannot say. A format with any
// of them goes to the device as a vertex declaration.
enum : uint32_t {
    DX9FVF_TANGENT = 0x10000,       // float3
    DX9FVF_BINORMAL = 0x20000,      // float3
    DX9FVF_PACKED_FRAME = 0x40000,  // normal, tangent and binormal packed in 32 bits each
};

// The graphics layer's vertex format code as a device vertex format. The
// packed frame with float normal, tangent or binormal, and a bit the device
// cannot express, are our own bugs.
uint32_t Dx9FvfFromGrFvf(uint32_t grFvf);

// The declarations one device has made, by device vertex format. Lives in
// the device's record; released with the device.
struct Dx9DeclarationCache {
    struct CEntry {
        HashLink link;
        uint32_t format;
        IDirect3DVertexDeclaration9* declaration;
    };
    Hash<CEntry>* table;  // null until the first declaration
};

// Makes the format current on the device. A declaration the device refuses
// leaves the current one in place.
void Dx9SetVertexFormat(IDirect3DDevice9* device, Dx9DeclarationCache* cache, uint32_t format);
// A new declaration (the caller's reference), or null when the device refuses it.
IDirect3DVertexDeclaration9* Dx9CreateVertexDeclaration(IDirect3DDevice9* device, uint32_t format);
void Dx9ReleaseVertexDeclarations(Dx9DeclarationCache* cache);
