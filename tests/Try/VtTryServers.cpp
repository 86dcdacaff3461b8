// The game's servers on this machine and the client started against them
// (TryServers.h): a file server with the generated content set, the
// authentication server with the test account and the game server.
// Its exit code is the client's. The content set, once made, is kept in
// "VtTryServers.content" beside this executable until the next build of it. The account's characters are kept in
// "VtTryAccount.dat" beside the client's archive, so that those a player
// made stay across runs.
//
//     VtTryServers.exe path\to\Vt.exe [more arguments for Vt.exe]
#include "TryContent.h"
#include "TryItems.h"
#include "TryServers.h"
#include "TryTrade.h"
#include <winsock2.h>
#include <windows.h>
#include <cstdio>
#include <string>

// The portal library this build made, beside the client's folder.
static std::wstring PortalLibrary(const std::wstring& client) {
    std::wstring folder = client.substr(0, client.find_last_of(L"\\/") + 1);
    return folder + L"Client\\Portal\\VtLoginClient.dll";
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
    // The client's first window waits for the desktop that owns it, and
    // under Wine the first window of a session brings that up: a process
    // of its own, a second or more before the client may go on. Asked for
    // here, it comes up while the content is read and the servers start.
    HANDLE desktop = CreateThread(
        nullptr, 0, [](void*) -> DWORD { return GetDesktopWindow() ? 0 : 1; }, nullptr, 0, nullptr);
    // The generated content is kept beside this executable between starts
    // of one build of it: making it takes seconds, reading it back a moment.
    wchar_t self[MAX_PATH];
    const DWORD selfLength = GetModuleFileNameW(nullptr, self, MAX_PATH);
    if (selfLength > 4 && selfLength < MAX_PATH)
        TryContentKeep(std::wstring(self, selfLength - 4) + L".content", TryContentGeneratorStamp());
    TryServers servers;
    // A free slot beside the account's characters, so that a person can
    // always try character creation ("Create" on the select screen).
    servers.KeepFreeSlot(true);
    // The character's bags and items, and an item on the ground to pick up.
    servers.Items().Give(true);
    // A hero on the instance, whose flags the compass places.
    servers.GiveHero(true);
    // Gold to trade with, and a trade: the trader asks one who walks up to
    // her.
    servers.Trade().Enable(servers.Items(), true);
    servers.Trade().AskWhenNear(true);
    std::wstring more;
    for (int i = 2; i < argc; ++i)
        more += (more.empty() ? L"" : L" ") + std::wstring(argv[i]);
    wchar_t client[MAX_PATH];
    if (!GetFullPathNameW(argv[1], MAX_PATH, client, nullptr))
        return 2;
    if (!servers.PrepareClient(client, PortalLibrary(client)))
        return 2;
    const std::wstring clientPath(client);
    const std::wstring accountFile = clientPath.substr(0, clientPath.find_last_of(L"\\/") + 1) + L"VtTryAccount.dat";
    servers.KeepAccount(accountFile);
    servers.SetClientEnvironment();
    printf("File server 127.0.0.2:6112 (%u files), authentication server 127.0.0.1:%u, game server "
           "127.0.0.3:6112\n",
           servers.ContentFiles(), servers.AuthPort());
    printf("Account %ls, password %ls; its characters are kept in %ls\n", kTryAccount, kTryPassword,
           accountFile.c_str());
    fflush(stdout);

    std::wstring command = servers.Command(client, more);
    if (desktop) {
        WaitForSingleObject(desktop, INFINITE);
        CloseHandle(desktop);
    }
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
    printf("The client fetched %zu files and exited with code %lu\n", servers.Files().FilesSent().size(), code);
    return int(code);
}
