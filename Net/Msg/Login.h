#pragma once
#include <cstdint>

// The login and account rules the client shares between its screens and its
// server requests.

// The 20-byte credential digest sent in place of a password: SHA-1 over
// the password (at most 100 UTF-16 units) followed by the account name (at
// most 63 units, A-Z lowered), both little-endian and without terminators.
// Longer inputs are cut.
void LoginPasswordDigest(const wchar_t* accountName, const wchar_t* password, uint8_t digest[20]);
// SHA-1 over {u32 clientNonce, u32 serverValue} little-endian and the
// credential digest: binds the digest to one connection.
void LoginProof(uint32_t clientNonce, uint32_t serverValue, const uint8_t credential[20], uint8_t proof[20]);

// 1 when the password has more than 6 characters.
uint32_t PasswordLongEnough(const wchar_t* password);

// Content and feature bits of an account as {low word, high word}. After a
// login reply, bit 62 of the content bits widens both sets by the account
// type; without it nothing changes.
void AccountContentRule(uint32_t content[2], uint32_t features[2], uint32_t accountType);

// District regions are 0 to 6; other is -2 for "any region".
uint32_t DistrictRegionsCompatible(int32_t region, int32_t other);
// The district languages of a region and their number.
const uint32_t* DistrictLanguages(int32_t region, uint32_t* count);
// The language when the region offers it as a district language, else 0.
uint32_t DistrictLanguageAllowed(int32_t region, uint32_t language);
