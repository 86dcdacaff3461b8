#pragma once
#include "ExeFileLocal.h"
#include "File.h"
#include "Handle.h"
#include <gtest/gtest.h>
#include <windows.h>

// Closes a file or archive handle once the loads and commits that hold its
// disk file on a worker are done, so that the disk file is closed on return
// and its folder can go.
inline void CloseFileAndWait(HHandle handle) {
    ExeFileObject* object = FileGetExeFile(handle);
    ExeFileLock();
    ExeFileObjectAddRef(object);
    ExeFileUnlock();
    HandleClose(handle);
    // Bounded, so that a reference that never goes fails the test instead
    // of hanging the run.
    for (int ms = 0; object->refs.load() > 1 && ms < 10000; ++ms)
        Sleep(1);
    EXPECT_EQ(1, object->refs.load());
    ExeFileLock();
    ExeFileObjectRelease(object);
    ExeFileUnlock();
}
