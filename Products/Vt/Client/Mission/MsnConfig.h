#pragma once
#include <cstdint>

// The named settings that the game server sends to the mission client,
// held in the calling thread's event context (property slot 17). Names are
// 8-bit text, compared exactly. Until a setting arrives, or on a thread
// without a context, the caller's default holds.
int32_t MsnConfigGet(const char* name, int32_t defaultValue);
// Sets or replaces a setting. False, with a log line, for a name of
// kMsnConfigNameMax characters or more, or when the thread has no context.
bool MsnConfigSet(const char* name, int32_t value);

constexpr uint32_t kMsnConfigNameMax = 128;  // bytes, the terminator included
