#include "OsQuery.h"
#include "OsStr.h"
#include "OsQueryLocal.h"
#include "EdError.h"
#include "Log.h"
#include <windows.h>
#include <aclapi.h>
#include <cstring>

using CoCreateGuidProc = HRESULT(WINAPI*)(GUID*);

int OsCreateGuid(uint8_t out[16]) {
    ASSERT(out);
    static_assert(sizeof(GUID) == 16);
    // Bound on first use and kept. Two threads racing here load the library
    // twice, which is harmless.
    static HMODULE s_ole32;
    static CoCreateGuidProc s_create;
    if (!s_ole32)
        s_ole32 = LoadLibraryA("ole32.dll");
    if (s_ole32 && !s_create)
        s_create = reinterpret_cast<CoCreateGuidProc>(
            reinterpret_cast<void*>(GetProcAddress(s_ole32, "CoCreateGuid")));
    GUID guid;
    if (!s_create || FAILED(s_create(&guid))) {
        memset(out, 0, 16);
        return 0;
    }
    memcpy(out, &guid, 16);
    return 1;
}

static uint32_t AnsiToWide(const char* text, uint32_t capacity, wchar_t* out) {
    if (!capacity)
        return 0;
    return uint32_t(OsAnsiToWide(out, text, int32_t(capacity > 0x7fffffffu ? 0x7fffffffu : capacity)));
}

uint32_t OsGetUserName(uint32_t capacity, wchar_t* out) {
    ASSERT(out || !capacity);
    char name[257];
    DWORD size = sizeof(name);
    if (!GetUserNameA(name, &size))
        name[0] = 0;
    name[256] = 0;
    return AnsiToWide(name, capacity, out);
}

uint32_t OsGetComputerName(uint32_t capacity, wchar_t* out) {
    ASSERT(out || !capacity);
    char name[16];
    DWORD size = sizeof(name);
    if (!GetComputerNameA(name, &size))
        name[0] = 0;
    name[15] = 0;
    return AnsiToWide(name, capacity, out);
}

PACL OsGrantUsersAcl(PACL oldAcl, bool folder) {
    SID_IDENTIFIER_AUTHORITY ntAuthority = SECURITY_NT_AUTHORITY;
    PSID users = nullptr;
    if (!AllocateAndInitializeSid(&ntAuthority, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_USERS, 0, 0, 0,
                                  0, 0, 0, &users))
        return nullptr;
    EXPLICIT_ACCESSW access = {};
    access.grfAccessPermissions = FILE_GENERIC_READ | FILE_GENERIC_WRITE | FILE_GENERIC_EXECUTE | DELETE;
    access.grfAccessMode = GRANT_ACCESS;  // merged with the entries the file has
    access.grfInheritance = folder ? SUB_CONTAINERS_AND_OBJECTS_INHERIT : NO_INHERITANCE;
    access.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    access.Trustee.TrusteeType = TRUSTEE_IS_GROUP;
    access.Trustee.ptstrName = static_cast<LPWSTR>(users);
    PACL newAcl = nullptr;
    DWORD error = SetEntriesInAclW(1, &access, oldAcl, &newAcl);
    FreeSid(users);
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return nullptr;
    }
    return newAcl;
}

// A null access list would let any local user do anything with the file,
// including taking its permissions or owner. Members of Users can still
// replace a granted file: the price of updates without elevation, which is
// why only data files get the grant.
bool OsFileGrantEveryone(const wchar_t* path) {
    ASSERT(path);
    if (GetVersion() & 0x80000000u)
        return true;  // Windows 9x keeps no permissions on files

    PACL oldAcl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    DWORD error = GetNamedSecurityInfoW(path, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                        &oldAcl, nullptr, &descriptor);
    if (error != ERROR_SUCCESS) {
        LogPrintfA(2, "OsFileGrantEveryone(): cannot read the access list of '%S' (%u)", path, unsigned(error));
        return false;
    }
    DWORD attributes = GetFileAttributesW(path);
    bool folder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    PACL newAcl = OsGrantUsersAcl(oldAcl, folder);
    if (!newAcl) {
        error = GetLastError();
    } else {
        // Without the protection flag the inherited entries keep flowing in
        // from the folder.
        error = SetNamedSecurityInfoW(const_cast<LPWSTR>(path), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                      nullptr, nullptr, newAcl, nullptr);
        LocalFree(newAcl);
    }
    LocalFree(descriptor);
    if (error != ERROR_SUCCESS) {
        LogPrintfA(2, "OsFileGrantEveryone(): cannot grant Users access to '%S' (%u)", path, unsigned(error));
        return false;
    }
    return true;
}

uint32_t OsGetEnvironment(const wchar_t* name, uint32_t capacity, wchar_t* out) {
    ASSERT(name && out && capacity);
    out[0] = 0;
    DWORD length = GetEnvironmentVariableW(name, out, capacity);
    if (!length || length >= capacity) {
        // Not set, or longer than the buffer: nothing half-read is used.
        out[0] = 0;
        return 0;
    }
    return length;
}
