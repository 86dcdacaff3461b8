/*
 * Tests the JPEG writer: which inputs it refuses, how it behaves when gdiplus.dll cannot be
 * loaded, the stream object that collects its output, and whether repeated writes append
 * identical, well-formed files. Tests that check which modules are loaded run in a child process
 * through TEST_CHILD and TestRunChild, so libraries that earlier tests loaded into the parent do
 * not affect them; each child returns 0 on success. The last test leaves the written JPEG and its
 * source picture in the working directory.
 */
#include "ImgJpeg.h"
#include "ImgJpegLocal.h"
#include "TestChild.h"
#include <gtest/gtest.h>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Files left in the working directory for the native check that runs
// after the image tests (djpeg and pnmpsnr).
constexpr const char* kJpegFile = "ImgJpegWritten.jpg";
constexpr const char* kJpegSourceFile = "ImgJpegSource.ppm";
constexpr ImgSize kSize = {37, 21};

// Only asks whether the library is already in the process; this call does not load it.
bool GdiplusLoaded() {
    return GetModuleHandleA("gdiplus.dll") != nullptr;
}

// A smooth picture in "XRGB 8888" (the fourth byte is noise
// that the encoder must ignore).
ImgBuffer Picture() {
    ImgBuffer image = ImgAlloc(IMG_FORMAT_XRGB_8888, kSize, 1);
    auto* words = reinterpret_cast<uint32_t*>(image[0]);
    for (uint32_t y = 0; y < kSize.height; ++y)
        for (uint32_t x = 0; x < kSize.width; ++x) {
            // The largest values are 36 * 6 = 216, 20 * 11 = 220 and 40 + 56 * 3 = 208, so no
            // channel spills into its neighbour; the top byte changes from pixel to pixel.
            uint32_t r = x * 6, g = y * 11, b = 40 + (x + y) * 3;
            words[y * kSize.width + x] = ((x * 7 + y) & 0xFF) << 24 | r << 16 | g << 8 | b;
        }
    return image;
}

void WriteFile(const char* name, const Bytes& bytes) {
    FILE* file = fopen(name, "wb");
    ASSERT_NE(nullptr, file);
    fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);
}

bool IsJpegFile(const uint8_t* p, size_t n) {
    // Looks only at the start-of-image marker at the front and the end-of-image marker at the
    // back, not at the contents.
    return n > 4 && p[0] == 0xFF && p[1] == 0xD8 && p[n - 2] == 0xFF && p[n - 1] == 0xD9;
}

const wchar_t kOverrideKey[] = L"Software\\Wine\\AppDefaults\\EngineImgTest.exe\\DllOverrides";

}  // namespace

// Refusals come before anything is loaded.
TEST_CHILD(JpegRefusalsLoadNothing) {
    ImgBuffer argb = ImgAlloc(IMG_FORMAT_ARGB_8888, {2, 2}, 1);
    ImgBuffer two = ImgAlloc(IMG_FORMAT_XRGB_8888, {2, 2}, 2);
    Array<uint8_t> out;
    int failures = 0;
    // Each refused call adds 1: a format with alpha, more than one level, and an empty size; out
    // must stay empty and gdiplus.dll unloaded.
    failures += ImgJpegWrite(argb, nullptr, IMG_FORMAT_ARGB_8888, {2, 2}, 1, &out) != 0;
    failures += ImgJpegWrite(two, nullptr, IMG_FORMAT_XRGB_8888, {2, 2}, 2, &out) != 0;
    failures += ImgJpegWrite(two, nullptr, IMG_FORMAT_XRGB_8888, {0, 0}, 1, &out) != 0;
    failures += out.Count() != 0;
    failures += GdiplusLoaded();
    ImgFree(argb);
    ImgFree(two);
    return failures;
}

TEST(ImgJpeg, RefusalsLoadNothing) {
    EXPECT_EQ(0u, TestRunChild("JpegRefusalsLoadNothing"));
}

// Run with gdiplus.dll disabled for this program: the first write fails,
// and so does the next once the library could be loaded again, without a
// second attempt.
TEST_CHILD(JpegWithoutGdiplus) {
    ImgBuffer image = Picture();
    Array<uint8_t> out;
    int failures = 0;
    failures += ImgJpegWrite(image, nullptr, IMG_FORMAT_XRGB_8888, kSize, 1, &out) != 0;
    // Each check adds its own power of two, so a nonzero result shows which ones failed.
    failures += GdiplusLoaded() ? 2 : 0;
    HKEY key;
    // Removing the override would let the library load again for the second write.
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kOverrideKey, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
        RegDeleteValueW(key, L"gdiplus");
        RegCloseKey(key);
    }
    failures += ImgJpegWrite(image, nullptr, IMG_FORMAT_XRGB_8888, kSize, 1, &out) != 0 ? 4 : 0;
    failures += GdiplusLoaded() ? 8 : 0;
    failures += out.Count() ? 16 : 0;
    ImgFree(image);
    return failures;
}

TEST(ImgJpeg, WithoutGdiplusEveryWriteFails) {
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, kOverrideKey, 0, nullptr, 0, KEY_SET_VALUE,
                                             nullptr, &key, nullptr));
    // The override is set before the child starts, and the key is removed after it ends and before
    // the result is checked, so the key is gone whether or not the child passed.
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, L"gdiplus", 0, REG_SZ, reinterpret_cast<const BYTE*>(L""), 2));
    RegCloseKey(key);
    uint32_t result = TestRunChild("JpegWithoutGdiplus");
    RegDeleteKeyW(HKEY_CURRENT_USER, kOverrideKey);
    EXPECT_EQ(0u, result);
}

TEST(ImgJpeg, StreamAppendsAndRefusesTheRest) {
    Array<uint8_t> out;
    out.Add(9);
    // The stream appends after existing contents, so the 9 already in out stays first.
    ImgJpegStream stream(&out);
    const uint8_t data[] = {1, 2, 3};
    ULONG written = 0;
    EXPECT_EQ(S_OK, stream.Write(data, 3, &written));
    EXPECT_EQ(3u, written);
    EXPECT_EQ(S_OK, stream.Write(data, 2, nullptr));
    EXPECT_EQ((Bytes{9, 1, 2, 3, 1, 2}), Bytes(out.Data(), out.Data() + out.Count()));
    // AddRef and Release both return 1 for this local stream object.
    EXPECT_EQ(1u, stream.AddRef());
    EXPECT_EQ(1u, stream.Release());

    uint8_t buffer[4] = {7, 7, 7, 7};
    // The out values are preset (5, 77, 55) to show that refused calls leave them untouched; none
    // of these calls changes out either.
    ULONG read = 5;
    EXPECT_EQ(HRESULT(0x80004001), stream.Read(buffer, 4, &read));
    EXPECT_EQ(5u, read);
    EXPECT_EQ(7, buffer[0]);
    LARGE_INTEGER move;
    move.QuadPart = 0;
    ULARGE_INTEGER position;
    position.QuadPart = 77;
    EXPECT_EQ(HRESULT(0x80004001), stream.Seek(move, STREAM_SEEK_SET, &position));
    EXPECT_EQ(77u, position.QuadPart);
    STATSTG stat = {};
    stat.cbSize.QuadPart = 55;
    EXPECT_EQ(HRESULT(0x80004001), stream.Stat(&stat, STATFLAG_NONAME));
    EXPECT_EQ(55u, stat.cbSize.QuadPart);
    ULARGE_INTEGER size;
    size.QuadPart = 1;
    EXPECT_EQ(HRESULT(0x80004001), stream.SetSize(size));
    EXPECT_EQ(HRESULT(0x80004001), stream.Commit(0));
    EXPECT_EQ(6u, out.Count());
}

TEST(ImgJpeg, WritesDecodableFilesOneAfterAnother) {
    ImgBuffer image = Picture();
    Array<uint8_t> out;
    ASSERT_EQ(1, ImgJpegWrite(image, nullptr, IMG_FORMAT_XRGB_8888, kSize, 1, &out));
    uint32_t first = out.Count();
    ASSERT_TRUE(IsJpegFile(out.Data(), first));
    // A second write appends after the first and must produce the same bytes.
    ASSERT_EQ(1, ImgJpegWrite(image, nullptr, IMG_FORMAT_XRGB_8888, kSize, 1, &out));
    EXPECT_TRUE(IsJpegFile(out.Data() + first, out.Count() - first));
    EXPECT_EQ(Bytes(out.Data(), out.Data() + first), Bytes(out.Data() + first, out.Data() + out.Count()));

    WriteFile(kJpegFile, Bytes(out.Data(), out.Data() + first));
    std::string ppm = "P6\n" + std::to_string(kSize.width) + " " + std::to_string(kSize.height) + "\n255\n";
    Bytes source(ppm.begin(), ppm.end());
    // PPM pixels hold red, green and blue bytes in that order, taken from bits 16, 8 and 0; the
    // noise byte is dropped.
    for (uint32_t i = 0; i < kSize.width * kSize.height; ++i)
        for (int shift : {16, 8, 0})
            source.push_back(uint8_t(reinterpret_cast<uint32_t*>(image[0])[i] >> shift));
    WriteFile(kJpegSourceFile, source);
    ImgFree(image);
}
