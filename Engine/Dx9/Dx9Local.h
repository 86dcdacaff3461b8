#pragma once
#include <cstdint>

// Steps of the back end that its tests reach one at a time.

struct _D3DCAPS9;
struct Dx9AdapterRecord;

struct Dx9CompatChip {
    uint32_t vendorClass;  // 0 for an unknown vendor
    uint32_t family;       // 0 when no range of the vendor holds the device
};
Dx9CompatChip Dx9CompatFindChip(uint32_t vendorId, uint32_t deviceId);
// The operating system's id in the rules, from GetVersion's low word; 0
// for a system the tables do not know.
uint32_t Dx9CompatOsId(uint32_t versionLowWord);

// The capability flags of a record whose device type, versions and
// compatibility flags are set, in this order: what the caps offer, what a
// compatibility flag forces, then what one takes away. Sets the vertex
// shader words of the record; multisampling is not asked here.
uint32_t Dx9AdapterCapsFlags(Dx9AdapterRecord* record, const _D3DCAPS9& caps);

// An adapter's texture budget: fixed by compatibility flags 0x8000000 and
// 0x10000000, else the process's one measurement, which probe makes on the
// first need and *cache keeps.
struct Dx9MemoryCache {
    uint32_t bytes;
    bool measured;
};
uint32_t Dx9AdapterMemory(uint32_t compatFlags, Dx9MemoryCache* cache, uint32_t (*probe)());

// "szDisplayMemoryEnglish" ("512.0 MB") in bytes; 0 without a leading number.
uint32_t Dx9DisplayMemoryBytes(const wchar_t* text);
// Both ways, DxDiag's text through parse: DirectDraw when that gives 0.
uint32_t Dx9QueryVideoMemoryFrom(uint32_t (*parse)(const wchar_t* text));
// GetAvailableVidMem's total of local 3-D memory, in bytes; 0 on failure.
uint32_t Dx9QueryVideoMemoryDirectDraw();
// The DxDiag way alone: the display memory text goes to parse.
uint32_t Dx9QueryVideoMemoryDxDiag(uint32_t (*parse)(const wchar_t* text));

// Runs steps(context) so that a fault inside (a driver's) returns here:
// false when steps did not finish. Only for calls into system components.
bool Dx9RunGuarded(void (*steps)(void* context), void* context);
