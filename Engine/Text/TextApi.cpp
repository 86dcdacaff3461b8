/*
 * Builds encoded strings for the calling thread's text context. The context lives in a
 * property-set slot and is created and destroyed through the callbacks registered at static
 * initialization. Most encoders take an emptied pooled buffer from the context and write the
 * string id with its (code, value) arguments into it. They then check the result and return the
 * buffer's words, which stay valid until the pool is released. The Buffer variants write into the
 * caller's array instead. The remaining functions read or set the context's language, feminine
 * flag and enciphered-strings table.
 */
#include "TextLocal.h"
#include "EdError.h"
#include "Mem.h"
#include "Prop.h"
#include <new>

// Created zero-filled with its event context's property set: language 0,
// not feminine, no enciphered-strings table.
static void* CreateContext() {
    // The placement new runs over memory that kMemZero has already zero-filled, which gives the
    // starting values without any explicit assignments.
    return new (MEM_ALLOC(sizeof(TextContext), kMemZero)) TextContext;
}

// The decodes, the pooled buffers and the cache are freed through the context before the
// destructor runs. The memory is then released with MemFree to match its MEM_ALLOC.
static void DestroyContext(void* object) {
    auto* context = static_cast<TextContext*>(object);
    TextDecodeFree(context);
    TextBuffersFree(context);
    TextCacheFree(context);
    context->~TextContext();
    MemFree(context);
}

static const bool s_registered = [] {
    PropRegisterCreate(kPropSlotText, CreateContext);
    PropRegisterDestroy(kPropSlotText, DestroyContext);
    return true;
}();

TextContext* TextContextGet() {
    auto* context = static_cast<TextContext*>(PropGet(kPropSlotText));
    ASSERT(context);
    return context;
}

// A pooled buffer, emptied.
static Array<uint16_t>* Take(TextContext* context) {
    Array<uint16_t>* words = TextBufferTake(context);
    words->Clear();
    return words;
}

// Checks the words from data up to count and returns the start of the array.
static const uint16_t* Validated(Array<uint16_t>* words) {
    TextValidate(words->data, words->data + words->count, true);
    return words->data;
}

// The first string of an append, copied with its terminator into a pooled
// buffer; an empty one leaves the buffer empty.
static Array<uint16_t>* TakeWithCopy(TextContext* context, const uint16_t* string) {
    ASSERT(string);
    Array<uint16_t>* words = Take(context);
    // An empty string leaves the buffer empty, so the reference that follows stands alone.
    if (!string[0])
        return words;
    // n is the length that TextValidateStrict reports, including the terminator. Growing the
    // capacity once to n lets AddRange copy without repeated growth.
    uint32_t n = TextValidateStrict(string);
    if (words->capacity < n)
        words->SetCapacity(n, 0);
    words->AddRange(string, n);
    return words;
}

const uint16_t* TextEncodeString(uint32_t stringId) {
    return TextEncodeStringArgs(stringId, 0);
}

// The arguments after code are read as (code, value) pairs until code 0. TextEncodeString passes a
// lone 0, which means no arguments.
const uint16_t* TextEncodeStringArgs(uint32_t stringId, uint32_t code, ...) {
    TextContext* context = TextContextGet();
    Array<uint16_t>* words = Take(context);
    va_list args;
    va_start(args, code);
    TextEncodeRef(context, words, stringId, code, args);
    va_end(args);
    return Validated(words);
}

const uint16_t* TextEncodeIdWordsArgs(const uint16_t* idWords, uint32_t code, ...) {
    TextContext* context = TextContextGet();
    Array<uint16_t>* words = Take(context);
    va_list args;
    va_start(args, code);
    TextEncodeIdWords(words, idWords, code, args);
    va_end(args);
    return Validated(words);
}

const uint16_t* TextEncodeAppend(const uint16_t* string, uint32_t stringId) {
    return TextEncodeAppendArgs(string, stringId, 0);
}

const uint16_t* TextEncodeAppendArgs(const uint16_t* string, uint32_t stringId, uint32_t code, ...) {
    TextContext* context = TextContextGet();
    Array<uint16_t>* words = TakeWithCopy(context, string);
    va_list args;
    va_start(args, code);
    TextEncodeRef(context, words, stringId, code, args);
    va_end(args);
    return Validated(words);
}

const uint16_t* TextEncodeConcat(const uint16_t* a, const uint16_t* b) {
    TextContext* context = TextContextGet();
    // b is checked in full before a is copied, so an invalid b asserts before any buffer is
    // written.
    ASSERT(b && b[0]);
    TextValidateStrict(b);
    Array<uint16_t>* words = TakeWithCopy(context, a);
    TextEncodeJoin(words, b);
    return Validated(words);
}

const uint16_t* TextEncodeToBuffer(Array<uint16_t>* words, uint32_t stringId, uint32_t code, ...) {
    ASSERT(words);
    TextContext* context = TextContextGet();
    // Earlier contents are discarded. The result lives in the caller's array, so
    // TextReleaseBuffers does not end its life.
    words->Clear();
    va_list args;
    va_start(args, code);
    TextEncodeRef(context, words, stringId, code, args);
    va_end(args);
    return Validated(words);
}

const uint16_t* TextEncodeIdToBuffer(Array<uint16_t>* words, uint32_t stringId) {
    return TextEncodeToBuffer(words, stringId, 0);
}

const uint16_t* TextAppendToBuffer(Array<uint16_t>* words, uint32_t stringId, uint32_t code, ...) {
    ASSERT(words);
    TextContext* context = TextContextGet();
    // The existing words are checked first, so a broken array asserts before it is extended.
    if (!words->Empty())
        Validated(words);
    va_list args;
    va_start(args, code);
    TextEncodeRef(context, words, stringId, code, args);
    va_end(args);
    return Validated(words);
}

const uint16_t* TextAppendIdToBuffer(Array<uint16_t>* words, uint32_t stringId) {
    return TextAppendToBuffer(words, stringId, 0);
}

const uint16_t* TextAppendStringToBuffer(Array<uint16_t>* words, const uint16_t* string) {
    ASSERT(words && string && string[0]);
    TextValidateStrict(string);
    if (!words->Empty())
        Validated(words);
    TextEncodeJoin(words, string);
    return Validated(words);
}

const uint16_t* TextResolveDeferred(const uint16_t* string, uint32_t lowest, uint32_t highest,
                                    TextResolveProc resolver) {
    TextContext* context = TextContextGet();
    Array<uint16_t>* words = Take(context);
    TextResolveInto(context, words, string, lowest, highest, resolver);
    return Validated(words);
}

uint32_t TextGetLanguage() {
    return TextContextGet()->language;
}

void TextSetLanguage(uint32_t language) {
    TextContextGet()->language = language;
}

void TextSetFeminine(uint32_t feminine) {
    TextContextGet()->feminine = feminine;
}

// The pointer is kept, not the bits, so the table must outlive the context. A count of 0 with a
// null table clears the table. A second nonzero count must match the first: 100298 followed by
// 100298 passes, while a different nonzero count asserts.
void TextSetEncryptedTable(uint32_t bitCount, const uint32_t* table) {
    TextContext* context = TextContextGet();
    ASSERT(table || !bitCount);
    // Set once; the start-up may register the same table again.
    ASSERT(!context->encryptedBits || !bitCount || bitCount == context->encryptedBits);
    context->encryptedBits = bitCount;
    context->encryptedTable = table;
}
