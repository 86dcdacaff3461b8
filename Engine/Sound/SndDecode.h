#pragma once
#include "SndDevice.h"
#include "File.h"
#include "Handle.h"

// Decode tasks: whole-sound decodes that end in one device voice, and the
// streams that feed a ring buffer while they play. Created on the main
// thread and reached there through their handles.

class CSndFilter;
using HDecodeTask = HHandle;  // type "HDecodeTask", key 'sdec'

// data (not null) stays the caller's until the task is done. The task keeps
// a duplicate of file and a reference on filter (which may be null).
HDecodeTask SndDecodeTaskCreate(HFile file, const void* data, uint32_t size, uint32_t flags, CSndFilter* filter);
// False while the task runs. Otherwise true: a task that made a voice hands
// the caller a reference on it with its buffer size and format, else voice
// is null. The handle is closed and zeroed unless the task is a stream that
// made a voice (streams live while they play).
bool SndDecodePoll(HDecodeTask* task, SndVoice** voice, uint32_t* bytes, SndWaveFormat* format);
// Large sounds stream; a looping one whose header trims it decodes whole.
bool SndCanStream(const void* data, uint32_t size, uint32_t flags);
// Whole-sound decode tasks that exist.
uint32_t SndDecodeCountWhole();
