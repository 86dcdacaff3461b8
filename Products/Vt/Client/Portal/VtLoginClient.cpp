// The project's own portal login library: it speaks the client's side of
// the portal interface and nothing else. It has no portal servers behind
// it; what it answers is scripted through the process environment, so
// that the client's handling of every answer can be exercised:
//   VT_PORTAL_SCRIPT  "key=value;..." with the keys
//     login=E,D1,D2,D3   error and details of "login finished" (0: success)
//     second=V           "second step needed" with value V instead
//     notify=C           notify code C (no record content) instead
//     accounts=N         game accounts listed (default 1), error accountsError=E
//     token=E           error of the game token
//   VT_PORTAL_LOG     a file that gets one line per call.
// The notify callback is called synchronously on the calling thread.
#include "PortalApi.h"
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <windows.h>

static PortalNotifyProc s_notify;
static const uint8_t kUserId[16] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17,
                                    0x18, 0x19, 0x1a, 0x1b, 0x1c, 0x1d, 0x1e, 0x1f};
static const uint8_t kToken[16] = {0xa0, 0xa1, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7,
                                   0xa8, 0xa9, 0xaa, 0xab, 0xac, 0xad, 0xae, 0xaf};
static wchar_t s_names[4][kPortalGameAccountChars];

static void Log(const wchar_t* format, ...) {
    wchar_t path[MAX_PATH];
    if (!GetEnvironmentVariableW(L"VT_PORTAL_LOG", path, MAX_PATH))
        return;
    wchar_t line[512];
    va_list args;
    va_start(args, format);
    _vsnwprintf(line, 510, format, args);
    va_end(args);
    line[510] = 0;
    wcscat(line, L"\n");
    HANDLE f = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE)
        return;
    char utf8[1024];
    int n = WideCharToMultiByte(CP_UTF8, 0, line, -1, utf8, sizeof utf8, nullptr, nullptr);
    DWORD wrote;
    if (n > 1)
        WriteFile(f, utf8, DWORD(n - 1), &wrote, nullptr);
    CloseHandle(f);
}

// The script's value for key: its numbers, how many were found.
static int Script(const wchar_t* key, unsigned values[4]) {
    wchar_t script[512];
    if (!GetEnvironmentVariableW(L"VT_PORTAL_SCRIPT", script, 512))
        return 0;
    size_t keyLength = wcslen(key);
    for (wchar_t* item = script; item && *item;) {
        wchar_t* next = wcschr(item, L';');
        if (next)
            *next++ = 0;
        if (!wcsncmp(item, key, keyLength) && item[keyLength] == L'=') {
            int count = 0;
            for (wchar_t* p = item + keyLength + 1; *p && count < 4;) {
                values[count++] = unsigned(wcstoul(p, &p, 10));
                if (*p == L',')
                    ++p;
                else
                    break;
            }
            return count;
        }
        item = next;
    }
    return 0;
}

static void Notify(uint32_t code, PortalNotifyRecord* record) {
    if (s_notify)
        s_notify(code, record);
}

extern "C" {

__declspec(dllexport) int32_t __cdecl PortalInitialize(uint32_t port) {
    Log(L"PortalInitialize %u", port);
    return 1;
}

__declspec(dllexport) int32_t __cdecl PortalInitializeWithParams(uint32_t one, uint32_t zero, const void* address,
                                                                uint32_t port, const wchar_t* game) {
    uint16_t family = 0, netPort = 0;
    uint8_t ip[4] = {};
    memcpy(&family, address, 2);
    memcpy(&netPort, static_cast<const uint8_t*>(address) + 2, 2);
    memcpy(ip, static_cast<const uint8_t*>(address) + 4, 4);
    Log(L"PortalInitializeWithParams %u %u %u.%u.%u.%u:%u %u %ls", one, zero, ip[0], ip[1], ip[2], ip[3],
        unsigned((netPort >> 8) | ((netPort & 0xFF) << 8)), port, game);
    return 1;
}

__declspec(dllexport) void __cdecl PortalStartCleanup() {
    Log(L"PortalStartCleanup");
}

__declspec(dllexport) void __cdecl PortalDestroy() {
    Log(L"PortalDestroy");
    s_notify = nullptr;
}

__declspec(dllexport) void __cdecl PortalRegisterNotify(PortalNotifyProc notify, uint32_t zero) {
    Log(L"PortalRegisterNotify %u", zero);
    s_notify = notify;
}

__declspec(dllexport) int32_t __cdecl PortalLogin(const wchar_t* account, const wchar_t* password,
                                                  const wchar_t* language) {
    Log(L"PortalLogin %ls %ls", account, language);
    PortalNotifyRecord record = {};
    unsigned v[4] = {};
    if (Script(L"notify", v)) {
        Notify(v[0], &record);
        return 1;
    }
    if (Script(L"second", v)) {
        record.u.value = v[0];
        Notify(kPortalNotifySecondStep, &record);
        return 1;
    }
    if (Script(L"login", v)) {
        record.error = uint16_t(v[0]);
        for (int k = 0; k < 3; ++k)
            record.detail[k] = uint16_t(v[k + 1]);
    }
    Notify(kPortalNotifyLoginFinished, &record);
    return 1;
}

__declspec(dllexport) int32_t __cdecl PortalLoginSecondaryAuth(const wchar_t* a, const wchar_t* b) {
    Log(L"PortalLoginSecondaryAuth %ls %ls", a ? a : L"", b ? b : L"");
    return 1;
}

__declspec(dllexport) const uint8_t* __cdecl PortalGetUserId() {
    Log(L"PortalGetUserId");
    return kUserId;
}

__declspec(dllexport) void __cdecl PortalListGameAccounts(const wchar_t* game) {
    Log(L"PortalListGameAccounts %ls", game);
    unsigned v[4] = {1};
    Script(L"accounts", v);
    unsigned count = v[0] < 4 ? v[0] : 4;
    for (unsigned k = 0; k < count; ++k)
        swprintf(s_names[k], kPortalGameAccountChars, L"Game%u", k + 1);
    PortalNotifyRecord record = {};
    unsigned e[4] = {};
    if (Script(L"accountsError", e))
        record.error = uint16_t(e[0]);
    record.u.accounts.names = count ? s_names[0] : nullptr;
    record.u.accounts.count = v[0];
    Notify(kPortalNotifyGameAccounts, &record);
}

__declspec(dllexport) void __cdecl PortalRequestGameToken(const wchar_t* game, const wchar_t* account) {
    Log(L"PortalRequestGameToken %ls %ls", game, account);
    PortalNotifyRecord record = {};
    unsigned v[4] = {};
    if (Script(L"token", v))
        record.error = uint16_t(v[0]);
    else
        memcpy(record.u.token, kToken, 16);
    Notify(kPortalNotifyGameToken, &record);
}

__declspec(dllexport) void __cdecl PortalCancelLogin(uint32_t how) {
    Log(L"PortalCancelLogin %u", how);
}

__declspec(dllexport) void __cdecl PortalGetGameAccountList(PortalAccountList* out) {
    Log(L"PortalGetGameAccountList");
    out->names = s_names[0];
    out->count = 2;
}
}
