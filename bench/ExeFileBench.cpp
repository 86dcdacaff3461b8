#include "Bench.h"
#include "ExeFile.h"
#include "ExeFileLocal.h"
#include "Mem.h"
#include <windows.h>
#include <cstring>
#include <string>

// A whole 256 MB file written and read back through the file layer (one
// buffer, one request on a worker), beside the same transfer made with
// single WriteFile and ReadFile calls on the calling thread.
static constexpr uint32_t kSize = 256u << 20;

static std::wstring BenchPath(const wchar_t* name) {
    wchar_t temp[MAX_PATH], full[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    GetFullPathNameW(temp, MAX_PATH, full, nullptr);
    return std::wstring(full) + name;
}

BENCH(ExeFileSequential) {
    auto* bytes = static_cast<uint8_t*>(MEM_ALLOC(kSize, 0));
    for (uint32_t i = 0; i < kSize; i += 4096)
        bytes[i] = uint8_t(i >> 12);
    std::wstring raw = BenchPath(L"ExeFileBenchRaw.bin");
    std::wstring layer = BenchPath(L"ExeFileBenchLayer.bin");

    double start = BenchNow();
    HANDLE h = CreateFileW(raw.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD done = 0;
    WriteFile(h, bytes, kSize, &done, nullptr);
    CloseHandle(h);
    BenchPrint("WriteFile 256 MB", 1, kSize, BenchNow() - start);

    // What the layer's copy of the caller's block costs by itself: a new
    // block, its pages touched for the first time.
    start = BenchNow();
    auto* copy = static_cast<uint8_t*>(MEM_ALLOC(kSize, 0));
    memcpy(copy, bytes, kSize);
    BenchKeep(copy);
    MemFree(copy);
    BenchPrint("MemAlloc + memcpy 256 MB", 1, kSize, BenchNow() - start);

    start = BenchNow();
    uint32_t error = 0;
    ExeDiskFile* file = ExeFileOpen(layer.c_str(), kExeFileWrite, &error);
    ExeFileWrite(file, bytes, kSize, true);
    ExeFileLock();
    ExeFileWaitIdle(ExeFileObjectOf(file));
    ExeFileUnlock();
    ExeFileRelease(file);
    BenchPrint("ExeFileWrite 256 MB", 1, kSize, BenchNow() - start);

    start = BenchNow();
    h = CreateFileW(raw.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ReadFile(h, bytes, kSize, &done, nullptr);
    CloseHandle(h);
    BenchPrint("ReadFile 256 MB", 1, kSize, BenchNow() - start);
    BenchKeep(bytes);

    // The layer reads into a block of its own: the same with a new block.
    start = BenchNow();
    auto* fresh = static_cast<uint8_t*>(MEM_ALLOC(kSize, 0));
    h = CreateFileW(raw.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ReadFile(h, fresh, kSize, &done, nullptr);
    CloseHandle(h);
    BenchKeep(fresh);
    MemFree(fresh);
    BenchPrint("MemAlloc + ReadFile 256 MB", 1, kSize, BenchNow() - start);

    start = BenchNow();
    file = ExeFileOpen(layer.c_str(), kExeFileRead, &error);
    uint32_t length = 0;
    const void* data = ExeFileGetData(file, &length);
    BenchKeep(data);
    ExeFileFreeData(data);
    ExeFileRelease(file);
    BenchPrint("ExeFileOpen + ExeFileGetData 256 MB", 1, kSize, BenchNow() - start);

    DeleteFileW(raw.c_str());
    DeleteFileW(layer.c_str());
    MemFree(bytes);
}
