/*
 * Tests the vertex format converters, both against vertices worked out by hand and against the
 * generic routine. Each test builds raw vertex bytes with the memcpy helpers below. It then calls
 * ConvertFvf, a registered converter, GrFvfTransformTexCoords or GrFvfPlaneDistances, and reads
 * the result back at byte offsets. The strides used here show how the format bits map to fields:
 * 0x1 is a 12-byte position, 0x2 an index word at offset 12, 0x4 a 12-byte normal, 0x8 a colour
 * word, and 0x100 and 0x200 are texture sets of 8 bytes each, so 0x105 is 32 bytes and 0x305 is
 * 40. Death tests expect exit code 1 and a message that names the checking source file.
 */
#include "GrFvfConvert.h"
#include "GrGlmSupport.h"
#include <gtest/gtest.h>
#include <cstring>
#include <random>
#include <vector>

namespace {

std::vector<uint8_t> Bytes(uint32_t size, uint8_t fill) { return std::vector<uint8_t>(size, fill); }

// Each value is copied with memcpy, so any byte offset works, with no alignment or aliasing rules
// to keep.
void PutFloats(uint8_t* at, std::initializer_list<float> values) {
    for (float v : values) {
        memcpy(at, &v, 4);
        at += 4;
    }
}

void PutWord(uint8_t* at, uint32_t word) { memcpy(at, &word, 4); }

float GetFloat(const uint8_t* at) {
    float v;
    memcpy(&v, at, 4);
    return v;
}

uint32_t GetWord(const uint8_t* at) {
    uint32_t v;
    memcpy(&v, at, 4);
    return v;
}

// Builds a transform record from a glm matrix and a flags word such as kGrXformRotated, so the
// expected results can be computed with glm.
GrXform Record(const glm::mat4& g, uint32_t flags) { return GrFromGlm(g, flags); }

TEST(GrFvfConvert, EqualFormatsWithoutTransformAreAByteCopy) {
    // Bytes that are no floats worth speaking of: a copy keeps them all.
    std::vector<uint8_t> source(3 * 32);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = uint8_t(i * 7 + 1);
    std::vector<uint8_t> out = Bytes(5 * 32, 0xEE);
    // The second argument is the first destination vertex. Here 1 puts the three vertices at bytes
    // 32 to 127, leaving the first and fifth 32-byte slots at 0xEE.
    ConvertFvf(out.data(), 1, 0x105, source.data(), 0x105, 3, nullptr, 0);
    EXPECT_EQ(0, memcmp(out.data() + 32, source.data(), 3 * 32));
    EXPECT_EQ(Bytes(32, 0xEE), std::vector<uint8_t>(out.begin(), out.begin() + 32));
    EXPECT_EQ(Bytes(32, 0xEE), std::vector<uint8_t>(out.begin() + 4 * 32, out.end()));
}

// The index byte picks each vertex's record; the transform is switched on
// by the index the destination cannot carry.
TEST(GrFvfConvert, TheIndexSwitchesTheTransformOnAndPicksTheRecord) {
    glm::mat4 a = glm::translate(glm::mat4(1), glm::vec3(1, 2, 3)) * glm::rotate(glm::mat4(1), 0.7f, glm::vec3(0, 0, 1));
    glm::mat4 b = glm::translate(glm::mat4(1), glm::vec3(-4, 0, 5)) * glm::rotate(glm::mat4(1), -1.2f, glm::vec3(1, 0, 0));
    GrXform records[2] = {Record(a, kGrXformRotated), Record(b, kGrXformRotated)};
    std::vector<uint8_t> source(2 * 28);
    PutFloats(&source[0], {1, 2, 3});
    // Index word 1 gives vertex 0 records[1], which is b; vertex 1 has index 0 and gets a. That is
    // why the pick order below is {b, a}.
    PutWord(&source[12], 1);
    PutFloats(&source[16], {0, 0, 1});
    PutFloats(&source[28], {-1, 0.5f, 2});
    PutWord(&source[40], 0);
    PutFloats(&source[44], {0, 1, 0});
    ASSERT_NE(nullptr, GrFvfFindConverter(0x5, 0x7, 1));
    std::vector<uint8_t> out(2 * 24);
    // The last argument is 0, yet the transform is applied, because source 0x7 carries the index
    // and destination 0x5 cannot. The generic call further down passes 1 explicitly.
    ConvertFvf(out.data(), 0, 0x5, source.data(), 0x7, 2, records, 0);
    const glm::mat4* pick[2] = {&b, &a};
    const glm::vec3 positions[2] = {{1, 2, 3}, {-1, 0.5f, 2}};
    const glm::vec3 normals[2] = {{0, 0, 1}, {0, 1, 0}};
    for (int v = 0; v < 2; ++v) {
        SCOPED_TRACE(v);
        glm::vec4 p = *pick[v] * glm::vec4(positions[v], 1);
        // The normal uses w = 0, so only the rotation applies, not the translation.
        glm::vec4 n = *pick[v] * glm::vec4(normals[v], 0);
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(p[c], GetFloat(&out[24 * v + 4 * c]), 1e-5f);
            EXPECT_NEAR(n[c], GetFloat(&out[24 * v + 12 + 4 * c]), 1e-5f);
        }
    }
    // The same bytes as the routine it stands in for.
    std::vector<uint8_t> generic(2 * 24);
    GrFvfConvertGeneric(generic.data(), 0x5, source.data(), 0x7, 2, records, 1);
    EXPECT_EQ(generic, out);
}

TEST(GrFvfConvert, MissingComponentsAreWrittenAsZeros) {
    // No registered converter exists for this pair, yet the conversion still fills the normal and
    // texture set, 20 bytes in all, with zeros.
    EXPECT_EQ(nullptr, GrFvfFindConverter(0x105, 0x1, 0));
    std::vector<uint8_t> source(12);
    PutFloats(source.data(), {4, 5, 6});
    std::vector<uint8_t> out = Bytes(32, 0xEE);
    ConvertFvf(out.data(), 0, 0x105, source.data(), 0x1, 1, nullptr, 0);
    EXPECT_EQ(0, memcmp(out.data(), source.data(), 12));
    EXPECT_EQ(Bytes(20, 0), std::vector<uint8_t>(out.begin() + 12, out.end()));
}

TEST(GrFvfConvert, ColourIsDroppedOrWrittenAsTransparentBlack) {
    std::vector<uint8_t> withColour(16);
    PutFloats(withColour.data(), {1, 2, 3});
    PutWord(&withColour[12], 0x80FF2010);
    std::vector<uint8_t> out = Bytes(12, 0xEE);
    // Going from 0x9 to 0x1 drops the colour word, so a 12-byte output is enough.
    ConvertFvf(out.data(), 0, 0x1, withColour.data(), 0x9, 1, nullptr, 0);
    EXPECT_EQ(0, memcmp(out.data(), withColour.data(), 12));
    std::vector<uint8_t> back = Bytes(16, 0xEE);
    ConvertFvf(back.data(), 0, 0x9, out.data(), 0x1, 1, nullptr, 0);
    EXPECT_EQ(0, memcmp(back.data(), withColour.data(), 12));
    // Going back the other way, the missing colour is written as the word 0.
    EXPECT_EQ(0u, GetWord(&back[12]));
}

TEST(GrFvfConvert, ThePackedFrameIsBuiltFromTheThreeVectors) {
    std::vector<uint8_t> source(56);
    PutFloats(source.data(), {1, 2, 3, 0, 0, 1, 1, 0, 0, 0, 1, 0, 0.25f, 0.75f});
    std::vector<uint8_t> out = Bytes(32, 0xEE);
    // Source 0x135 is 56 bytes: position, normal, two more vectors (0x10 and 0x20), then a texture
    // set. Each vector packs into one word, with x in bits 16-23, y in bits 8-15 and z in bits
    // 0-7; 0 maps to 0x80 and 1 to 0xFF. So normal (0, 0, 1) becomes 0x008080FF.
    ConvertFvf(out.data(), 0, 0x141, source.data(), 0x135, 1, nullptr, 0);
    EXPECT_EQ(0, memcmp(out.data(), source.data(), 12));
    EXPECT_EQ(0x008080FFu, GetWord(&out[12]));
    EXPECT_EQ(0x00FF8080u, GetWord(&out[16]));
    EXPECT_EQ(0x0080FF80u, GetWord(&out[20]));
    EXPECT_EQ(0, memcmp(&out[24], &source[48], 8));
    // Without all three vectors there is nothing to pack.
    std::vector<uint8_t> partial = Bytes(24, 0xEE);
    // Source 0x15 has no 0x20 vector, so the 12 packed bytes after the position come out as zeros.
    ConvertFvf(partial.data(), 0, 0x41, source.data(), 0x15, 1, nullptr, 0);
    EXPECT_EQ(Bytes(12, 0), std::vector<uint8_t>(partial.begin() + 12, partial.end()));
}

TEST(GrFvfConvert, APackedFrameIsCopiedUnturnedWhileThePositionMoves) {
    glm::mat4 m = glm::translate(glm::mat4(1), glm::vec3(10, 0, 0)) * glm::rotate(glm::mat4(1), 1.0f, glm::vec3(0, 1, 0));
    GrXform record = Record(m, kGrXformRotated);
    std::vector<uint8_t> source(32);
    PutFloats(source.data(), {1, 2, 3});
    PutWord(&source[12], 0x008080FF);
    PutWord(&source[16], 0x00FF8080);
    PutWord(&source[20], 0x0080FF80);
    PutFloats(&source[24], {0.5f, 0.5f});
    std::vector<uint8_t> out(32);
    // With the transform on, only the position moves by m. The three packed words and the texture
    // set, 20 bytes from offset 12, are expected byte for byte.
    ConvertFvf(out.data(), 0, 0x141, source.data(), 0x141, 1, &record, 1);
    glm::vec4 p = m * glm::vec4(1, 2, 3, 1);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(p[c], GetFloat(&out[4 * c]), 1e-5f);
    EXPECT_EQ(0, memcmp(&out[12], &source[12], 20));
}

TEST(GrFvfConvertDeathTest, ATransformedDestinationCannotCarryTheIndex) {
    GrXform record;
    GrMatrixIdentity(&record);
    std::vector<uint8_t> source(16), out(16);
    // Destination 0x3 has an index word, which is not allowed with the transform on, whether or
    // not the source has an index.
    EXPECT_EXIT(ConvertFvf(out.data(), 0, 0x3, source.data(), 0x3, 1, &record, 1), testing::ExitedWithCode(1),
                "GrFvfConvert\\.cpp");
    EXPECT_EXIT(ConvertFvf(out.data(), 0, 0x3, source.data(), 0x1, 1, &record, 1), testing::ExitedWithCode(1),
                "GrFvfConvert\\.cpp");
}

// Every registered pair against the generic routine on random vertices
// (index bytes within two records), with and without the index.
TEST(GrFvfConvert, EveryConverterWritesTheGenericBytes) {
    static const struct {
        GrFvf destination, source;
        uint32_t transform;
    } kTriples[44] = {
        {0x1, 0x5, 0},     {0x5, 0x1, 0},     {0x5, 0x7, 1},     {0x101, 0x105, 0}, {0x105, 0x101, 0},
        {0x105, 0x105, 1}, {0x101, 0x103, 1}, {0x105, 0x107, 1}, {0x301, 0x305, 0}, {0x305, 0x301, 0},
        {0x305, 0x305, 1}, {0x305, 0x307, 1}, {0x701, 0x705, 0}, {0x705, 0x701, 0}, {0x705, 0x705, 1},
        {0x705, 0x707, 1}, {0xF01, 0xF05, 0}, {0xF05, 0xF01, 0}, {0xF05, 0xF05, 1}, {0xF05, 0xF07, 1},
        {0x5, 0x105, 0},   {0x5, 0x305, 0},   {0x5, 0x705, 0},   {0x5, 0xF05, 0},   {0x5, 0x107, 1},
        {0x5, 0x307, 1},   {0x5, 0x707, 1},   {0x5, 0xF07, 1},   {0x705, 0x105, 0}, {0x705, 0x305, 0},
        {0x105, 0x305, 0}, {0x705, 0x105, 1}, {0x705, 0x305, 1}, {0x105, 0x305, 1}, {0x141, 0x135, 0},
        {0x341, 0x335, 0}, {0x341, 0x337, 1}, {0x343, 0x337, 0}, {0x741, 0x735, 0}, {0x741, 0x737, 1},
        {0x743, 0x737, 0}, {0xF41, 0xF37, 1}, {0xF43, 0xF37, 0}, {0xF41, 0xF35, 0},
    };
    std::mt19937 random(55);
    std::uniform_real_distribution<float> unit(-1, 1);
    // Two random rigid records; the index words v % 2 below make the vertices alternate between
    // them.
    GrXform records[2] = {GrFromGlm(GrRandomRigid(random), kGrXformRotated),
                          GrFromGlm(GrRandomRigid(random), kGrXformRotated)};
    const uint32_t count = 37;
    for (const auto& t : kTriples) {
        SCOPED_TRACE(testing::Message() << std::hex << t.destination << " <- " << t.source << " transform "
                                        << t.transform);
        const GrFvfConverter* converter = GrFvfFindConverter(t.destination, t.source, t.transform);
        ASSERT_NE(nullptr, converter);
        uint32_t ss = GrFvfStride(t.source), ds = GrFvfStride(t.destination);
        std::vector<uint8_t> source(count * ss);
        for (uint32_t v = 0; v < count; ++v) {
            uint8_t* at = &source[v * ss];
            for (uint32_t f = 0; f < ss / 4; ++f)
                PutFloats(at + 4 * f, {unit(random)});
            if (t.source & GR_FVF_MATRIX_INDEX)
                PutWord(at + 12, v % 2);
            if (t.source & GR_FVF_COLOR)
                PutWord(at + GrFvfOffset(t.source, GR_FVF_COLOR), random());
        }
        // Both buffers carry 16 extra 0xEE bytes past count * ds. Comparing the whole vectors
        // catches any write beyond the last vertex.
        std::vector<uint8_t> fast(count * ds + 16, 0xEE), generic(count * ds + 16, 0xEE);
        converter->Convert(fast.data(), fast.data() + count * ds, source.data(), count, records);
        GrFvfConvertGeneric(generic.data(), t.destination, source.data(), t.source, count, records, t.transform);
        EXPECT_EQ(generic, fast);
    }
}

// Without the transform nothing would use up the source's index.
class CDroppingIndex final : public GrFvfConverter {
public:
    // Passes destination 0x1, source 0x3 and transform 0 to the base constructor. Constructing the
    // object is enough for the process to exit from GrFvfFast.cpp.
    CDroppingIndex() : GrFvfConverter(0x1, 0x3, 0) {}
    void Convert(void*, void*, const void*, uint32_t, const GrXform*) const override {}
};

void RegisterADroppedIndex() { CDroppingIndex converter; }

TEST(GrFvfConvertDeathTest, ARegistrationCannotDropTheIndexUntransformed) {
    EXPECT_EXIT(RegisterADroppedIndex(), testing::ExitedWithCode(1), "GrFvfFast\\.cpp");
}

TEST(GrFvfConvertDeathTest, AConverterEndsAtTheDestinationEnd) {
    const GrFvfConverter* converter = GrFvfFindConverter(0x1, 0x5, 0);
    ASSERT_NE(nullptr, converter);
    std::vector<uint8_t> source(2 * 24), out(2 * 12);
    // The end pointer leaves room for one 12-byte vertex, but the count asks for two.
    EXPECT_EXIT(converter->Convert(out.data(), out.data() + 12, source.data(), 2, nullptr),
                testing::ExitedWithCode(1), "GrFvfFast\\.cpp");
}

TEST(GrFvfTransformTexCoords, KindsPickTheTerms) {
    GrXform record = {{{2, 3, 0, 0.5f}, {5, 7, 0, -1}, {0, 0, 1, 0}}, 0};
    struct Case {
        uint32_t kind;
        float u, v;
    };
    // Kind 0 adds only the translation (1 + 0.5, 1 - 1). Kind 2 scales by the diagonal 2 and 7,
    // then translates. Kind 3 uses the full 2x2: u = 2 + 3 + 0.5 = 5.5 and v = 5 + 7 - 1 = 11.
    const Case kCases[] = {
        {0, 1 + 0.5f, 1 - 1},
        {2, 1 * 2 + 0.5f, 1 * 7 - 1},
        {3, 1 * 2 + 1 * 3 + 0.5f, 1 * 5 + 1 * 7 - 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.kind);
        record.flags = c.kind;
        // Format 0x305: texture set 1 of vertex 1 sits at 32 + 8 + 24.
        std::vector<uint8_t> vertices(3 * 40, 0);
        for (uint32_t v = 0; v < 3; ++v)
            PutFloats(&vertices[40 * v + 32], {1, 1});
        // Starts at vertex 1, texture set 1, for one vertex. Vertices 0 and 2 must keep 1.0, and
        // set 0 at offset 24 must stay 0.
        GrFvfTransformTexCoords(vertices.data(), 1, 0x305, 1, 1, &record);
        EXPECT_EQ(c.u, GetFloat(&vertices[40 + 32]));
        EXPECT_EQ(c.v, GetFloat(&vertices[40 + 36]));
        EXPECT_EQ(1.0f, GetFloat(&vertices[32]));
        EXPECT_EQ(1.0f, GetFloat(&vertices[80 + 32]));
        EXPECT_EQ(0.0f, GetFloat(&vertices[40 + 24]));  // set 0 untouched
    }
}

TEST(GrFvfTransformTexCoords, ZeroTranslationWritesNothing) {
    GrXform record = {{{2, 3, 0, 0}, {5, 7, 0, 0}, {0, 0, 1, 0}}, 0};
    // A NaN payload that any rewrite through arithmetic would change.
    std::vector<uint8_t> vertices(20);
    // Format 0x101 is 20 bytes with its texture set at offset 12. With flags 0, only the
    // translation column is used; it is zero here, so nothing may be rewritten.
    PutWord(&vertices[12], 0x7FA00001);
    PutWord(&vertices[16], 0xFFC00002);
    std::vector<uint8_t> before = vertices;
    GrFvfTransformTexCoords(vertices.data(), 0, 0x101, 0, 1, &record);
    EXPECT_EQ(before, vertices);
}

TEST(GrFvfTransformTexCoordsDeathTest, TheSetMustExist) {
    GrXform record = {{{1, 0, 0, 1}, {0, 1, 0, 0}, {0, 0, 1, 0}}, 0};
    std::vector<uint8_t> vertices(40);
    // 0x305 holds only texture sets 0 and 1, so asking for set 2 must exit.
    EXPECT_EXIT(GrFvfTransformTexCoords(vertices.data(), 0, 0x305, 2, 1, &record), testing::ExitedWithCode(1),
                "GrFvfConvert\\.cpp");
}

TEST(GrFvfPlaneDistances, TheWholeIndexWordPicksThePlane) {
    // 258 planes, so index 257 is in range. The distance is dot(position, plane xyz) + plane w:
    // vertex 0 gives 3 * 1 + 0.5 = 3.5, vertex 1 gives 5 * 2 - 1 = 9, and vertex 2 gives plane 0's
    // w of 100.
    float planes[258][4] = {};
    planes[0][3] = 100;
    planes[2][0] = 1;
    planes[2][3] = 0.5f;
    planes[257][2] = 2;
    planes[257][3] = -1;
    std::vector<uint8_t> vertices(3 * 16);
    PutFloats(&vertices[0], {3, 4, 5});
    PutWord(&vertices[12], 2);
    PutFloats(&vertices[16], {3, 4, 5});
    PutWord(&vertices[28], 257);  // low byte 1: the whole word says 257
    PutFloats(&vertices[32], {3, 4, 5});
    PutWord(&vertices[44], 0);
    float out[3];
    GrFvfPlaneDistances(out, vertices.data(), 0x3, 3, planes);
    EXPECT_EQ(3.5f, out[0]);
    EXPECT_EQ(9.0f, out[1]);
    EXPECT_EQ(100.0f, out[2]);
    // Without an index every vertex takes plane 0.
    std::vector<uint8_t> plain(12);
    PutFloats(plain.data(), {1, 1, 1});
    // Format 0x1 has no index word and a 12-byte stride.
    GrFvfPlaneDistances(out, plain.data(), 0x1, 1, planes);
    EXPECT_EQ(100.0f, out[0]);
}

}  // namespace
