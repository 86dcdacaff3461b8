#pragma once
#include "CptSha.h"
#include "File.h"
#include "GcPortal.h"
#include "PortalApi.h"
#include <windows.h>
#include <fstream>
#include <string>
#include <vector>

// The project's own portal library as the account client loads it: carried
// in the default archive and pinned by its SHA-256 in the registry.
namespace ActNetTest {

inline std::wstring ExeFolder() {
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring s(path);
    return s.substr(0, s.find_last_of(L'\\') + 1);
}

inline std::vector<uint8_t> ProjectLibrary() {
    std::wstring relative;
    for (const char* p = VT_PORTAL_DLL_RELATIVE_PATH; *p; ++p)
        relative.push_back(*p == '/' ? L'\\' : wchar_t(*p));
    std::ifstream in((ExeFolder() + relative).c_str(), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void Pin(const std::vector<uint8_t>& bytes) {
    uint8_t digest[CptSha::kSha256DigestSize];
    CptSha::CSha256 sha;
    CptSha256Init(&sha);
    CptSha256Update(&sha, bytes.data(), uint32_t(bytes.size()));
    CptSha256Final(&sha, digest);
    std::wstring hex;
    for (uint8_t b : digest) {
        wchar_t two[3];
        swprintf(two, 3, L"%02x", b);
        hex += two;
    }
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Veltrane", 0, nullptr, 0,
                                             KEY_SET_VALUE, nullptr, &key, nullptr));
    RegSetValueExW(key, kPortalPinValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(hex.c_str()),
                   DWORD((hex.size() + 1) * 2));
    RegCloseKey(key);
}

inline void Unpin() {
    HKEY key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Veltrane", 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
        RegDeleteValueW(key, kPortalPinValue);
        RegCloseKey(key);
    }
}

// Into the default archive, pinned; no copy of an earlier run beside the
// executable, and no script: the library logs in as it was built to.
inline void InstallLibrary() {
    std::vector<uint8_t> library = ProjectLibrary();
    ASSERT_GT(library.size(), 1024u);
    DeleteFileW((ExeFolder() + L"VtLoginClient.dll").c_str());
    SetEnvironmentVariableW(L"VT_PORTAL_SCRIPT", nullptr);
    ASSERT_NO_FATAL_FAILURE(Pin(library));
    HFile f = FileOpenId(kPortalFileId, kFileWrite, nullptr);
    ASSERT_TRUE(f);
    FileWrite(f, library.data(), uint32_t(library.size()));
    HandleClose(f);
}

}  // namespace ActNetTest
