#pragma once

// The one assertion routine: a broken invariant ends the process with exit
// code 1 after its report. Never returns. The message is usually empty (the
// report names the source file and line); a null file stands for "EdError".
[[noreturn]] void AssertFail(const char* message, const char* file, int line);

// For what only a bug in our own code can cause. Stays on in release builds.
// Outside input (files, servers, the user) is refused and logged instead.
#define ASSERT(cond) ((cond) ? (void)0 : AssertFail("", __FILE__, __LINE__))

// Containers report misuse under their header's name rather than the
// caller's file, so one report names the container that was misused.
#define ASSERT_AS(cond, file) ((cond) ? (void)0 : AssertFail("", (file), __LINE__))
