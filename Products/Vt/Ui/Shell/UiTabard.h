#pragma once
#include "UiShellCodes.h"
#include "FrApi.h"
#include "GrMaterial.h"
#include "Handle.h"
#include <cstdint>
#include "GuCli.h"

// Guild capes (tabards) as pictures in windows. Many frames show the same
// few designs, so each painted design lives once in a reference-counted
// cache keyed by the design and its options; a frame holds only its id.
// Main event context only.

// Compared as raw bytes.
struct UiTabardKey {
    uint32_t designWord;  // passed on to the painter; 0 for the own guild's cape
    uint32_t options;     // kUiTabardKey* bits
    uint32_t design[7];   // the guild client's cape record, or zeros
};
static_assert(sizeof(UiTabardKey) == 36);

enum : uint32_t {
    kUiTabardKeyNoDesign = 0x1,   // the painter's default
    kUiTabardKeyFullDetail = 0x2,
    kUiTabardKeyMasked = 0x4,
};

// The id of the node of an equal key, made when missing; a reference more.
uint32_t UiTabardAcquire(const UiTabardKey* key);
// A reference less; at none the node, its material and its id go (the id
// is handed out again first).
void UiTabardRelease(uint32_t id);
const UiTabardKey* UiTabardGetKey(uint32_t id);
// A new handle on the id's material, null while none was made.
HGrMaterial UiTabardGetMaterial(uint32_t id);
// Keeps a handle of its own on material (null allowed), closing the old.
void UiTabardSetMaterial(uint32_t id, HGrMaterial material);
// References held on the id (0 for an id not in use).
uint32_t UiTabardReferences(uint32_t id);

// The tabard frame: create it with the creation parameter a
// UiTabardDesign* or 0.
uintptr_t UiTabardProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

struct UiTabardDesign {
    uint32_t designWord;
    const uint32_t* design;  // seven values, or null for the painter's default
};

enum : uint32_t {
    kUiTabardOwnGuild = 0x1000,   // shows the own guild's cape and follows it
    kUiTabardFullDetail = 0x2000,
    kUiTabardMasked = 0x4000,
};
