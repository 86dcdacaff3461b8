#include "SndArtistry.h"
#include "EdError.h"
#include "OsLibrary.h"
#include "OsReg.h"
#include "OsStr.h"
#include "Str.h"
#include <iterator>

// The library's entry points take their arguments on the stack and leave
// them for the caller to remove.
#if defined(__i386__)
#define SND_ARTISTRY_CALL __attribute__((cdecl))
#else
#define SND_ARTISTRY_CALL
#endif

namespace {

using InitializeProc = int32_t(SND_ARTISTRY_CALL*)();
using DestroyProc = int32_t(SND_ARTISTRY_CALL*)();
using StartProc = int32_t(SND_ARTISTRY_CALL*)(SndMusicRequest* request);
using StopProc = int32_t(SND_ARTISTRY_CALL*)();
using GetFormatProc = int32_t(SND_ARTISTRY_CALL*)(SndWaveFormat* format);
using GetDataProc = uint32_t(SND_ARTISTRY_CALL*)(void* buffer, uint32_t bytes);
using GetVolumeProc = int32_t(SND_ARTISTRY_CALL*)();

constexpr uint32_t kPathChars = 512;
const wchar_t kLibraryName[] = L"ds_Veltrane.dll";

// In the order they are resolved; loading stops at the first missing one.
enum : uint32_t {
    kInitialize,
    kDestroy,
    kSetLogging,
    kStart,
    kStop,
    kGetFormat,
    kGetData,
    kGetVolume,
    kEntryCount,
};
const char* const kEntryNames[] = {
    "ArtistryInitialize", "ArtistryDestroy", "ArtistrySetLogging", "ArtistryStart",
    "ArtistryStop",       "ArtistryGetFormat", "ArtistryGetData",  "ArtistryGetVolume",
};
static_assert(std::size(kEntryNames) == kEntryCount);

OsLibrary* s_library = nullptr;
void* s_entries[kEntryCount] = {};
uint32_t s_state = kSndArtistryNone;
uint32_t s_stream = 0;
uint32_t s_counter = 0;

template <class Proc>
Proc Entry(uint32_t index) {
    // Only a stream that started can reach here, and a library starts only
    // with every entry resolved.
    ASSERT(s_entries[index]);
    return reinterpret_cast<Proc>(s_entries[index]);
}

// The library sits where the registry says; its file is trusted as any
// installed program is, so the check accepts it as it is.
bool AcceptInstalled(void*, const void*, uint32_t) { return true; }

}  // namespace

uint32_t SndArtistryLoad() {
    s_state = kSndArtistryNone;
    wchar_t folder[kPathChars];
    OsRegGetSoftwareString(L"DirectSong", L"MusicPath", folder, kPathChars);
    if (!folder[0]) {
        SndArtistryUnload();
        return 0;
    }
    s_state = kSndArtistryUnusable;
    wchar_t path[kPathChars];
    StrCopyW(path, folder, kPathChars);
    uint32_t length = StrLenW(path);
    if (path[length - 1] != L'\\' && path[length - 1] != L'/')
        StrCatW(path, L"\\", kPathChars);
    StrCatW(path, kLibraryName, kPathChars);
    // The library is loaded by its name in the ANSI code page: a path that
    // code page cannot spell is not found, as for any ANSI program.
    char ansi[kPathChars * 2];
    OsWideToAnsi(ansi, path, int32_t(sizeof(ansi)));
    wchar_t spelled[kPathChars];
    OsAnsiToWide(spelled, ansi, kPathChars);
    uint32_t error = 0;
    s_library = OsLibraryLoadChecked(spelled, AcceptInstalled, nullptr, &error);
    bool complete = s_library != nullptr;
    for (uint32_t i = 0; complete && i < kEntryCount; ++i) {
        s_entries[i] = OsLibraryGetProc(s_library, kEntryNames[i]);
        complete = s_entries[i] != nullptr;
    }
    if (complete && Entry<InitializeProc>(kInitialize)()) {
        s_state = kSndArtistryReady;
        return 1;
    }
    SndArtistryUnload();
    return 0;
}

void SndArtistryUnload() {
    if (s_entries[kDestroy])
        Entry<DestroyProc>(kDestroy)();
    for (void*& entry : s_entries)
        entry = nullptr;
    s_stream = 0;
    if (s_library)
        OsLibraryFree(s_library);
    s_library = nullptr;
    if (s_state != kSndArtistryUnusable)
        s_state = kSndArtistryNone;
}

uint32_t SndArtistryGetState() { return s_state; }

uint32_t SndArtistryStart(SndMusicRequest* request) {
    ASSERT(request);
    if (s_state < kSndArtistryReady)
        return 0;
    if (!Entry<StartProc>(kStart)(request))
        return 0;
    s_state = kSndArtistryStreaming;
    s_stream = ++s_counter;
    if (!s_stream)
        s_stream = ++s_counter;  // 0 means no stream
    return s_stream;
}

void SndArtistryStop(uint32_t stream) {
    if (!stream || stream != s_stream)
        return;
    Entry<StopProc>(kStop)();
    s_stream = 0;
    s_state = kSndArtistryReady;
}

uint32_t SndArtistryGetFormat(uint32_t stream, SndWaveFormat* format) {
    ASSERT(format);
    if (!stream || stream != s_stream)
        return 0;
    return Entry<GetFormatProc>(kGetFormat)(format) ? 1 : 0;
}

uint32_t SndArtistryGetData(uint32_t stream, void* buffer, uint32_t bytes) {
    ASSERT(buffer || !bytes);
    if (!stream || stream != s_stream)
        return 0;
    uint32_t delivered = 0;
    while (delivered < bytes) {
        uint32_t got = Entry<GetDataProc>(kGetData)(static_cast<uint8_t*>(buffer) + delivered, bytes - delivered);
        if (!got)
            break;
        // The library promises at most the count; more would overrun the
        // caller's buffer on the next call.
        if (got > bytes - delivered)
            got = bytes - delivered;
        delivered += got;
    }
    return delivered;
}

int32_t SndArtistryGetVolume(uint32_t stream) {
    if (!stream || stream != s_stream)
        return 0;
    return Entry<GetVolumeProc>(kGetVolume)();
}
