#include "Bench.h"
#include "DepListWriter.h"
#include "ExeAddr.h"
#include "ExeFileArchive.h"
#include "FcApi.h"
#include "FcSrv.h"
#include "FileServerDouble.h"
#include <windows.h>
#include <cstdio>
#include <string>
#include <vector>

// The file client end to end against the loopback file-server double: a
// batch asks for the files, the pool fetches them, the store verifies and
// writes them into a fresh archive; the figure runs from the request to
// the batch's completion. The double codes every file beforehand, so its
// compression is not measured.
namespace {

constexpr uint32_t kListId = 0x70002;  // the double's default

// The double listens in a loopback range that this process has claimed, as
// the tests' doubles do: two bench runs on one machine (two checkouts, or a
// run beside the tests) never reach each other's servers.
uint32_t DoubleAddress() {
    return FileServerDouble::LoopbackRange() << 8 | 2;
}

// Slot 1 is the double; every other name fails at once.
void Lookup(uint32_t* id, ExeLookupCallback callback, const wchar_t* name, uint32_t port, void* user) {
    *id = 1;
    if (wcsncmp(name, L"File1.", 6) != 0) {
        callback(user, name, 0, nullptr);
        return;
    }
    wchar_t text[32];
    swprintf(text, 32, L"127.0.%u.2", FileServerDouble::LoopbackRange());
    ExeNetAddr address = {};
    ExeAddrParse(&address, text, port);
    callback(user, name, 1, &address);
}
void Cancel(ExeLookupCallback, uint32_t) {}
const FcSrvResolver kResolver = {Lookup, Cancel};
uint32_t NoPort() {
    return 0;
}
void KeepNoPort(uint32_t) {}
const FcSrvPortStore kPortStore = {NoPort, KeepNoPort};

std::wstring TempArchive(const wchar_t* name) {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    std::wstring path = std::wstring(temp) + name + std::to_wstring(GetCurrentProcessId()) + L".dat";
    DeleteFileW(path.c_str());
    return path;
}

ExeArchiveFile* OpenArchive(const std::wstring& path) {
    uint32_t error = 0;
    return ExeFileArchiveOpen(path.c_str(), kExeFileWrite, &error, nullptr, nullptr);
}

bool StartClient(ExeArchiveFile* archive) {
    FcSrvSetServerDomain(L"fc.bench");
    FcSrvSetResolver(&kResolver);
    FcSrvSetPortStore(&kPortStore);
    FcInit(archive, 0);
    DWORD start = GetTickCount();
    while (FcSrvGetState() != kFcStateConnected && GetTickCount() - start < 10000)
        Sleep(1);
    return FcSrvGetState() == kFcStateConnected;
}

void StopClient(ExeArchiveFile* archive, const std::wstring& path) {
    FcShutdown();
    FcSrvSetResolver(nullptr);
    FcSrvSetPortStore(nullptr);
    FcSrvSetServerDomain(L"");
    ExeFileArchiveRelease(archive);
    for (int k = 0; k < 2000 && !DeleteFileW(path.c_str()); ++k)
        Sleep(5);
}

// Seconds from the request to the batch's completion, or -1. The archive
// does not commit meanwhile, as during the download system's tracked
// downloads (each commit writes the whole table).
double Fetch(ExeArchiveFile* archive, const std::vector<uint32_t>& baseIds, uint32_t flags,
             double* callSeconds = nullptr) {
    ExeFileArchiveSetAutoCommit(archive, false);
    double start = BenchNow();
    uint32_t batch = FcRequestFiles(baseIds.data(), uint32_t(baseIds.size()), flags);
    if (callSeconds)
        *callSeconds = BenchNow() - start;
    // The file client works on its own threads: this one only looks now
    // and then (a millisecond's sleep is far below the figures measured),
    // and gives up after ten minutes, which only a hang reaches.
    DWORD last = GetTickCount();
    while (FcGetState(batch) != kFcStateGone) {
        if (GetTickCount() - last > 600000) {
            printf("  the batch did not complete in 600 s\n");
            ExeFileArchiveSetAutoCommit(archive, true);
            return -1;
        }
        Sleep(1);
    }
    double seconds = BenchNow() - start;
    ExeFileArchiveSetAutoCommit(archive, true);
    return seconds;
}

}  // namespace

// Small files of 200 to 2,200 bytes of text-like content.
BENCH(FcFetchSmall) {
    FileServerScript script;
    FileServerDouble server(DoubleAddress(), script);
    const uint32_t kSmall = 20000;
    std::vector<DepListRecord> list;
    std::vector<uint32_t> small;
    uint64_t smallBytes = 0;
    std::string line = "texture model map sound text 0123456789 ";
    for (uint32_t k = 0; k < kSmall; ++k) {
        std::string content;
        uint32_t size = 200 + (k * 7919) % 2000;
        while (content.size() < size)
            content += line + std::to_string(k);
        content.resize(size);
        smallBytes += size;
        server.SetFile(0x100000 + k, {content});
        list.push_back({0x100000 + k, 0x10000 + k, {}});
        small.push_back(0x10000 + k);
    }
    server.SetFile(kListId, {DepListWrite(list)});
    server.Prepare();
    std::wstring path = TempArchive(L"FcBenchSmall");
    ExeArchiveFile* archive = OpenArchive(path);
    if (!archive || !StartClient(archive)) {
        printf("FcFetchSmall: no archive or no server\n");
        if (archive)
            StopClient(archive, path);
        return;
    }
    // The first request has the list fetched; the rest is measured.
    Fetch(archive, {small[0]}, 2);
    small.erase(small.begin());
    double seconds = Fetch(archive, small, 2);
    if (seconds > 0) {
        BenchPrint("Fc fetch 20,000 small files (files)", small.size(), 0, seconds);
        BenchPrint("Fc fetch 20,000 small files (bytes)", 1, smallBytes, seconds);
    }
    StopClient(archive, path);
}

// One large file of 60 MB, half of it repetitive.
BENCH(FcFetchLarge) {
    FileServerScript script;
    FileServerDouble server(DoubleAddress(), script);
    std::string large(60u << 20, '\0');
    uint32_t x = 12345;
    for (size_t k = 0; k < large.size(); ++k) {
        x = x * 1103515245u + 12345u;
        large[k] = (k / 4096) % 2 ? char(x >> 24) : char('a' + k % 13);
    }
    server.SetFile(0x200000, {large});
    server.SetFile(kListId, {DepListWrite({{0x200000, 0x20000, {}}})});
    double start = BenchNow();
    server.Prepare();
    printf("  (the double coded it in %.1f s)\n", BenchNow() - start);
    std::wstring path = TempArchive(L"FcBenchLarge");
    ExeArchiveFile* archive = OpenArchive(path);
    if (!archive || !StartClient(archive)) {
        printf("FcFetchLarge: no archive or no server\n");
        if (archive)
            StopClient(archive, path);
        return;
    }
    double seconds = Fetch(archive, {0x20000}, 2);
    if (seconds > 0)
        BenchPrint("Fc fetch one 60 MB file", 1, large.size(), seconds);
    StopClient(archive, path);
}

// Requests for files that are all parked in the archive: the batch's
// bookkeeping (expansion, registration, records, completion checks) and
// the store's work per file, at three sizes, so that growth shows.
BENCH(FcParked) {
    FileServerScript script;
    FileServerDouble server(DoubleAddress(), script);
    for (uint32_t count : {5000u, 10000u, 20000u}) {
        std::wstring path = TempArchive(L"FcBenchParked");
        ExeArchiveFile* archive = OpenArchive(path);
        if (!archive) {
            printf("FcParked: no archive\n");
            return;
        }
        std::vector<DepListRecord> list;
        std::vector<uint32_t> ids;
        for (uint32_t k = 0; k < count; ++k) {
            list.push_back({0x100000 + k, 0x10000 + k, {}});
            ids.push_back(0x10000 + k);
            // The decompressed form (stored size 0) and its trailer.
            std::string parked(64, char('a' + k % 26));
            uint32_t trailer[3] = {0, 64, 0};
            parked.append(reinterpret_cast<const char*>(trailer), 12);
            uintptr_t token = 0;
            ExeFileArchiveWrite(archive, 0x100000 + k, 255, parked.data(), uint32_t(parked.size()),
                                kExeArchiveStoreRaw, &token);
            ExeFileArchiveCloseEntry(archive, 0x100000 + k, 255, &token);
        }
        std::string listBytes = DepListWrite(list);
        uintptr_t token = 0;
        ExeFileArchiveWrite(archive, kListId, 0, listBytes.data(), uint32_t(listBytes.size()), 0, &token);
        ExeFileArchiveCloseEntry(archive, kListId, 0, &token);
        ExeFileArchiveAlias(archive, 4097, kListId);
        if (!StartClient(archive)) {
            printf("FcParked: no server\n");
            StopClient(archive, path);
            return;
        }
        // The first request has the list read; the rest is measured.
        Fetch(archive, {ids[0]}, 2);
        ids.erase(ids.begin());
        double call = 0;
        double seconds = Fetch(archive, ids, 2, &call);
        char label[64];
        snprintf(label, sizeof(label), "Fc request %u parked files (the call)", count);
        BenchPrint(label, ids.size(), 0, call);
        if (seconds > 0) {
            snprintf(label, sizeof(label), "Fc store %u parked files (to completion)", count);
            BenchPrint(label, ids.size(), 0, seconds);
        }
        StopClient(archive, path);
    }
}
