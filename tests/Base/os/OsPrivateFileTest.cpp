/*
 * Checks the private-file helpers in two ways. The descriptor from OsPrivateSecurityBuild is taken
 * apart field by field and compared with the user SID read from this process's token.
 * OsPrivateFileCreate, OsPrivateFileWrite and OsPrivateFileClose are then run on a real file in a
 * temporary folder, including replacing an existing file and failing on a missing folder.
 */
#include "OsPrivateFile.h"
#include "Mem.h"
#include "TempFolderTest.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <string>
#include <vector>

namespace {

// The user's SID as the system reports it for this process.
std::vector<uint8_t> TokenUserSid() {
    // The first GetTokenInformation call only learns the buffer size, and the second fills it. The
    // SID is copied out because it lives inside the buffer, which is released on return.
    HANDLE token;
    EXPECT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
    DWORD bytes = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &bytes);
    std::vector<uint8_t> buffer(bytes);
    EXPECT_TRUE(GetTokenInformation(token, TokenUser, buffer.data(), bytes, &bytes));
    CloseHandle(token);
    PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
    auto* start = static_cast<uint8_t*>(sid);
    return std::vector<uint8_t>(start, start + GetLengthSid(sid));
}

// Wine keeps no access lists on files, so the list itself is checked: one
// entry, allowing all file access, for the current user only, protected
// from the folder's inheritable entries.
TEST(OsPrivateFile, TheAccessListAdmitsTheCurrentUserAlone) {
    uint32_t size = 0;
    // The size reported through the pointer must equal the descriptor's own length. The caller
    // owns the descriptor and releases it with MemFree.
    void* descriptor = OsPrivateSecurityBuild(&size);
    ASSERT_NE(nullptr, descriptor);
    EXPECT_EQ(GetSecurityDescriptorLength(descriptor), size);
    ASSERT_TRUE(IsValidSecurityDescriptor(descriptor));
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ASSERT_TRUE(GetSecurityDescriptorControl(descriptor, &control, &revision));
    // Self-relative means the descriptor is one contiguous block that can be copied and freed
    // whole. The protected flag keeps the folder's inheritable entries out.
    EXPECT_TRUE(control & SE_SELF_RELATIVE);
    EXPECT_TRUE(control & SE_DACL_PRESENT);
    EXPECT_TRUE(control & SE_DACL_PROTECTED);
    EXPECT_FALSE(control & SE_DACL_DEFAULTED);

    std::vector<uint8_t> user = TokenUserSid();
    PSID owner = nullptr;
    BOOL defaulted = TRUE;
    ASSERT_TRUE(GetSecurityDescriptorOwner(descriptor, &owner, &defaulted));
    ASSERT_NE(nullptr, owner);
    EXPECT_TRUE(EqualSid(owner, user.data()));

    BOOL present = FALSE;
    PACL acl = nullptr;
    ASSERT_TRUE(GetSecurityDescriptorDacl(descriptor, &present, &acl, &defaulted));
    ASSERT_TRUE(present);
    ASSERT_NE(nullptr, acl);  // a null list would admit everyone
    ACL_SIZE_INFORMATION info = {};
    ASSERT_TRUE(GetAclInformation(acl, &info, sizeof info, AclSizeInformation));
    ASSERT_EQ(1u, info.AceCount);
    void* entry = nullptr;
    ASSERT_TRUE(GetAce(acl, 0, &entry));
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
    EXPECT_EQ(ACCESS_ALLOWED_ACE_TYPE, allowed->Header.AceType);
    // The single entry must be explicit, not inherited, and must grant the full file access mask
    // to the user.
    EXPECT_EQ(0, allowed->Header.AceFlags & INHERITED_ACE);
    EXPECT_EQ(DWORD(FILE_ALL_ACCESS), allowed->Mask);
    EXPECT_TRUE(EqualSid(&allowed->SidStart, user.data()));
    MemFree(descriptor);
}

struct OsPrivateFileOnDisk : TempFolderTest {
    OsPrivateFileOnDisk() : TempFolderTest(L"OsPrivateFile") {}
};

TEST_F(OsPrivateFileOnDisk, CreatesReplacesAndRefuses) {
    std::wstring path = Path(L"secret.bin");
    // The old contents are longer than what is written, so a size of 3 afterwards shows that
    // creation replaces the file rather than writing over its start.
    Make(L"secret.bin", "old contents that are longer");
    // error starts non-zero, so success has to clear it.
    uint32_t error = 1;
    OsPrivateFile* file = OsPrivateFileCreate(path.c_str(), &error);
    ASSERT_NE(nullptr, file);
    EXPECT_EQ(0u, error);
    EXPECT_TRUE(OsPrivateFileWrite(file, "new", 3));
    // A zero-length write with a null buffer still succeeds.
    EXPECT_TRUE(OsPrivateFileWrite(file, nullptr, 0));
    EXPECT_TRUE(OsPrivateFileClose(file));
    EXPECT_EQ(3u, Size(L"secret.bin"));

    std::wstring missing = Path(L"none\\secret.bin");
    // A missing folder is not created: creation fails with ERROR_PATH_NOT_FOUND, and a null error
    // pointer is also accepted.
    EXPECT_EQ(nullptr, OsPrivateFileCreate(missing.c_str(), &error));
    EXPECT_EQ(DWORD(ERROR_PATH_NOT_FOUND), error);
    EXPECT_EQ(nullptr, OsPrivateFileCreate(missing.c_str(), nullptr));
}

}  // namespace
