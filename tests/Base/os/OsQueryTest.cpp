/*
 * Checks the system query helpers against the system's own answers: GUID creation, user and
 * computer names, the access list that adds the Users group, the recursive OsLock, the interlocked
 * word operations and environment lookup. The access-list test builds its input list by hand, so
 * the entries kept and added are checked without depending on what the file system stores.
 */
#include "OsQuery.h"
#include "OsQueryLocal.h"
#include "OsLock.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <aclapi.h>
#include <cstring>
#include <thread>
#include <vector>

TEST(OsQuery, GuidsAreNewEachTime) {
    uint8_t a[16], b[16];
    ASSERT_EQ(1, OsCreateGuid(a));
    ASSERT_EQ(1, OsCreateGuid(b));
    // Two GUIDs made one after another must differ. Byte 7 holds the version in its high nibble.
    EXPECT_NE(0, memcmp(a, b, 16));
    EXPECT_EQ(0x40, a[7] & 0xF0);  // a random (version 4) GUID
}

TEST(OsQuery, UserAndComputerNames) {
    // Compared with the system's own wide answers.
    wchar_t expected[300];
    DWORD size = 300;
    ASSERT_TRUE(GetUserNameW(expected, &size));
    wchar_t name[300];
    // The returned length excludes the terminator. A capacity of 2 cuts the name to its first
    // character plus the terminator and returns 1.
    uint32_t length = OsGetUserName(300, name);
    EXPECT_STREQ(expected, name);
    EXPECT_EQ(wcslen(expected), length);
    ASSERT_GE(length, 2u);
    EXPECT_EQ(1u, OsGetUserName(2, name));  // cut, terminated
    EXPECT_EQ(expected[0], name[0]);
    EXPECT_EQ(0, name[1]);

    size = 300;
    ASSERT_TRUE(GetComputerNameW(expected, &size));
    length = OsGetComputerName(300, name);
    EXPECT_STREQ(expected, name);
    EXPECT_EQ(wcslen(expected), length);
}

namespace {

// Builds an NT-authority SID with count sub-authorities taken from a and b. The caller frees it
// with FreeSid.
PSID MakeSid(DWORD a, DWORD b, BYTE count) {
    static SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    PSID sid = nullptr;
    AllocateAndInitializeSid(&nt, count, a, b, 0, 0, 0, 0, 0, 0, &sid);
    return sid;
}

// Returns null instead of failing when GetAce cannot supply entry i.
ACE_HEADER* Ace(PACL acl, DWORD i) {
    void* ace = nullptr;
    return GetAce(acl, i, &ace) ? static_cast<ACE_HEADER*>(ace) : nullptr;
}

}  // namespace

// Wine accepts a file's new access list without keeping it, so the list
// itself is checked here and the call on a real file only for its result.
TEST(OsQuery, GrantKeepsEntriesAndAddsUsersOnly) {
    PSID system = MakeSid(SECURITY_LOCAL_SYSTEM_RID, 0, 1);
    PSID admins = MakeSid(SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 2);
    PSID users = MakeSid(SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_USERS, 2);
    // InitializeAcl needs a DWORD-aligned buffer, hence the alignment.
    alignas(8) BYTE buffer[512];
    PACL old = reinterpret_cast<PACL>(buffer);
    ASSERT_TRUE(InitializeAcl(old, sizeof(buffer), ACL_REVISION));
    ASSERT_TRUE(AddAccessAllowedAceEx(old, ACL_REVISION, 0, FILE_ALL_ACCESS, system));
    // An entry the file inherits from its folder.
    ASSERT_TRUE(AddAccessAllowedAceEx(old, ACL_REVISION, INHERITED_ACE, FILE_ALL_ACCESS, admins));

    static const struct {
        bool folder;
        BYTE inheritance;
    } kCases[] = {{false, 0}, {true, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.folder);
        PACL acl = OsGrantUsersAcl(old, c.folder);
        ASSERT_NE(nullptr, acl);
        // Three entries: the explicit SYSTEM entry and the inherited Administrators entry are both
        // kept, and one Users entry is added.
        ASSERT_EQ(3u, acl->AceCount);
        bool keptSystem = false, keptInherited = false;
        ACCESS_MASK granted = 0;
        // flags starts at 0xFF, which neither case expects, and granted starts at 0, so a missing
        // Users entry fails the checks below.
        BYTE flags = 0xFF;
        for (DWORD i = 0; i < acl->AceCount; ++i) {
            ACE_HEADER* ace = Ace(acl, i);
            ASSERT_NE(nullptr, ace);
            ASSERT_EQ(ACCESS_ALLOWED_ACE_TYPE, ace->AceType);
            auto* allowed = reinterpret_cast<ACCESS_ALLOWED_ACE*>(ace);
            PSID sid = &allowed->SidStart;
            if (EqualSid(sid, system))
                keptSystem = allowed->Mask == FILE_ALL_ACCESS && !(ace->AceFlags & INHERITED_ACE);
            else if (EqualSid(sid, admins))
                keptInherited = allowed->Mask == FILE_ALL_ACCESS && (ace->AceFlags & INHERITED_ACE);
            else if (EqualSid(sid, users))
                granted = allowed->Mask, flags = ace->AceFlags;
        }
        EXPECT_TRUE(keptSystem);
        EXPECT_TRUE(keptInherited);
        const ACCESS_MASK wanted = FILE_GENERIC_READ | FILE_GENERIC_WRITE | FILE_GENERIC_EXECUTE | DELETE;
        EXPECT_EQ(wanted, granted);  // so no WRITE_DAC, no WRITE_OWNER
        EXPECT_EQ(c.inheritance, flags);
        // Each list from OsGrantUsersAcl is released with LocalFree.
        LocalFree(acl);
    }

    // A file whose list was null gets a real list, not everyone's access.
    PACL fromNull = OsGrantUsersAcl(nullptr, false);
    ASSERT_NE(nullptr, fromNull);
    ASSERT_EQ(1u, fromNull->AceCount);
    EXPECT_TRUE(EqualSid(&reinterpret_cast<ACCESS_ALLOWED_ACE*>(Ace(fromNull, 0))->SidStart, users));
    LocalFree(fromNull);
    FreeSid(system);
    FreeSid(admins);
    FreeSid(users);

    wchar_t folder[MAX_PATH], path[MAX_PATH];
    ASSERT_NE(0u, GetTempPathW(MAX_PATH, folder));
    // GetTempFileNameW creates the empty file, so the grant runs on a file that exists. The file
    // is deleted afterwards.
    ASSERT_NE(0u, GetTempFileNameW(folder, L"vtg", 0, path));
    EXPECT_TRUE(OsFileGrantEveryone(path));
    PACL after = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    ASSERT_EQ(DWORD(ERROR_SUCCESS), GetNamedSecurityInfoW(path, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                                          nullptr, &after, nullptr, &sd));
    EXPECT_NE(nullptr, after);  // never a null list
    LocalFree(sd);
    DeleteFileW(path);
    // A path that does not exist makes the grant fail.
    EXPECT_FALSE(OsFileGrantEveryone(L"C:\\no such folder\\no such file.dat"));
}

TEST(OsLock, RecursiveAndExclusive) {
    OsLock lock;
    // Entering twice from the same thread must not block, and each enter needs its own leave.
    OsLockInit(&lock);
    OsLockEnter(&lock);
    OsLockEnter(&lock);  // the owner may enter again
    OsLockLeave(&lock);
    OsLockLeave(&lock);

    // Unsynchronised read-modify-write under the lock from several threads.
    static volatile long s_counter;
    s_counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&lock] {
            for (int i = 0; i < 20000; ++i) {
                OsLockEnter(&lock);
                // The read and the write are separate steps, so an update lost without the lock
                // would show: 4 threads of 20000 increments must give 80000.
                long v = s_counter;
                s_counter = v + 1;
                OsLockLeave(&lock);
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(80000, s_counter);
    OsLockDelete(&lock);
}

TEST(OsLock, InterlockedWords) {
    volatile int32_t word = 5;
    // Add and Exchange return the value before the change, while Increment and Decrement return
    // the value after it. CompareExchange returns the old value and stores 1 only when the word
    // equals its last argument.
    EXPECT_EQ(5, OsInterlockedAdd(&word, -7));
    EXPECT_EQ(-2, word);
    EXPECT_EQ(-1, OsInterlockedIncrement(&word));
    EXPECT_EQ(-2, OsInterlockedDecrement(&word));
    EXPECT_EQ(-2, OsInterlockedExchange(&word, 9));
    EXPECT_EQ(9, OsInterlockedCompareExchange(&word, 1, 8));  // no match: unchanged
    EXPECT_EQ(9, word);
    EXPECT_EQ(9, OsInterlockedCompareExchange(&word, 1, 9));
    EXPECT_EQ(1, word);

    static volatile int32_t s_total;
    s_total = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 50000; ++i)
                OsInterlockedAdd(&s_total, t + 1);
        });
    }
    for (auto& t : threads)
        t.join();
    // Thread t adds t + 1 fifty thousand times, so the total is 50000 × 10.
    EXPECT_EQ(50000 * (1 + 2 + 3 + 4), s_total);
}

TEST(OsQuery, EnvironmentVariablesWholeOrNotAtAll) {
    // The environment is the process's own: no other test sees it.
    SetEnvironmentVariableW(L"VT_OS_QUERY_TEST", L"127.0.0.2");
    wchar_t out[16] = L"x";
    // The value's length, 9, is returned when the value and its terminator fit.
    EXPECT_EQ(9u, OsGetEnvironment(L"VT_OS_QUERY_TEST", 16, out));
    EXPECT_STREQ(L"127.0.0.2", out);
    EXPECT_EQ(0u, OsGetEnvironment(L"VT_OS_QUERY_TEST", 9, out));  // no room for the terminator
    EXPECT_STREQ(L"", out);
    SetEnvironmentVariableW(L"VT_OS_QUERY_TEST", nullptr);
    // out is set to a non-empty string again, so the empty result after the variable is removed is
    // shown to be written.
    out[0] = L'x';
    EXPECT_EQ(0u, OsGetEnvironment(L"VT_OS_QUERY_TEST", 16, out));
    EXPECT_STREQ(L"", out);
}
