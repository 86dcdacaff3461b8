#include "Bench.h"
#include "ExeAddr.h"
#include "FcSrv.h"
#include "FileServerDouble.h"
#include "Mem.h"
#include <windows.h>
#include <atomic>
#include <cstdio>
#include <string>

// Fetching from the loopback file-server double through the pool and its
// protocol, the way the file client drives them: requests of 16 entries,
// at most 32 files in flight.
namespace {

std::atomic<uint32_t> g_arrived{0};
std::atomic<uint64_t> g_bytes{0};

void OnChanged(uint32_t, uint32_t, uint32_t) {}
uint32_t OnArrived(uint32_t, uint32_t, uint32_t size, uint32_t, uint8_t* data) {
    MemFree(data);
    g_bytes += size;
    ++g_arrived;
    return 1;
}
void OnRequeue(uint32_t) {}
const FcSrvHooks kHooks = {OnChanged, OnArrived, OnRequeue};

// Slot 1 is the double; every other name fails at once.
void Lookup(uint32_t* id, ExeLookupCallback callback, const wchar_t* name, uint32_t port, void* user) {
    *id = 1;
    if (wcsncmp(name, L"File1.", 6) != 0) {
        callback(user, name, 0, nullptr);
        return;
    }
    ExeNetAddr address = {};
    ExeAddrParse(&address, L"127.0.0.2", port);
    callback(user, name, 1, &address);
}
void Cancel(ExeLookupCallback, uint32_t) {}
const FcSrvResolver kResolver = {Lookup, Cancel};

// Requests files first..first+count-1 keeping at most 32 in flight;
// seconds taken, or a negative value when they did not all come.
double Fetch(uint32_t first, uint32_t count) {
    g_arrived = 0;
    g_bytes = 0;
    double start = BenchNow();
    uint32_t sent = 0;
    DWORD last = GetTickCount();
    while (g_arrived < count) {
        uint32_t inFlight = sent - g_arrived;
        if (sent < count && inFlight + 16 <= 32) {
            FcRequestEntry entries[16];
            uint32_t n = count - sent < 16 ? count - sent : 16;
            for (uint32_t k = 0; k < n; ++k)
                entries[k] = {first + sent + k, 0};
            FcSrvSendRequest(entries, n);
            sent += n;
            last = GetTickCount();
            continue;
        }
        if (GetTickCount() - last > 60000)
            return -1;
        Sleep(0);
    }
    return BenchNow() - start;
}

}  // namespace

BENCH(FcFetch) {
    FileServerScript script;
    FileServerDouble server(2, script);
    // Small files of 200 to 2,200 bytes of text-like content.
    const uint32_t kSmall = 20000;
    std::string line = "texture model map sound text 0123456789 ";
    for (uint32_t k = 0; k < kSmall; ++k) {
        std::string content;
        uint32_t size = 200 + (k * 7919) % 2000;
        while (content.size() < size)
            content += line + std::to_string(k);
        content.resize(size);
        server.SetFile(0x100000 + k, {content});
    }
    // One large file of 60 MB, half of it repetitive.
    std::string large(60u << 20, '\0');
    uint32_t x = 12345;
    for (size_t k = 0; k < large.size(); ++k) {
        x = x * 1103515245u + 12345u;
        large[k] = (k / 4096) % 2 ? char(x >> 24) : char('a' + k % 13);
    }
    server.SetFile(0x200000, {large});

    FcSrvSetResolver(&kResolver);
    FcSrvStart(&kHooks, 0, nullptr);
    DWORD start = GetTickCount();
    while (FcSrvGetState() != kFcStateConnected && GetTickCount() - start < 10000)
        Sleep(1);
    if (FcSrvGetState() != kFcStateConnected) {
        printf("FcFetch: no server\n");
        FcSrvStop();
        FcSrvSetResolver(nullptr);
        return;
    }
    // The first pass lets the double compress every file once; the
    // second is measured.
    Fetch(0x100000, kSmall);
    double seconds = Fetch(0x100000, kSmall);
    uint64_t bytes = g_bytes;
    if (seconds > 0) {
        BenchPrint("Fc fetch 20,000 small files (files)", kSmall, 0, seconds);
        BenchPrint("Fc fetch 20,000 small files (bytes)", 1, bytes, seconds);
    }
    Fetch(0x200000, 1);
    seconds = Fetch(0x200000, 1);
    if (seconds > 0)
        BenchPrint("Fc fetch one 60 MB file", 1, large.size(), seconds);
    FcSrvStop();
    FcSrvSetResolver(nullptr);
}
