/*
 * Defines the formats of the character messages the server sends, ids 0x31 to 0xFE, together with
 * CFields, the reader the receive functions use to pull fields out of a received record. A format
 * is an id word followed by one word per field kind, with a counted array written as a count word
 * and an array word. CFields turns a field number into a format word, then into a byte offset, and
 * reads the value there. The receive rows themselves are defined elsewhere as kRecvLow and
 * kRecvHigh; CharMsg.cpp copies both of them into the one table that the unit registers.
 */
#pragma once
#include "GameMsg.h"
#include "MsgChannel.h"
#include <cstdint>
#include <cstring>

// The character messages from the server: their formats, shared by the
// unit's receive tables and the receive functions that read the records at
// the formats' offsets, and the reader those functions use.
namespace CharMsgRecv {
using namespace GameMsgField;

// Each format is inline constexpr, so every file that includes this header sees one and the same
// array. These share their names with CharMsg.cpp's send formats but not their contents; they sit
// in CharMsgRecv, and CharMsg.cpp reaches them only by qualified names.
inline constexpr uint32_t k31[] = {0x31, wstr(32), u32, u32, u32, u32, u32, u32};
inline constexpr uint32_t k32[] = {0x32, wstr(32)};
inline constexpr uint32_t k33[] = {0x33, u32, u32, u32, u32, u32, u32};
inline constexpr uint32_t k34[] = {0x34, wstr(64)};
inline constexpr uint32_t k35[] = {0x35, u16, agent};
inline constexpr uint32_t k36[] = {0x36, agent, u32, u32};
inline constexpr uint32_t k37[] = {0x37, agent, u32};
inline constexpr uint32_t k38[] = {0x38, agent, u8, u8};
inline constexpr uint32_t k39[] = {0x39, agent, u8};
inline constexpr uint32_t k3A[] = {0x3A, agent, u8};
// The agent is field 1 and the counted list of up to 48 words is field 2: N(2) gives the count and
// A(2) the first word.
inline constexpr uint32_t k3B[] = {0x3B, agent, u32Count(48), array};
inline constexpr uint32_t k3C[] = {0x3C, agent, u8, u8, u8};
inline constexpr uint32_t k3D[] = {0x3D, wstr(8), wstr(128), u8, u32};
inline constexpr uint32_t k3E[] = {0x3E, agent};
inline constexpr uint32_t k3F[] = {0x3F, agent, agent, u16, u32, u32};
inline constexpr uint32_t k40[] = {0x40, agent, u32};
inline constexpr uint32_t k41[] = {0x41, agent, agent, u16, u32, u32};
inline constexpr uint32_t k42[] = {0x42, agent, u16, u32, u32, u32};
inline constexpr uint32_t k43[] = {0x43, agent, u32, u32, u32};
inline constexpr uint32_t k44[] = {0x44, agent, u32};
inline constexpr uint32_t k45[] = {0x45, u32, u32};
inline constexpr uint32_t k46[] = {0x46, u32, u32, agent};
inline constexpr uint32_t k47[] = {0x47, u32, u32, pos, u16};
inline constexpr uint32_t k48[] = {0x48, agent, u8};
// Read with CFields, the pos is field 2 and X(2), Y(2) give its coordinates; Plane(2) reads field
// 3, the u16 after it.
inline constexpr uint32_t k49[] = {0x49, u32, pos, u16, u16, u32, wstr(8), wstr(8), wstr(8), u16};
inline constexpr uint32_t k4A[] = {0x4A, u32};
inline constexpr uint32_t k4B[] = {0x4B, u32Count(64), array};
inline constexpr uint32_t k4C[] = {0x4C, u32, wstr(128), wstr(128)};
inline constexpr uint32_t k4D[] = {0x4D, u32, pos, u16, u16};
inline constexpr uint32_t k4E[] = {0x4E, u32, u32, u32};
inline constexpr uint32_t k50[] = {0x50, u32, u32, wstr(8), wstr(8), wstr(8), u16};
inline constexpr uint32_t k51[] = {0x51, u32, pos, u16, u16};
inline constexpr uint32_t k52[] = {0x52, u32};
inline constexpr uint32_t k53[] = {0x53, u32, pos, u16, u16};
inline constexpr uint32_t k54[] = {0x54, u32, wstr(128)};
inline constexpr uint32_t k56[] = {0x56, u32, u32, u32, u32, u32, u32, u8, u8, wstr(8)};
inline constexpr uint32_t k57[] = {0x57, u32, u32Count(8), array};
inline constexpr uint32_t k58[] = {0x58, u32, wstr(32)};
inline constexpr uint32_t k59[] = {0x59, u32, agent, u32, u8, u32, u32, wstr(32)};
inline constexpr uint32_t k5A[] = {0x5A, u32};
inline constexpr uint32_t k5B[] = {0x5B, u32};
inline constexpr uint32_t k5C[] = {0x5C, agent, agent, u32};
inline constexpr uint32_t k5D[] = {0x5D, wstr(122)};
inline constexpr uint32_t k5E[] = {0x5E, u16, u8};
inline constexpr uint32_t k5F[] = {0x5F, agent, u8, wstr(8)};
inline constexpr uint32_t k60[] = {0x60, u8, wstr(32), wstr(6)};
inline constexpr uint32_t k61[] = {0x61, u16, u8};
inline constexpr uint32_t k62[] = {0x62, agent, u32};
inline constexpr uint32_t k63[] = {0x63, agent, agent};
inline constexpr uint32_t k64[] = {0x64, agent, u8, u8};
inline constexpr uint32_t k65[] = {0x65, agent, u8};
inline constexpr uint32_t k66[] = {0x66, agent, pos, u16};
inline constexpr uint32_t k67[] = {0x67, pos, u16};
inline constexpr uint32_t k68[] = {0x68, agent, u16, u32};
inline constexpr uint32_t k69[] = {0x69, agent};
inline constexpr uint32_t k6A[] = {0x6A, u32};
inline constexpr uint32_t k6B[] = {0x6B, u8, u32};
inline constexpr uint32_t k6C[] = {0x6C, u32, u32, u32};
inline constexpr uint32_t k6D[] = {0x6D, agent, u32, u32};
inline constexpr uint32_t k6E[] = {0x6E, agent, u32, u32, u32, u32, u32, u32, u32, u32, u32};
inline constexpr uint32_t k6F[] = {0x6F, agent, u32, u32};
inline constexpr uint32_t k70[] = {0x70, u8};
inline constexpr uint32_t k71[] = {0x71, agent};
inline constexpr uint32_t k72[] = {0x72, u16, agent, u32, u32};
inline constexpr uint32_t k73[] = {0x73, u16, u8, u8, u8, u32, u32, u8, u8};
inline constexpr uint32_t k74[] = {0x74, u16, u8, u8, u8, u32, u32, u8, u8, u32, u32, u32, u32, u32, u32, u32, u32, u32, u32, u32, wstr(32)};
inline constexpr uint32_t k75[] = {0x75, agent};
inline constexpr uint32_t k76[] = {0x76, u16};
inline constexpr uint32_t k77[] = {0x77, u16};
inline constexpr uint32_t k78[] = {0x78, u8, repeat(32), u16, u8, u32, u32, u8};
inline constexpr uint32_t k79[] = {0x79, u16, u32};
inline constexpr uint32_t k7A[] = {0x7A, u32, wstr(8), u32, u32, u32};
inline constexpr uint32_t k7B[] = {0x7B, u32};
inline constexpr uint32_t k7C[] = {0x7C, u32};
inline constexpr uint32_t k7D[] = {0x7D, u32};
inline constexpr uint32_t k7E[] = {0x7E, u8, wstr(128), u32, u32};
inline constexpr uint32_t k80[] = {0x80, wstr(122)};
inline constexpr uint32_t k81[] = {0x81, agent};
inline constexpr uint32_t k82[] = {0x82, agent, u16};
inline constexpr uint32_t k83[] = {0x83, agent, u8, u32};
inline constexpr uint32_t k84[] = {0x84, u32Count(16), array};
inline constexpr uint32_t k85[] = {0x85, u8};
inline constexpr uint32_t k86[] = {0x86, u8};
inline constexpr uint32_t k87[] = {0x87, u8, u32, u32, u32, u32, u32, u32, u32, u16, u16, u16, u16, u16, u8, u8, u8, u8, u8};
inline constexpr uint32_t k88[] = {0x88, u8};
inline constexpr uint32_t k89[] = {0x89, u8, vec3, pos};
inline constexpr uint32_t k8A[] = {0x8A, u32Count(64), array};
inline constexpr uint32_t k8B[] = {0x8B, u32, u32, u32};
inline constexpr uint32_t k8C[] = {0x8C, u32, u32};
inline constexpr uint32_t k8D[] = {0x8D, u32, pos, u16, u8, u32, u32, wstr(8)};
inline constexpr uint32_t k8F[] = {0x8F, u32};
inline constexpr uint32_t k90[] = {0x90, u32, u8};
inline constexpr uint32_t k91[] = {0x91, u32, u32};
inline constexpr uint32_t k92[] = {0x92, u16, u32, u32Count(16), array};
inline constexpr uint32_t k93[] = {0x93, u32, u32};
inline constexpr uint32_t k94[] = {0x94, agent, u32};
// Five counted arrays, each one field, so field 3 is the third list and begins at format word 5.
inline constexpr uint32_t k95[] = {0x95, u32Count(32), array, u32Count(32), array, u32Count(32), array, u32Count(32), array, u32Count(32), array};
inline constexpr uint32_t k96[] = {0x96, u16, u32};
inline constexpr uint32_t k97[] = {0x97, u32, u32, u32, u32, u32};
inline constexpr uint32_t k98[] = {0x98, u8, wstr(128)};
inline constexpr uint32_t k99[] = {0x99, u8, u32, u32, u32};
inline constexpr uint32_t k9A[] = {0x9A, u16, u8};
inline constexpr uint32_t k9B[] = {0x9B, agent, u32};
inline constexpr uint32_t k9C[] = {0x9C, agent, wstr(32)};
inline constexpr uint32_t k9D[] = {0x9D, agent, u32};
inline constexpr uint32_t k9E[] = {0x9E, agent, u32, u32};
inline constexpr uint32_t k9F[] = {0x9F, agent, wstr(32), u8, wstr(122)};
inline constexpr uint32_t kA0[] = {0xA0, u32, agent, u32};
inline constexpr uint32_t kA1[] = {0xA1, u32, agent, agent, u32};
inline constexpr uint32_t kA2[] = {0xA2, pos, u16, agent, u16, u8, u8};
inline constexpr uint32_t kA3[] = {0xA3, u32, agent, u32};
inline constexpr uint32_t kA4[] = {0xA4, u32, agent, agent, u32};
inline constexpr uint32_t kA5[] = {0xA5, agent, pos, u16, u32, u32, u32, u8};
inline constexpr uint32_t kA6[] = {0xA6, agent, wstr(122)};
inline constexpr uint32_t kA7[] = {0xA7, agent, u8, u8};
inline constexpr uint32_t kA8[] = {0xA8, agent, u32, u32};
inline constexpr uint32_t kA9[] = {0xA9, pos, u16, u32};
inline constexpr uint32_t kAA[] = {0xAA, agent, u32};
inline constexpr uint32_t kAB[] = {0xAB, agent, u32, u32};
inline constexpr uint32_t kAC[] = {0xAC};
inline constexpr uint32_t kAD[] = {0xAD, agent, u8};
inline constexpr uint32_t kAE[] = {0xAE, u32, u8};
inline constexpr uint32_t kAF[] = {0xAF, agent, u32};
inline constexpr uint32_t kB0[] = {0xB0, wstr(32)};
inline constexpr uint32_t kB1[] = {0xB1, u16, u8};
inline constexpr uint32_t kB2[] = {0xB2, u16, u16};
inline constexpr uint32_t kB3[] = {0xB3, agent, agent, wstr(32), u32, u32, u32};
inline constexpr uint32_t kB4[] = {0xB4, agent};
inline constexpr uint32_t kB5[] = {0xB5, agent, wstr(32)};
inline constexpr uint32_t kB6[] = {0xB6, u8Count(256), array};
inline constexpr uint32_t kB7[] = {0xB7, agent, u32};
inline constexpr uint32_t kB8[] = {0xB8, agent, u8, u8, u8};
inline constexpr uint32_t kB9[] = {0xB9};
inline constexpr uint32_t kBA[] = {0xBA, wstr(128), u32};
inline constexpr uint32_t kBB[] = {0xBB};
inline constexpr uint32_t kBC[] = {0xBC, u32, u32, wstr(128)};
inline constexpr uint32_t kBD[] = {0xBD, u32};
inline constexpr uint32_t kBE[] = {0xBE, u32, wstr(128)};
inline constexpr uint32_t kBF[] = {0xBF, agent};
inline constexpr uint32_t kC0[] = {0xC0, u32Count(64), array};
inline constexpr uint32_t kC1[] = {0xC1, u32, u32, u32, wstr(128), wstr(128)};
inline constexpr uint32_t kC2[] = {0xC2, u32, u32};
inline constexpr uint32_t kC3[] = {0xC3, u32, u32};
inline constexpr uint32_t kC4[] = {0xC4, u8, u32};
inline constexpr uint32_t kC5[] = {0xC5, agent};
inline constexpr uint32_t kC6[] = {0xC6, u8, wstr(122)};
inline constexpr uint32_t kC7[] = {0xC7, u8, u32};
inline constexpr uint32_t kC8[] = {0xC8, u8, u32, u32Count(16), array};
inline constexpr uint32_t kC9[] = {0xC9, u8, u32, u32};
inline constexpr uint32_t kCA[] = {0xCA, u8, u8};
inline constexpr uint32_t kCB[] = {0xCB, u8, u32};
inline constexpr uint32_t kCC[] = {0xCC, u8};
inline constexpr uint32_t kCD[] = {0xCD, u8};
inline constexpr uint32_t kCE[] = {0xCE, u8, u32, u8, u8};
inline constexpr uint32_t kCF[] = {0xCF, u32, u32};
inline constexpr uint32_t kD0[] = {0xD0, agent, u32};
inline constexpr uint32_t kD1[] = {0xD1, agent};
inline constexpr uint32_t kD2[] = {0xD2, agent, u16, u32, u32};
inline constexpr uint32_t kD3[] = {0xD3, agent, u16, u32};
inline constexpr uint32_t kD4[] = {0xD4, u32Count(128), array};
inline constexpr uint32_t kD5[] = {0xD5};
inline constexpr uint32_t kD6[] = {0xD6};
inline constexpr uint32_t kD7[] = {0xD7, u16, u16, u32};
inline constexpr uint32_t kD8[] = {0xD8, u32Count(8), array};
inline constexpr uint32_t kD9[] = {0xD9, u32Count(4), array};
inline constexpr uint32_t kDA[] = {0xDA, agent, u8, u16, u32};
inline constexpr uint32_t kDB[] = {0xDB, agent, u32Count(8), array, u32Count(8), array, u8};
inline constexpr uint32_t kDC[] = {0xDC, u32Count(128), array};
inline constexpr uint32_t kDD[] = {0xDD, u16, u32};
inline constexpr uint32_t kDE[] = {0xDE, u16, u32};
inline constexpr uint32_t kDF[] = {0xDF, u16};
inline constexpr uint32_t kE0[] = {0xE0, agent, u32};
inline constexpr uint32_t kE1[] = {0xE1, u8, u32Count(16), array};
inline constexpr uint32_t kE2[] = {0xE2, u8};
inline constexpr uint32_t kE3[] = {0xE3, agent, u16, u32};
inline constexpr uint32_t kE4[] = {0xE4, agent, u16, u32};
inline constexpr uint32_t kE5[] = {0xE5, agent, u16, u32};
inline constexpr uint32_t kE6[] = {0xE6, agent, u16, u32, u32};
inline constexpr uint32_t kE7[] = {0xE7, agent, u16, u32};
inline constexpr uint32_t kE8[] = {0xE8, agent, u16, u32};
inline constexpr uint32_t kE9[] = {0xE9, agent, u16, u32, u32, u32};
inline constexpr uint32_t kEA[] = {0xEA, u32, u32, u32, u32, u32, u32, u32, u32, u32, u32, u32, u32, u32, u32, u32};
inline constexpr uint32_t kEB[] = {0xEB, u32};
inline constexpr uint32_t kEC[] = {0xEC, u32};
inline constexpr uint32_t kED[] = {0xED, u32};
inline constexpr uint32_t kEE[] = {0xEE, u32};
inline constexpr uint32_t kEF[] = {0xEF, u32, u32};
inline constexpr uint32_t kF0[] = {0xF0, u32, u32};
inline constexpr uint32_t kF1[] = {0xF1, agent, u32};
inline constexpr uint32_t kF2[] = {0xF2, agent, u32};
inline constexpr uint32_t kF3[] = {0xF3, u32};
inline constexpr uint32_t kF4[] = {0xF4, u32, u32, u32, wstr(8)};
inline constexpr uint32_t kF5[] = {0xF5, u16, u32};
inline constexpr uint32_t kF6[] = {0xF6, u32, u32};
inline constexpr uint32_t kF7[] = {0xF7, u32, u32, u32, u32, u32, u32, u32, u32, u32, wstr(8), wstr(8)};
inline constexpr uint32_t kF8[] = {0xF8, u32, u32};
inline constexpr uint32_t kF9[] = {0xF9, agent};
inline constexpr uint32_t kFA[] = {0xFA, u32Count(16), array};
inline constexpr uint32_t kFB[] = {0xFB, u32Count(32), array};
inline constexpr uint32_t kFC[] = {0xFC, u16, u32, u32};
inline constexpr uint32_t kFD[] = {0xFD, u32, u32};
inline constexpr uint32_t kFE[] = {0xFE, wstr(32), u8};

// The fields of a received record by number (1 the first field; a counted
// array is one field, its count and its elements). The record is the
// connection's, valid only during the receive function; fields lie
// unaligned one after the other.
class CFields {
public:
    // N is taken from the array's type, so m_words always matches the format that is passed. The
    // record is not copied: only its pointer is kept.
    template <size_t N>
    CFields(const uint32_t (&format)[N], const void* record)
        : m_format(format), m_words(uint32_t(N)), m_record(static_cast<const uint8_t*>(record)) {}

    // The read goes through GameMsgReadU32 at a byte offset rather than a word pointer, as the
    // fields may be unaligned.
    uint32_t U(uint32_t field) const { return GameMsgReadU32(m_record, Offset(field)); }
    // The same bits as U, read as signed: 0xFFFFFFFF gives -1.
    int32_t I(uint32_t field) const { return int32_t(U(field)); }
    // A u32 field that carries a float.
    float F(uint32_t field) const {
        // The float is built from the word's bits with memcpy, so 0x3F800000 gives 1.0f.
        float value;
        const uint32_t bits = U(field);
        memcpy(&value, &bits, sizeof value);
        return value;
    }
    // The field's room in the record: a run of words, a string, a block.
    const void* At(uint32_t field) const { return m_record + Offset(field); }
    // W and S return pointers into the record, so they are good only while the record is.
    const uint32_t* W(uint32_t field) const { return static_cast<const uint32_t*>(At(field)); }
    const wchar_t* S(uint32_t field) const { return static_cast<const wchar_t*>(At(field)); }
    // A counted array: its count and its elements.
    uint32_t N(uint32_t field) const { return U(field); }
    // The + 4 skips the count word, which N reads, so A points at the first element.
    const uint32_t* A(uint32_t field) const { return reinterpret_cast<const uint32_t*>(m_record + Offset(field) + 4); }
    // A position field and the plane field after it.
    float X(uint32_t field) const { return F(field); }
    // Y is the second word of the same pos field. It is read with memcpy from the unaligned
    // record, while X reuses F on the field's first word.
    float Y(uint32_t field) const {
        float value;
        memcpy(&value, m_record + Offset(field) + 4, sizeof value);
        return value;
    }
    // The plane is the field numbered after the pos: for k47 (u32, u32, pos, u16), Plane(3) reads
    // field 4.
    uint32_t Plane(uint32_t field) const { return U(field + 1); }
    // The field number becomes a format word index through Word, and GameMsgFieldOffset turns that
    // index into a byte offset within the record.
    uint32_t Offset(uint32_t field) const { return GameMsgFieldOffset(m_format, m_words, Word(field)); }

private:
    // The format word that begins the field: array words belong to the count
    // before them.
    uint32_t Word(uint32_t field) const;

    // Points at one of the static format arrays above; it is never owned.
    const uint32_t* m_format;
    // The format's length in words, id included, passed to GameMsgFieldOffset along with the
    // format.
    uint32_t m_words;
    // The connection's record, borrowed for as long as the receive function runs.
    const uint8_t* m_record;
};

// The 103 ids from 0x31 to 0x97, less the four that have no format above (0x4F, 0x55, 0x7F, 0x8E),
// leave 99. The high range has a format for every one of its 103 ids.
constexpr uint32_t kRecvLowCount = 99;    // 0x31 to 0x97
constexpr uint32_t kRecvHighCount = 103;  // 0x98 to 0xFE
// CharMsg.cpp sizes s_recvRows as the sum of these two counts and copies kRecvLow in first, then
// kRecvHigh after it.
extern const MsgRecvRow kRecvLow[kRecvLowCount];
extern const MsgRecvRow kRecvHigh[kRecvHighCount];

}  // namespace CharMsgRecv
