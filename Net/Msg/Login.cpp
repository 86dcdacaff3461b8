/*
 * Builds the login credential digest and the per-connection proof as SHA-1 over fixed
 * little-endian byte layouts, and answers small account and district rules from constant tables.
 * The digest LoginPasswordDigest makes is the credential LoginProof takes.
 */
#include "Login.h"
#include "CptApi.h"
#include "EdError.h"
#include "Str.h"
#include <iterator>

// Lengths in UTF-16 units that the servers hash: longer inputs are cut.
static constexpr uint32_t kPasswordUnits = 100;
static constexpr uint32_t kAccountUnits = 63;

// Little-endian UTF-16 whatever the compiler's byte order, so the digest
// does not depend on the build.
static uint32_t PutUnits(uint8_t* out, const wchar_t* text, uint32_t limit, bool lower) {
    // Returns a byte count, two per unit, stopping at the limit or at the terminator, whichever
    // comes first: "Bob" gives 6 bytes. Only ASCII A-Z are lowered.
    uint32_t n = 0;
    for (; n < limit && text[n]; ++n) {
        uint16_t unit = uint16_t(text[n]);
        if (lower && unit >= 'A' && unit <= 'Z')
            unit = uint16_t(unit + ('a' - 'A'));
        out[2 * n] = uint8_t(unit);
        out[2 * n + 1] = uint8_t(unit >> 8);
    }
    return 2 * n;
}

void LoginPasswordDigest(const wchar_t* accountName, const wchar_t* password, uint8_t digest[20]) {
    ASSERT(accountName && password && digest);
    // Sized for both limits, 2 * (100 + 63) = 326 bytes, so inputs that are cut can never overrun
    // it.
    uint8_t bytes[2 * (kPasswordUnits + kAccountUnits)];
    uint32_t length = PutUnits(bytes, password, kPasswordUnits, false);
    // The account bytes follow the password bytes directly, with no separator between them.
    length += PutUnits(bytes + length, accountName, kAccountUnits, true);
    CptHashBuffer(kCptSha1, digest, {length, bytes});
}

void LoginProof(uint32_t clientNonce, uint32_t serverValue, const uint8_t credential[20], uint8_t proof[20]) {
    ASSERT(credential && proof);
    uint8_t bytes[28];
    // Each word goes out low byte first: byte k holds bits 8k to 8k+7.
    for (uint32_t k = 0; k < 4; ++k) {
        bytes[k] = uint8_t(clientNonce >> (8 * k));
        bytes[4 + k] = uint8_t(serverValue >> (8 * k));
    }
    for (uint32_t k = 0; k < 20; ++k)
        bytes[8 + k] = credential[k];
    CptHashBuffer(kCptSha1, proof, {sizeof(bytes), bytes});
}

uint32_t PasswordLongEnough(const wchar_t* password) {
    ASSERT(password);
    // StrLenW counts units, so 7 characters give 1 and 6 give 0.
    return StrLenW(password) > 6 ? 1 : 0;
}

void AccountContentRule(uint32_t content[2], uint32_t features[2], uint32_t accountType) {
    ASSERT(content && features);
    // Bit 62 of the 64-bit set is bit 30 of the high word.
    if (!(content[1] & (1u << (62 - 32))))
        return;
    // For these two types only the content bits grow; the feature bits stay as they are.
    if (accountType == 10 || accountType == 12) {
        content[0] |= 0x2D;  // content bits 0, 2, 3 and 5
        return;
    }
    content[0] |= 0x3F;
    features[0] |= 1u << 17;
    // Bit 32 of the feature set, which is bit 0 of the high word.
    features[1] |= 1u << (32 - 32);
}

// Region to group: regions 0 to 4 share group 0, so DistrictRegionsCompatible(1, 4) is 1 while (5,
// 6) is 0.
static const int32_t kRegionGroup[] = {0, 0, 0, 0, 0, 6, 7};
static const uint32_t kRegion2Languages[] = {0, 2, 3, 4, 5, 9, 10};
static const uint32_t kOtherLanguages[] = {0};
static constexpr int32_t kRegionCount = int32_t(std::size(kRegionGroup));
static constexpr int32_t kAnyRegion = -2;

uint32_t DistrictRegionsCompatible(int32_t region, int32_t other) {
    if (region < 0 || region >= kRegionCount)
        return 0;
    // "Any region" matches every valid region except 5 and 6.
    if (other == kAnyRegion)
        return region == 5 || region == 6 ? 0 : 1;
    if (other < 0 || other >= kRegionCount)
        return 0;
    return kRegionGroup[region] == kRegionGroup[other] ? 1 : 0;
}

const uint32_t* DistrictLanguages(int32_t region, uint32_t* count) {
    ASSERT(count);
    if (region == 2) {
        *count = uint32_t(std::size(kRegion2Languages));
        return kRegion2Languages;
    }
    *count = uint32_t(std::size(kOtherLanguages));
    return kOtherLanguages;
}

uint32_t DistrictLanguageAllowed(int32_t region, uint32_t language) {
    // Returning the language itself means language 0 reads the same as a refusal.
    if (region != 2)
        return 0;
    for (uint32_t allowed : kRegion2Languages) {
        if (allowed == language)
            return language;
    }
    return 0;
}
