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
    for (int ms = 0; object->refs.load() > 1 && ms < 30000; ++ms)
        Sleep(1);
    EXPECT_EQ(1, object->refs.load());
    ExeFileLock();
    ExeFileObjectRelease(object);
    ExeFileUnlock();
}

// Opens an archive again right after CloseFileAndWait closed it. The disk
// file may still be on its way out of the file layer for a moment under
// load; the open is asked again within a bound.
inline HArchive ReopenArchive(const wchar_t* path, uint32_t flags, uint32_t* error = nullptr) {
    HArchive archive = nullptr;
    for (int tries = 0; !archive && tries < 3000; ++tries) {
        archive = FileArchiveOpen(path, flags, error, nullptr);
        if (!archive)
            Sleep(10);
    }
    return archive;
}
