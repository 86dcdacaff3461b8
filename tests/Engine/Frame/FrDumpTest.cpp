#include "FrDump.h"
#include "FrTime.h"
#include "FrRect.h"
#include "FrTestProcs.h"
#include <windows.h>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace FrTest;

// The text the described kind gives: the frame's user word names a
// wide string of the test.
void ProbeText(uintptr_t word, Array<wchar_t>* out) {
    const std::wstring* text = reinterpret_cast<const std::wstring*>(word);
    out->AddRange(text->data(), uint32_t(text->size()));
}

std::vector<std::string> Lines(const std::wstring& path) {
    std::ifstream in(path.c_str(), std::ios::binary);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

std::wstring TempPath(const wchar_t* name) {
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    return std::wstring(folder) + name;
}

using FrDump = FrFixture;

// A window of 200 x 100 units whose lower-left corner lies at (100, 568)
// on the 1024 x 768 screen (one unit a pixel): from the top-left, pixels
// 100 to 300 across and 100 to 200 down. Under it a described child at
// (10, 20) of 50 x 30 (110 to 160 across, 150 to 180 down), a hidden
// child with a child of its own, and a disabled child.
TEST_F(FrDump, WritesEveryFrameWithItsPixelsStateKindAndText) {
    FrDumpDescribe(X, "Probe", true, ProbeText);
    FrDumpDescribe(Y, "Plain", false, nullptr);
    // As a control does, the described procedure keeps its object in its
    // handler's word from code 9 on.
    s_behaviour[6].hook = [](const FrMessage* m, uintptr_t w, uintptr_t) {
        if (m->code == kFrCodeCreate.code)
            *m->userData = *reinterpret_cast<const uintptr_t*>(w);
    };
    const std::wstring text = L"a\tb\\c\nd\r\x01\x00e9\x4e2d";
    const HFrame window = FrCreate(0, 0, 1, P, 0, nullptr);
    FrSetRect(window, {100, 568}, {200, 100});
    const HFrame probe = FrCreate(window, 0, 2, X, reinterpret_cast<uintptr_t>(&text), nullptr);
    FrSetRect(probe, {10, 20}, {50, 30});
    const HFrame hidden = FrCreate(window, kFrStyleHidden, 3, Y, 0, nullptr);
    FrSetRect(hidden, {0, 0}, {20, 20});
    const HFrame under = FrCreate(hidden, 0, 4, P, 0, nullptr);
    FrSetRect(under, {0, 0}, {10, 10});
    const HFrame disabled = FrCreate(window, kFrStyleDisabled, 5, P, 0, nullptr);
    FrSetRect(disabled, {0, 0}, {20, 20});
    FrLayoutAll();

    const std::wstring path = TempPath(L"FrDumpTest.txt");
    ASSERT_TRUE(FrDumpWrite(path.c_str()));
    const std::string r = std::to_string(Root()), w = std::to_string(window), p = std::to_string(probe),
                      h = std::to_string(hidden), u = std::to_string(under), d = std::to_string(disabled);
    const std::vector<std::string> expected = {
        "#frames\t" + std::to_string(FrGetDrawnFrames()) + "\t1024\t768",
        r + "\t0\t1\t1\t0\t0\t1024\t768\t0\t0\t1024\t768\t-\t0\t",
        w + "\t" + r + "\t1\t1\t100\t100\t300\t200\t100\t100\t300\t200\t-\t0\t",
        p + "\t" + w + "\t1\t1\t110\t150\t160\t180\t110\t150\t160\t180\tProbe\t1\t" +
            "a\\tb\\\\c\\nd\\r\\x01\xc3\xa9\xe4\xb8\xad",
        h + "\t" + w + "\t0\t1\t100\t180\t120\t200\t100\t180\t120\t200\tPlain\t0\t",
        u + "\t" + h + "\t0\t1\t100\t190\t110\t200\t100\t190\t110\t200\t-\t0\t",
        d + "\t" + w + "\t1\t0\t100\t180\t120\t200\t100\t180\t120\t200\t-\t0\t",
    };
    EXPECT_EQ(expected, Lines(path));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((path + L".tmp").c_str()));
    DeleteFileW(path.c_str());
}

// A new dump replaces the old file whole, however much shorter it is.
TEST_F(FrDump, ReplacesTheFileWhole) {
    const std::wstring path = TempPath(L"FrDumpTestReplace.txt");
    FrLayoutAll();
    {
        std::ofstream old(path.c_str(), std::ios::binary);
        old << std::string(10000, 'x');
    }
    ASSERT_TRUE(FrDumpWrite(path.c_str()));
    const std::vector<std::string> lines = Lines(path);
    ASSERT_EQ(2u, lines.size());
    // The count of frames drawn is the framework's own: earlier tests in
    // this process may have drawn some.
    EXPECT_EQ("#frames\t" + std::to_string(FrGetDrawnFrames()) + "\t1024\t768", lines[0]);
    EXPECT_EQ(std::to_string(Root()) + "\t0\t1\t1\t0\t0\t1024\t768\t0\t0\t1024\t768\t-\t0\t", lines[1]);
    DeleteFileW(path.c_str());
}

// A path in a folder that does not exist is refused, and leaves nothing.
TEST_F(FrDump, RefusesAPathThatCannotBeWritten) {
    const std::wstring path = TempPath(L"NoSuchFolderForFrDump\\dump.txt");
    EXPECT_FALSE(FrDumpWrite(path.c_str()));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(path.c_str()));
}

}  // namespace
