#pragma once
#include "SndApi.h"

// Music plays one track at a time from a queue: the first track is the
// current one; when it ends, the most recently queued track follows and any
// queued in between are dropped. A track is a sound file streamed on the
// decode thread or, while the adaptive-music library runs, that library's
// stream. Main thread only.

using HMusic = HHandle;  // type "HMusic", key 'amus'; closing it stops the track with its fade

// params->flags: 0x8000 keeps this track playing when a newer one comes (the
// newer waits); 0x10000000 never takes the library's stream. Never 0x40.
HMusic SndMusicCreate(const wchar_t* name, const SndPlayParams* params);
void SndMusicSetVolume(HMusic music, float gain);
bool SndMusicIsActive(HMusic music);
// Drops every queued track and stops the current one.
void SndMusicStopQueued();
// As SndMusicStopQueued, with every track's fade at ms (at most 3500).
void SndMusicFadeOutAll(uint32_t ms);
// The current track follows a change of the music category's level.
void SndMusicUpdateVolume(uint32_t category);
void SndMusicUpdate();  // every update
void SndMusicDestroyAll();
// The last three words of the state block the adaptive-music library reads.
void SndSetMusicRequestArgs(uint32_t a, uint32_t b, uint32_t c);
// The second music state value (SndSetMusicState's b).
int32_t SndGetMusicState2();
// Keeps the state block's music state and parameter current (SndSetVar).
void SndMusicNoteVar(uint32_t id, int32_t value);
