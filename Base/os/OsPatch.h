#pragma once
#include <cstdint>

// Replacing the running program with a new version of itself. The new image
// is written beside the target as a temporary copy (".tmp", else ".000",
// ".001", ...) and started; the copy writes itself over the real executable,
// starts that and ends. The named mutex "BV-Mutex-OsPatch" keeps the old
// process, the copy and the restarted program in strict order.
//
// The files written here keep the security their folder gives them: an
// executable that any user could replace would let them run code in the
// next elevated start. A user who may not write the folder updates through
// the elevated restart of the install integration.

// Writes the image (when size > 0) and runs it, " -image" appended to its
// command line when asked. target null (or a folder) means the program's own
// path. Failure to write or start the copy is fatal. The mutex stays held:
// the caller ends the process, and the copy goes on once it is gone.
void OsPatchStart(const void* image, uint32_t size, const wchar_t* target, bool withImage);
// Called first at start-up. 1: go on starting the client (the leftover
// copies have been cleaned up, or the replacement failed and this copy
// carries on); 0: this process was the copy, the executable has been
// replaced and restarted, end now.
bool OsPatchFinish();

// Writes the whole file, moving a file that cannot be opened aside first and
// retrying sharing violations for up to retryMs.
bool OsPatchWrite(const wchar_t* path, const void* data, uint32_t size, uint32_t retryMs);
// Starts the executable with this process's arguments.
bool OsPatchRun(const wchar_t* executable, bool withImage);
void OsPatchLock();
void OsPatchUnlock();
