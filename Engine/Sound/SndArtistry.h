#pragma once
#include "SndDevice.h"
#include <cstdint>

// The optional adaptive-music library: a separately installed DLL, named
// by the registry, that composes music from the game's music state and
// delivers it as PCM. One library instance and at most one running stream
// per process. Start and volume are called on the main thread; format, data
// and stop by the adaptive-music decode task on the decode thread.

// The music state block the library reads while its stream runs: word 0 is
// 1, then the music state, the music parameter and three words the sound
// scripts set. It stays valid and is updated in place.
struct SndMusicRequest {
    uint32_t words[6];
};

enum : uint32_t {
    kSndArtistryNone = 0,      // no registry value
    kSndArtistryUnusable = 1,  // named by the registry, but loading or starting it failed
    kSndArtistryReady = 2,
    kSndArtistryStreaming = 3,
};

// 1 when the library is ready. Called when the decode thread starts.
uint32_t SndArtistryLoad();
void SndArtistryUnload();
uint32_t SndArtistryGetState();
// A stream handle, 0 when the library did not start.
uint32_t SndArtistryStart(SndMusicRequest* request);
// Calls with a handle that is not the current stream's return 0 or do nothing.
void SndArtistryStop(uint32_t stream);
uint32_t SndArtistryGetFormat(uint32_t stream, SndWaveFormat* format);
uint32_t SndArtistryGetData(uint32_t stream, void* buffer, uint32_t bytes);
int32_t SndArtistryGetVolume(uint32_t stream);
