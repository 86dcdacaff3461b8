// The servers for trying the client on one machine: a file server and an
// authentication server on loopback, serving a small generated content set
// (the dependency list and a few dozen files of the start-up list), and
// the client started against them. Its exit code is the client's.
//
//     VtTryServers.exe path\to\Vt.exe [more arguments for Vt.exe]
#include "AuthServerDouble.h"
#include "ConstManifest.h"
#include "CpsData.h"
#include "CpsDataWriter.h"
#include "DepListWriter.h"
#include "File.h"
#include "FileCloseWait.h"
#include "FileServerDouble.h"
#include "Profile.h"
#include <winsock2.h>
#include <windows.h>
#include <cstdio>
#include <string>
#include <vector>

enum : uint32_t {
    kFiles = 40,            // of the start-up list, served
    kFileBytes = 48 * 1024, // each
    kListFileId = 0x00F00001,
};

// Content that compresses little, so that the download takes a moment.
static std::string Content(uint32_t seed) {
    std::string out(kFileBytes, '\0');
    uint32_t state = seed * 2654435761u + 1;
    for (char& c : out) {
        state = state * 1664525u + 1013904223u;
        c = char(state >> 24);
    }
    return out;
}

// What the start needs beyond the start-up list to go on to the game
// window: the composite data file, put straight into the archive beside the
// client (which the download keeps). 0 when the archive cannot be opened.
static bool PutStartFiles(const wchar_t* client) {
    wchar_t full[MAX_PATH];
    if (!GetFullPathNameW(client, MAX_PATH, full, nullptr))
        return false;
    std::wstring archivePath(full);
    archivePath = archivePath.substr(0, archivePath.find_last_of(L"\\/") + 1) + L"Vt.dat";
    HArchive archive = FileArchiveOpen(archivePath.c_str(), kFileWrite, nullptr, nullptr);
    if (!archive)
        return false;
    CpsDataFile composite;
    composite.List(0, 2, 11, {1});
    composite.Add(CpsTestHeader(11, 2), {{0, 500}});
    std::string bytes = composite.Bytes();
    HFile file = FileOpenArchiveId(archive, kCpsDataFileId, 0, kFileWrite, nullptr);
    if (file) {
        FileWrite(file, bytes.data(), uint32_t(bytes.size()));
        HandleClose(file);
    }
    // A first run's window: 800 by 600 with its frame, in place of a
    // borderless window over the whole screen.
    wchar_t profileName[4];
    FileIdToName(3, profileName);
    profileName[2] = 0;
    FileArchiveSetDefault(archive);
    if (!FileExistsId(nullptr, 3, 0)) {
        HProfile profile = ProfileCreate();
        ProfileSetUint(profile, L"Prefs", L"WindowSizeX", 800, 0);
        ProfileSetUint(profile, L"Prefs", L"WindowSizeY", 600, 0);
        ProfileSetUint(profile, L"Prefs", L"WindowedFullscreen", 0, 0);
        ProfileSetUint(profile, L"Prefs", L"ScreenBorderless", 0, 0);
        ProfileSaveFile(profile, profileName);
        HandleClose(profile);
    }
    FileArchiveSetDefault(nullptr);
    CloseFileAndWait(archive);
    return file != nullptr;
}

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: VtTryServers.exe Vt.exe [arguments]\n");
        return 2;
    }
    WSADATA winsock;
    if (WSAStartup(MAKEWORD(2, 2), &winsock) != 0) {
        fprintf(stderr, "no sockets\n");
        return 2;
    }
    AuthServerDouble::RegisterOnce();
    ServerDoubleScript base;
    base.idleLimitMs = 24 * 3600 * 1000;
    AuthServerDouble auth(AuthServerDouble::Script{}, base);

    FileServerScript script;
    script.ports = {6112};
    script.exeId = ConstManifestExecutableId();  // this build is current: no update
    script.listId = kListFileId;
    FileServerDouble files(2, script);
    uint32_t count = 0;
    const uint32_t* startList = ConstManifestGet(0, &count);
    std::vector<DepListRecord> records;
    for (uint32_t i = 0; i < kFiles && i < count; ++i) {
        uint32_t fileId = 0x00E00000 + i;
        records.push_back({fileId, startList[i], {}});
        files.SetFile(fileId, {Content(i)});
    }
    files.SetFile(kListFileId, {DepListWrite(records)});

    ExeNetAddr address = auth.Address();
    uint32_t port = (address.port >> 8 | address.port << 8) & 0xFFFF;
    std::wstring command = L"\"" + std::wstring(argv[1]) + L"\" -authsrv 127.0.0.1:" + std::to_wstring(port);
    for (int i = 2; i < argc; ++i)
        command += L" " + std::wstring(argv[i]);
    SetEnvironmentVariableW(L"VT_FILE_SERVER", L"127.0.0.2");
    // The client tried here counts as the install (the "Path" that an
    // install records), so that it downloads into the archive beside it
    // instead of offering to install itself somewhere.
    wchar_t installed[MAX_PATH];
    HKEY key = nullptr;
    if (GetFullPathNameW(argv[1], MAX_PATH, installed, nullptr) &&
        RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Brimvale\\Veltrane", 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                        &key, nullptr) == ERROR_SUCCESS) {
        RegSetValueExW(key, L"Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(installed),
                       DWORD((wcslen(installed) + 1) * sizeof(wchar_t)));
        RegCloseKey(key);
    }
    if (!PutStartFiles(argv[1]))
        fprintf(stderr, "cannot put the composite data into the client's archive\n");
    printf("File server 127.0.0.2:6112 (%u files), authentication server 127.0.0.1:%u\n", kFiles, port);
    fflush(stdout);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        fprintf(stderr, "cannot start the client (%lu)\n", GetLastError());
        return 2;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    printf("The client fetched %zu files and exited with code %lu\n", files.FilesSent().size(), code);
    return int(code);
}
