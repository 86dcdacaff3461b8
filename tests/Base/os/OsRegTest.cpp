/*
 * Checks the registry helpers against the system's reg tool. Values written here must be seen by
 * reg, and values reg writes must read back here, each in wide and in ANSI mode as forced by
 * OsAnsiForceMode. Every test works in a key under the current user's Software key named for the
 * process, made in SetUp and deleted in TearDown.
 */
#include "OsReg.h"
#include "TestChild.h"
#include "OsLocal.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <string>

// Runs the system's own "reg" tool and gives what it printed.
static std::string RunReg(const std::string& arguments) {
    // The pipe handles are inheritable so the child can write to them. The read end is then made
    // non-inheritable so the child holds only a write end.
    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
    HANDLE read = nullptr, write = nullptr;
    if (!CreatePipe(&read, &write, &inherit, 0))
        return "";
    SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = write;
    startup.hStdError = write;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION process{};
    std::string command = "reg.exe " + arguments;
    std::string output;
    if (CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
        // The parent's write end is closed once the child runs; otherwise ReadFile would never see
        // the pipe end and the loop would block after the child exits.
        CloseHandle(write);
        write = nullptr;
        char buffer[512];
        DWORD got;
        while (ReadFile(read, buffer, sizeof(buffer), &got, nullptr) && got)
            output.append(buffer, got);
        // The wait is bounded by kTestChildWaitMs. If the pipe cannot be made or the child does
        // not start, the output is empty.
        WaitForSingleObject(process.hProcess, kTestChildWaitMs);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    if (write)
        CloseHandle(write);
    CloseHandle(read);
    return output;
}

// The key is named for the process: parts of this executable run side by
// side in one Wine prefix, which has one registry.
class OsRegTest : public testing::Test {
protected:
    void SetUp() override {
        key_ = OsRegCreateKey(OsRegRootCurrentUser(), keyPath_.c_str(), KEY_ALL_ACCESS);
        ASSERT_TRUE(key_);
    }
    void TearDown() override {
        // ANSI mode is reset here so that a test failing midway does not leave later tests in ANSI
        // mode.
        OsAnsiForceMode(false);
        OsRegCloseKey(key_);
        OsRegDeleteKey(OsRegRootCurrentUser(), keyPath_.c_str());
    }
    HRegKey key_ = nullptr;
    // keyPath_ is built from keyName_ and members initialise in declaration order, so keyName_
    // must stay declared first.
    std::wstring keyName_ = L"VtRegTest" + std::to_wstring(GetCurrentProcessId());
    std::wstring keyPath_ = L"Software\\" + keyName_;
    // toolKey_ names the same key in the form reg accepts, with HKCU as the current user's root.
    std::string toolKey_ = "HKCU\\Software\\VtRegTest" + std::to_string(GetCurrentProcessId());
};

TEST_F(OsRegTest, WritesAsTheSystemToolReadsThem) {
    for (bool ansi : {false, true}) {
        SCOPED_TRACE(ansi ? "ANSI" : "wide");
        OsAnsiForceMode(ansi);
        OsRegSetString(key_, L"Path", L"C:\\Games\\Vt");
        OsRegSetDword(key_, L"Territory", 0x2a);
        // reg prints DWORD values in hex, so 0x2a is searched for.
        std::string path = RunReg("query " + toolKey_ + " /v Path");
        EXPECT_NE(std::string::npos, path.find("REG_SZ")) << path;
        EXPECT_NE(std::string::npos, path.find("C:\\Games\\Vt")) << path;
        std::string territory = RunReg("query " + toolKey_ + " /v Territory");
        EXPECT_NE(std::string::npos, territory.find("REG_DWORD")) << territory;
        EXPECT_NE(std::string::npos, territory.find("0x2a")) << territory;
        // OsRegDeleteValue returns 0 on success. Afterwards reg still lists Territory but no
        // longer Path.
        EXPECT_EQ(0, OsRegDeleteValue(key_, L"Path"));
        EXPECT_NE(std::string::npos, RunReg("query " + toolKey_).find("Territory"));
        EXPECT_EQ(std::string::npos, RunReg("query " + toolKey_).find("Path"));
    }
}

TEST_F(OsRegTest, ReadsWhatTheSystemToolWrote) {
    RunReg("add " + toolKey_ + " /v Src /t REG_SZ /d D:\\Setup /f");
    RunReg("add " + toolKey_ + " /v Count /t REG_DWORD /d 42 /f");
    RunReg("add " + toolKey_ + " /v Raw /t REG_BINARY /d 0102 /f");
    for (bool ansi : {false, true}) {
        SCOPED_TRACE(ansi ? "ANSI" : "wide");
        OsAnsiForceMode(ansi);
        wchar_t text[16];
        // OsRegGetString returns 0 on success.
        EXPECT_EQ(0, OsRegGetString(key_, L"Src", 16, text));
        EXPECT_STREQ(L"D:\\Setup", text);
        // Another type reads as empty text, and the query itself succeeded.
        wmemset(text, L'x', 16);
        EXPECT_EQ(0, OsRegGetString(key_, L"Count", 16, text));
        EXPECT_STREQ(L"", text);
        EXPECT_NE(0, OsRegGetString(key_, L"Missing", 16, text));
        EXPECT_STREQ(L"", text);
        // Src holds eight characters, more than a capacity of 4, so the result is empty rather
        // than cut.
        EXPECT_STREQ(L"", (OsRegGetString(key_, L"Src", 4, text), text));  // does not fit
        uint32_t value = 7;
        EXPECT_TRUE(OsRegGetDword(key_, L"Count", &value));
        EXPECT_EQ(42u, value);
        value = 7;
        // Reading a DWORD from a string, or from a two-byte binary value, fails and sets the
        // output to 0.
        EXPECT_FALSE(OsRegGetDword(key_, L"Src", &value));
        EXPECT_EQ(0u, value);
        value = 7;
        EXPECT_FALSE(OsRegGetDword(key_, L"Raw", &value));  // two bytes, not a DWORD
        EXPECT_EQ(0u, value);
    }
}

TEST_F(OsRegTest, NullKeysAreTolerated) {
    wchar_t text[8] = L"x";
    // With a null key, reads fail and clear their output, writes are ignored, and deletes return
    // non-zero.
    EXPECT_NE(0, OsRegGetString(nullptr, L"a", 8, text));
    EXPECT_STREQ(L"", text);
    uint32_t value = 1;
    EXPECT_FALSE(OsRegGetDword(nullptr, L"a", &value));
    EXPECT_EQ(0u, value);
    OsRegSetString(nullptr, L"a", L"b");
    OsRegSetDword(nullptr, L"a", 1);
    EXPECT_NE(0, OsRegDeleteValue(nullptr, L"a"));
    EXPECT_NE(0, OsRegDeleteKey(nullptr, L"a"));
    OsRegCloseKey(nullptr);
    // Opening a key that does not exist gives a null handle.
    EXPECT_EQ(nullptr, OsRegOpenKey(OsRegRootCurrentUser(), (keyPath_ + L"\\Missing").c_str(), KEY_READ));
}

TEST_F(OsRegTest, SoftwareStringFallsBackToTheUsersKey) {
    OsRegSetString(key_, L"Path", L"user");
    wchar_t text[32];
    // With only the user's key holding Path, the user's value is returned.
    OsRegGetSoftwareString(keyName_.c_str(), L"Path", text, 32);
    EXPECT_STREQ(L"user", text);
    HRegKey machine = OsRegCreateKey(OsRegRootLocalMachine(), keyPath_.c_str(), KEY_ALL_ACCESS);
    ASSERT_TRUE(machine);
    OsRegSetString(machine, L"Path", L"machine");
    // Once the same key under the local machine holds Path, that value wins over the user's.
    OsRegGetSoftwareString(keyName_.c_str(), L"Path", text, 32);
    EXPECT_STREQ(L"machine", text);
    OsRegCloseKey(machine);
    OsRegDeleteKey(OsRegRootLocalMachine(), keyPath_.c_str());
    // With neither key present the text is empty.
    OsRegGetSoftwareString(L"VtRegTestMissing", L"Path", text, 32);
    EXPECT_STREQ(L"", text);
}
