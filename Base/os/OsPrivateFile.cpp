/*
 * Creates files that only the user the process runs as can reach. A security descriptor is built
 * from the process token; it names that user as owner and holds a protected access list that
 * grants only that user full access. OsPrivateFileCreate builds it, creates the file with it and
 * frees it. The returned handle is then written with OsPrivateFileWrite and ended with
 * OsPrivateFileClose, which flushes before closing.
 */
#include "OsPrivateFile.h"
#include "EdError.h"
#include "Mem.h"
#include <windows.h>

// The user the process runs as, as a heap block holding its SID.
static SID* CurrentUserSid() {
    HANDLE token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return nullptr;
    DWORD bytes = 0;
    // The first call only asks for the buffer size; the SID is then copied into its own block so
    // the token buffer can be freed.
    GetTokenInformation(token, TokenUser, nullptr, 0, &bytes);
    SID* sid = nullptr;
    if (bytes) {
        auto* user = static_cast<TOKEN_USER*>(MemAlloc(bytes, 0, __FILE__, __LINE__));
        if (GetTokenInformation(token, TokenUser, user, bytes, &bytes) && IsValidSid(user->User.Sid)) {
            DWORD length = GetLengthSid(user->User.Sid);
            sid = static_cast<SID*>(MemAlloc(length, 0, __FILE__, __LINE__));
            if (!CopySid(length, sid, user->User.Sid)) {
                MemFree(sid);
                sid = nullptr;
            }
        }
        MemFree(user);
    }
    CloseHandle(token);
    return sid;
}

void* OsPrivateSecurityBuild(uint32_t* size) {
    ASSERT(size);
    *size = 0;
    SID* sid = CurrentUserSid();
    if (!sid)
        return nullptr;
    // The list holds one allowed entry, whose SidStart field overlaps the SID, hence one DWORD
    // less.
    DWORD aclBytes = sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + GetLengthSid(sid);
    auto* acl = static_cast<ACL*>(MemAlloc(aclBytes, kMemZero, __FILE__, __LINE__));
    SECURITY_DESCRIPTOR absolute;
    void* result = nullptr;
    DWORD bytes = 0;
    // Protected: the folder's inheritable entries (often Users: read) do not
    // reach the file.
    if (InitializeAcl(acl, aclBytes, ACL_REVISION) && AddAccessAllowedAce(acl, ACL_REVISION, FILE_ALL_ACCESS, sid) &&
        InitializeSecurityDescriptor(&absolute, SECURITY_DESCRIPTOR_REVISION) &&
        SetSecurityDescriptorOwner(&absolute, sid, FALSE) && SetSecurityDescriptorDacl(&absolute, TRUE, acl, FALSE) &&
        SetSecurityDescriptorControl(&absolute, SE_DACL_PROTECTED, SE_DACL_PROTECTED)) {
        // The first call sizes the self-relative form and the second fills it; that form holds
        // owner and list inline, so sid and acl can be freed below.
        MakeSelfRelativeSD(&absolute, nullptr, &bytes);
        if (bytes) {
            result = MemAlloc(bytes, kMemZero, __FILE__, __LINE__);
            if (!MakeSelfRelativeSD(&absolute, result, &bytes)) {
                MemFree(result);
                result = nullptr;
            }
        }
    }
    MemFree(acl);
    MemFree(sid);
    if (result)
        *size = bytes;
    return result;
}

OsPrivateFile* OsPrivateFileCreate(const wchar_t* path, uint32_t* systemError) {
    ASSERT(path);
    uint32_t ignored;
    uint32_t* error = systemError ? systemError : &ignored;
    *error = 0;
    uint32_t size;
    void* descriptor = OsPrivateSecurityBuild(&size);
    if (!descriptor) {
        *error = GetLastError() ? GetLastError() : ERROR_ACCESS_DENIED;
        return nullptr;
    }
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, descriptor, FALSE};
    // An existing file would keep its own access list under CREATE_ALWAYS:
    // it is removed and the file made new.
    HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, &attributes, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    // An existing file is deleted and the creation tried once more; if deletion fails, its error
    // is the one reported.
    if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS && DeleteFileW(path))
        file = CreateFileW(path, GENERIC_WRITE, 0, &attributes, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        *error = GetLastError();
    MemFree(descriptor);
    return file == INVALID_HANDLE_VALUE ? nullptr : static_cast<OsPrivateFile*>(file);
}

bool OsPrivateFileWrite(OsPrivateFile* file, const void* bytes, uint32_t size) {
    ASSERT(file && (bytes || !size));
    DWORD written = 0;
    // A short write counts as failure.
    return WriteFile(static_cast<HANDLE>(file), bytes, size, &written, nullptr) && written == size;
}

bool OsPrivateFileClose(OsPrivateFile* file) {
    ASSERT(file);
    // Closing runs even when flushing fails, so the handle is closed either way.
    bool flushed = FlushFileBuffers(static_cast<HANDLE>(file)) != 0;
    bool closed = CloseHandle(static_cast<HANDLE>(file)) != 0;
    return flushed && closed;
}
