#include "DnLocal.h"
#include "BigNum.h"
#include "ConstManifest.h"
#include "ConstText.h"
#include "CptSha.h"
#include "EdError.h"
#include "File.h"
#include "InInstall.h"
#include "Log.h"
#include "Mem.h"
#include "OsPatch.h"
#include "OsPath.h"
#include "Path.h"
#include "Str.h"
#include <cstring>

// A downloaded executable is code from the network: it runs only with the
// publisher's signature in its trailer, and only as a newer version than
// this one. The trailer follows the image:
//     signature (modulus size, big-endian) | u32 signature size | "VSIG"
// The publisher signs each release with MakeDnPublisherKey.py.
#include "DnPublisherKey.inc"

static const DnPublicKey kPublisher = {kPublisherModulus, sizeof kPublisherModulus, kPublisherExponent};
static const DnPublicKey* s_key = &kPublisher;
static DnLaunchProc s_launch;

void DnUpdateSetKey(const DnPublicKey* key) { s_key = key ? key : &kPublisher; }
void DnUpdateSetLaunchProc(DnLaunchProc proc) { s_launch = proc; }

// The DER prefix of a SHA-256 digest in a PKCS #1 v1.5 signature.
static const uint8_t kDigestInfo[19] = {0x30, 0x31, 0x30, 0x0d, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01,
                                        0x65, 0x03, 0x04, 0x02, 0x01, 0x05, 0x00, 0x04, 0x20};

bool DnVerifyExecutable(const void* data, uint32_t size, uint32_t* imageSize) {
    ASSERT(imageSize && (data || !size));
    *imageSize = 0;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    uint32_t k = s_key->modulusSize;
    uint32_t signatureSize = 0;
    if (size >= 8)
        memcpy(&signatureSize, bytes + size - 8, 4);
    if (size < 8 || memcmp(bytes + size - 4, "VSIG", 4) != 0 || signatureSize != k || size - 8 <= k) {
        LogPrintfA(2, "DnVerifyExecutable(): %u bytes without a signature trailer", size);
        return false;
    }
    uint32_t image = size - 8 - k;
    // The signature is big-endian; the numbers take little-endian bytes.
    auto* reversed = static_cast<uint8_t*>(MemAlloc(k, 0, __FILE__, __LINE__));
    for (uint32_t i = 0; i < k; ++i)
        reversed[i] = bytes[image + k - 1 - i];
    BigNum signature, modulus, exponent, message;
    BigNumInit(&signature);
    BigNumInit(&modulus);
    BigNumInit(&message);
    BigNumFromBytes(&signature, k, reversed);
    BigNumFromBytes(&modulus, k, s_key->modulus);
    BigNumInitU32(&exponent, s_key->exponent);
    bool ok = BigNumCompare(&signature, &modulus) < 0;
    if (ok) {
        BigNumModExp(&message, &signature, &exponent, &modulus);
        // Expected: 00 01 FF .. FF 00 | digest info | SHA-256 of the image.
        uint8_t digest[32];
        CptSha256Buffers(digest, 1, &image, reinterpret_cast<const void* const*>(&bytes));
        auto* expected = static_cast<uint8_t*>(MemAlloc(k, 0, __FILE__, __LINE__));
        memset(expected, 0xFF, k);
        expected[0] = 0;
        expected[1] = 1;
        uint32_t tail = sizeof kDigestInfo + sizeof digest;
        expected[k - tail - 1] = 0;
        memcpy(expected + k - tail, kDigestInfo, sizeof kDigestInfo);
        memcpy(expected + k - sizeof digest, digest, sizeof digest);
        uint32_t length = 0;
        const uint8_t* got = BigNumToBytes(&message, &length);
        // got is little-endian and may be shorter or padded to 4 bytes.
        for (uint32_t i = 0; i < k && ok; ++i) {
            uint8_t byte = i < length ? got[i] : 0;
            ok = byte == expected[k - 1 - i];
        }
        for (uint32_t i = k; i < length && ok; ++i)
            ok = got[i] == 0;
        MemFree(expected);
    }
    BigNumFree(&signature);
    BigNumFree(&modulus);
    BigNumFree(&exponent);
    BigNumFree(&message);
    MemFree(reversed);
    if (!ok) {
        LogPrintfA(2, "DnVerifyExecutable(): the signature does not match the publisher's key");
        return false;
    }
    *imageSize = image;
    return true;
}

static uint32_t Launch(const void* data, uint32_t size, const wchar_t* target, uint32_t install,
                       uint32_t patchArgument) {
    if (s_launch)
        return s_launch(data, size, target, install, patchArgument);
    if (install)
        return InInstallExecutable(data, size, target, patchArgument != 0) ? 1 : 0;
    OsPatchStart(data, size, target, patchArgument != 0);  // a failure there is fatal
    return 1;
}

uint32_t DnWriteExecutable(uint32_t fileId, const wchar_t* folder, uint32_t installMode, uint32_t patchArgument) {
    ASSERT(folder);
    // Never back to this version or an older one, whatever a server says.
    if (fileId <= ConstManifestExecutableId()) {
        LogPrintfA(2, "DnWriteExecutable(): executable %#x is not newer than %#x", fileId, ConstManifestExecutableId());
        DnErrorShow(ConstTxtEmbGet(21));
        return 0;
    }
    uint32_t error = 0;
    HFile file = FileOpenArchiveId(0, fileId, 0, kFileRead, &error);
    if (!file) {
        LogPrintfA(2, "DnWriteExecutable(): executable %#x is not in the archive (%u)", fileId, error);
        DnErrorShow(ConstTxtEmbGet(21));
        return 0;
    }
    uint32_t size = 0;
    const void* stored = FileReadAll(file, &size);
    void* copy = stored ? MemAllocCopy(stored, size, 0, __FILE__, __LINE__) : nullptr;
    if (stored)
        FileFreeData(file, stored);
    HandleClose(file);
    uint32_t image = 0;
    if (!copy || !DnVerifyExecutable(copy, size, &image)) {
        MemFree(copy);
        DnErrorShow(ConstTxtEmbGet(21));
        return 0;
    }
    wchar_t name[32], target[kPathMax];
    StrPrintfW(name, 32, L"%s.exe", PathGetProductAbbrev());
    PathJoin(target, folder, name, kPathMax);
    uint32_t result = Launch(copy, size, target, installMode, patchArgument);
    MemFree(copy);
    return result;
}
