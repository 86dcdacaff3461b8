#pragma once
#include "SndDevice.h"
#include "File.h"
#include "Handle.h"

// All decoding and streaming of compressed sound, and the fading of stopped
// voices, on one thread ("DsDecodeThread"). The main thread creates tasks
// and reaches them through their handles; the thread runs each pending task
// once per pass and moves finished ones to a done list that the main thread
// reaps.

class CSndFilter;
using HDecodeTask = HHandle;  // type "HDecodeTask", key 'sdec'
using SndDecodeDoneProc = void (*)(void* user);

// Makes the decoder's tables, loads the adaptive-music library and starts
// the thread.
bool SndDecodeThreadStart();
// Stops the thread, destroys every task without calling its completion
// function, and unloads the adaptive-music library.
void SndDecodeThreadStop();
// The task copies data (not null). Flag 0x40000000 makes a stream that plays
// while it decodes; otherwise the whole sound decodes into one voice. The
// task keeps a duplicate of file and a reference on filter (may be null).
HDecodeTask SndDecodeTaskCreate(HFile file, const void* data, uint32_t size, uint32_t flags, CSndFilter* filter);
// A stream of the adaptive-music library's running stream (its handle).
HDecodeTask SndDecodeMusicStream(uint32_t stream);
// Lowers the voice's volume from baseMb to silence over ms (not 0); the
// task holds its own reference on the voice.
void SndDecodeFade(SndVoice* voice, uint32_t ms, int32_t baseMb);
// False while the task runs. Otherwise true: a task that made a voice hands
// the caller a reference on it with its buffer size and format, else voice
// is null. The handle is closed and zeroed unless the task is a stream that
// made a voice (streams live while they play).
bool SndDecodePoll(HDecodeTask* task, SndVoice** voice, uint32_t* bytes, SndWaveFormat* format);
// Runs on the main thread when the finished task is reaped (not after the
// thread stopped); at once when the task is gone. Null clears it.
void SndDecodeSetCallback(HDecodeTask task, SndDecodeDoneProc proc, void* user);
// Large sounds stream; a looping one whose header trims it decodes whole.
bool SndCanStream(const void* data, uint32_t size, uint32_t flags);
// Main thread, every update: destroys finished tasks nobody waits for.
void SndDecodeReap();
// Whole-sound decode tasks that exist.
uint32_t SndDecodeCountWhole();
