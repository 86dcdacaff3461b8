#pragma once
#include "Array.h"
#include "Handle.h"
#include "MapData.h"
#include <cstdint>

// The map's sound emitters: circles on the ground with an inner, a middle
// and an outer radius and up to two sounds each, and two map-wide default
// sounds. Every frame the listener's place weighs the emitters and drives
// two layers: layer A mixes the A sounds of every emitter in range, topped
// up by the default A sound; layer B plays the B sound of one chosen
// emitter and hands over to the default B sound outside it. Distances are
// compared as squares. Main event context only.
//
// The Sound chunk (little-endian): u32 magic "dnsm", u32 version 2, then
// sub-chunks with Stripped headers (the tag byte alone) whatever the
// chunk's form: tag 0 {u16 default A, u16 default B}; tag 1 {u16 count,
// count x 24-byte emitters {u16 A, u16 B, i32 x, i32 y, u32 inner, u32 outer,
// u32 middle}}; tag 255 ends it. A sound is an index into the kind's
// Dependencies list, 0xFFFF none.

constexpr uint32_t kSoundMagic = 0x6D736E64;  // "dnsm"
constexpr uint32_t kSoundVersion = 2;
constexpr uint32_t kSoundNone = 0xFFFF;
constexpr uint32_t kSoundEmitterSize = 24;
constexpr uint32_t kSoundLayerVoices = 4;     // entries past these fade out
constexpr uint32_t kSoundFadeOutMs = 1000;    // an entry that lost its weight
constexpr uint32_t kSoundDisableFadeMs = 500; // a layer switched off
constexpr uint32_t kSoundFlagsLayerA = 0;
constexpr uint32_t kSoundFlagsLayerB = 3;

using HSound = HHandle;

// Names are interned process-wide: emitters sharing a sound share one
// string. Each intern adds a reference that one release drops.
const wchar_t* SoundInternName(const wchar_t* name);
void SoundReleaseName(const wchar_t* name);

struct SoundEmitter {
    const wchar_t* soundA;  // interned or null
    const wchar_t* soundB;
    float x, y;
    float innerSq, middleSq, outerSq;
};

struct SoundLayerEntry {
    uint32_t failed;     // a start gave no handle: not tried again
    uint32_t stamp;      // the layer's frame of the last contribution
    int32_t key;         // the emitter's index, -1 for the default sound
    const wchar_t* sound;  // interned, owned by the emitter or the context
    HSound handle;
    float weight;
};

struct SoundLayer {
    uint32_t enabled = 1;
    uint32_t frame = 0;
    Array<SoundLayerEntry> entries{10};
};

struct SoundContext {
    const wchar_t* defaultA = nullptr;
    const wchar_t* defaultB = nullptr;
    Array<SoundEmitter> emitters{16};
    SoundLayer layerA;
    SoundLayer layerB;
};

SoundContext* SoundCreate();
// Null (logged) for a malformed chunk or a sound index past the
// dependencies (a double-NUL list, or null for none). Emitters with an
// inner radius of 0 or radii out of order are left out.
SoundContext* SoundImport(uint32_t size, const uint8_t* data, const wchar_t* dependencies);
// Closes every sound without a fade and releases every name.
void SoundDestroy(SoundContext* context);
// Once per frame, with the listener's place on the ground.
void SoundUpdate(SoundContext* context, const float listener[2]);
// A layer switched off fades its sounds out and forgets them; while off it
// takes no contributions.
void SoundEnableLayers(SoundContext* context, uint32_t enableB, uint32_t enableA);

// What the layers ask of the sound system; tests put a recording double in
// place of the client's sound system (null restores it).
struct SoundBackEnd {
    HSound (*play)(const wchar_t* name, uint32_t flags);
    void (*setVolume)(HSound sound, float volume);
    // Fades the sound out and closes the handle.
    void (*stopFade)(HSound sound, uint32_t fadeMs);
    // Closes the handle at once.
    void (*close)(HSound sound);
};
void SoundTestSetBackEnd(const SoundBackEnd* backEnd);

// The kind table's row.
uint32_t SoundKindCreate(const MapSize* size, uint32_t context, uint32_t form, MsProgress* progress,
                         MapRecord* map);
void SoundKindDestroy(uint32_t form, MapRecord* map);
uint32_t SoundKindImport(uint32_t form, const wchar_t* name, uint32_t context, uint32_t importArg, uint32_t size,
                         const uint8_t* data, const wchar_t* dependencies, MsProgress* progress, MapRecord* map);
