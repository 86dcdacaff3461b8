#pragma once
#include <cstdint>

template <class T>
struct Array;

// Encoded strings: every text the client shows travels as a zero-terminated
// array of 16-bit words naming a string of the per-language string files by
// its id, with typed arguments. Code builds them here and never holds the
// display text of the game's own messages.
//
// Arguments are passed as (code, value) pairs after the string id, ended by
// code 0: codes 1-6 and 13-15 take an unsigned 32-bit number, 7-9 a
// zero-terminated wide text, 10-12 an encoded string. For example
// TextEncodeStringArgs(1643, 1, 70000u, 7, L"a[b]", 10, inner, 0).
//
// Every function works on the text context of the calling thread's current
// property set and on that thread only. The strings returned by the
// functions without "Buffer" in their names stay valid until the next
// TextReleaseBuffers on the same context (once per frame); a caller that
// keeps one longer copies it. An invalid encoded string handed to any of
// them is a broken invariant: strings from the servers pass TextIsValid
// first.

enum : uint32_t {
    kTextLanguageRows = 18,  // language rows of the string files
    kTextLiteralFirst = 10,  // the lowest character a plain text argument carries
};

const uint16_t* TextEncodeString(uint32_t stringId);
const uint16_t* TextEncodeStringArgs(uint32_t stringId, uint32_t code, ...);
// Copies the id words and the security value that follows them, as they
// stand at the start of an existing encoded string.
const uint16_t* TextEncodeIdWordsArgs(const uint16_t* idWords, uint32_t code, ...);
// An empty first string (a lone 0) gives the new reference alone.
const uint16_t* TextEncodeAppend(const uint16_t* string, uint32_t stringId);
const uint16_t* TextEncodeAppendArgs(const uint16_t* string, uint32_t stringId, uint32_t code, ...);
// b must not be empty.
const uint16_t* TextEncodeConcat(const uint16_t* a, const uint16_t* b);

// Into the caller's array; an array with a count of 0 is empty. Each returns
// the array's words.
const uint16_t* TextEncodeToBuffer(Array<uint16_t>* words, uint32_t stringId, uint32_t code, ...);
const uint16_t* TextEncodeIdToBuffer(Array<uint16_t>* words, uint32_t stringId);
const uint16_t* TextAppendToBuffer(Array<uint16_t>* words, uint32_t stringId, uint32_t code, ...);
const uint16_t* TextAppendIdToBuffer(Array<uint16_t>* words, uint32_t stringId);
const uint16_t* TextAppendStringToBuffer(Array<uint16_t>* words, const uint16_t* string);

// Rewrites every numeric argument whose code lies from lowest to highest
// through the resolver: a returned encoded string becomes a segment
// argument, null an empty literal one. Never fails: a result that is not a
// valid encoded string becomes string id 0.
using TextResolveProc = const uint16_t* (*)(uint32_t value);
const uint16_t* TextResolveDeferred(const uint16_t* string, uint32_t lowest, uint32_t highest,
                                    TextResolveProc resolver);

// The check for encoded strings from outside (servers, stored state): never
// asserts. Once the cache is configured it also refuses string ids beyond
// the string files of the current language. Null is refused.
bool TextIsValid(const uint16_t* string);
// The same check for a string id from outside that is shown as a text of
// its own: false for an id past the string files of the current language
// once the cache is configured.
bool TextIsValidId(uint32_t stringId);
// The check for plain texts from outside that travel as text arguments
// (codes 7-9): every character is at least kTextLiteralFirst. Null is
// refused, an empty text is not.
bool TextIsLiteral(const wchar_t* text);

uint32_t TextGetLanguage();
void TextSetLanguage(uint32_t language);
void TextSetFeminine(uint32_t feminine);
// One bit per string id (bit i of word i / 32) marking the enciphered
// strings; the table is not copied and must outlive the context.
void TextSetEncryptedTable(uint32_t bitCount, const uint32_t* table);

// The string cache. The download request receives the archive file id of a
// string file that is wanted, once per file.
using TextDownloadProc = void (*)(uint32_t fileId);
void TextCacheConfigure(TextDownloadProc download, uint32_t stringsPerFile);
// names: fileCount file names (archive id names); copied.
void TextCacheSetFiles(uint32_t row, uint32_t fileCount, const wchar_t* const* names);
// Once per frame with the elapsed milliseconds, before TextReleaseBuffers.
void TextCacheTick(uint32_t elapsedMs);
void TextReleaseBuffers();

// Decoding to display text. The callback receives the text, valid only
// during the call, possibly before TextDecodeString returns (everything
// cached) or in a later TextCacheTick. It may start and cancel decodes.
struct TextDecodeRequest;
using TextDecodeProc = void (*)(void* userData, const wchar_t* text);
TextDecodeRequest* TextDecodeString(const uint16_t* string, TextDecodeProc callback, void* userData);
// Every active request with exactly this pair stays silent from now on.
void TextCancelDecode(TextDecodeProc callback, void* userData);
