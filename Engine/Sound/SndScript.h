#pragma once
#include "Riff.h"
#include "SndApi.h"

// Compiled sound scripts: a stack machine of 48 opcodes that plays sounds
// from its string table, waits between them and steers music, reverb zones
// and the occlusion level. One code record per file, shared by every
// context; one context per scripted sound. Main thread only.

using HSndScriptCode = HHandle;     // type "HSndScriptCode", key 'scod'
using HSndScriptContext = HHandle;  // type "HSndScriptContext", key 'sctx'

// name: the name the file was opened under; its folder resolves the
// script's own file names. The caller still closes the container.
HSndScriptCode SndScriptCodeCreate(const wchar_t* name, HRiff riff);
// flags: the scripted sound's; bits outside 0x8001A000 do not reach its sounds.
HSndScriptContext SndScriptContextCreate(HSndScriptCode code, const float position[3], float range,
                                         uint32_t flags);
// Milliseconds until the next run; 0 when everything has ended.
uint32_t SndScriptRun(HSndScriptContext context);
void SndScriptStop(HSndScriptContext context, uint32_t fadeMs);
void SndScriptSetPosition(HSndScriptContext context, const float position[3]);
void SndScriptSetVolume(HSndScriptContext context, float gain);
void SndScriptSetVar(HSndScriptContext context, int32_t key, int32_t value);
// 1 once per signal, then 0 until the next.
uint32_t SndScriptPollSignal(HSndScriptContext context);
int32_t SndScriptGetSignal(HSndScriptContext context);
float SndScriptGetLevel(HSndScriptContext context);
// Back to the first instruction with every sound closed; variables, the
// play record and the signal stay.
void SndScriptReset(HSndScriptContext context);
void SndScriptSeedRandom(uint32_t seed);

// Tests: the string count and the string at an index of a code record.
uint32_t SndScriptTestStringCount(HSndScriptCode code);
const wchar_t* SndScriptTestString(HSndScriptCode code, uint32_t index);
// Tests: the context's program counter (0xFFFFFFFF stopped), its play record
// and its sounds.
uint32_t SndScriptTestPc(HSndScriptContext context);
const SndPlayParams* SndScriptTestPlay(HSndScriptContext context);
uint32_t SndScriptTestSoundCount(HSndScriptContext context);
HSound SndScriptTestSound(HSndScriptContext context, uint32_t index);
bool SndScriptTestHasMusic(HSndScriptContext context);
