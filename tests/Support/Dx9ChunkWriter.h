/*
 * Builds "DX9S" chunks in memory from a Dx9Chunk description of samplers, program blobs and
 * techniques with their passes. Write lays down the header, reserves a zero-filled offset table
 * for each array, then writes each record, points its table slot at it, and points the record's
 * own offset fields at data appended right behind it. Put, Words, Text and Table each return the
 * byte offset where they began, and Point turns two such offsets into the relative form the chunk
 * stores. Offsets are indices into the vector, not pointers, so the vector can grow between
 * reserving a field and filling it. Dx9ChunkWord and Dx9ChunkSetWord read or patch single words of
 * a finished chunk.
 */
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// "DX9S" chunks of material files: the header with its three offset
// arrays, then the sampler, program and technique records with the pass
// records, blocks and names behind them. Every offset counts from its own
// field.
struct Dx9ChunkSampler {
    uint32_t texture;
    // The record stores size minus one as its count, leaving out the mask: {mask, a, b} is written
    // with count 2. An empty block gives count 0 and an offset field of 0.
    std::vector<uint32_t> block;  // mask, then values; empty: no states
};

struct Dx9ChunkPass {
    // Unlike a sampler block, the count written is the full size with both masks: {m1, m2, v} is
    // written with count 3.
    std::vector<uint32_t> render;  // two masks, then values; empty: none
    std::vector<uint32_t> samplers;
    uint32_t pixel = 0;
    uint32_t vertex = 0;
    std::vector<uint32_t> sources;
    // No count of its own is written; the pass record carries only the sources count, so this
    // array's length is tied to that count.
    std::vector<uint32_t> transforms;  // one per source
    uint32_t shaderFlags = 0;
    uint32_t passFlags = 0;
    // Written as the pass record's first word; as a field it can be set to any word for one pass.
    uint32_t tag = 0x53534150;  // "PASS"
};

struct Dx9ChunkTechnique {
    std::string name;
    // Packed with minVertex into one word, minPixel in the low 16 bits: minPixel 0x0200 and
    // minVertex 0x0300 give 0x03000200.
    uint16_t minPixel = 0;
    uint16_t minVertex = 0;
    std::vector<Dx9ChunkPass> passes;
    uint32_t tag = 0x48434554;  // "TECH"
};

struct Dx9Chunk {
    std::vector<Dx9ChunkSampler> samplers;
    // Copied byte for byte with no padding, so a blob whose length is not a multiple of 4 moves
    // every later record off 4-byte alignment.
    std::vector<std::vector<uint8_t>> programs;  // Dx9WriteProgram blobs
    std::vector<Dx9ChunkTechnique> techniques;
};

class Dx9ChunkWriter {
public:
    std::vector<uint8_t> bytes;

    // Appends value in the machine's byte order and returns where it went, so a placeholder can be
    // filled later by Set or Point.
    uint32_t Put(uint32_t value) {
        uint32_t at = uint32_t(bytes.size());
        bytes.resize(at + 4);
        memcpy(&bytes[at], &value, 4);
        return at;
    }
    // Overwrites in place without growing; at + 4 must not pass the end.
    void Set(uint32_t at, uint32_t value) { memcpy(&bytes[at], &value, 4); }
    // The offset field at points to target.
    void Point(uint32_t at, uint32_t target) { Set(at, target - at); }
    uint32_t Words(const std::vector<uint32_t>& words) {
        uint32_t at = uint32_t(bytes.size());
        for (uint32_t w : words)
            Put(w);
        return at;
    }
    // Appends a terminating zero, then pads with zeros to a multiple of 4: "ab" takes 4 bytes,
    // "abcd" takes 8.
    uint32_t Text(const std::string& text) {
        uint32_t at = uint32_t(bytes.size());
        bytes.insert(bytes.end(), text.begin(), text.end());
        bytes.push_back(0);
        while (bytes.size() % 4)
            bytes.push_back(0);
        return at;
    }
    // Offset fields for n records, filled in as the records are written.
    uint32_t Table(size_t n) {
        uint32_t at = uint32_t(bytes.size());
        for (size_t i = 0; i < n; ++i)
            Put(0);
        return at;
    }

    static std::vector<uint8_t> Write(const Dx9Chunk& c) {
        Dx9ChunkWriter w;
        w.Put(0x53395844);  // "DX9S"
        // Size word, filled in last once the length is known.
        w.Put(0);
        w.Put(uint32_t(c.samplers.size()));
        uint32_t samplersField = w.Put(0);
        w.Put(uint32_t(c.programs.size()));
        uint32_t programsField = w.Put(0);
        w.Put(uint32_t(c.techniques.size()));
        uint32_t techniquesField = w.Put(0);
        // The three tables follow the 32-byte header before any record: with two samplers their
        // table fills bytes 32 to 39, and the field at 12 receives 32 - 12 = 20.
        uint32_t samplers = w.Table(c.samplers.size());
        w.Point(samplersField, samplers);
        uint32_t programs = w.Table(c.programs.size());
        w.Point(programsField, programs);
        uint32_t techniques = w.Table(c.techniques.size());
        w.Point(techniquesField, techniques);
        for (size_t i = 0; i < c.samplers.size(); ++i) {
            const auto& s = c.samplers[i];
            uint32_t record = w.Put(s.texture);
            w.Point(samplers + 4 * uint32_t(i), record);
            w.Put(s.block.empty() ? 0 : uint32_t(s.block.size() - 1));
            uint32_t field = w.Put(0);
            // An empty block points the field at itself, storing 0; otherwise the words follow the
            // record directly. Words runs before Point writes, which is harmless because Point
            // goes by index.
            w.Point(field, s.block.empty() ? field : w.Words(s.block));
        }
        for (size_t i = 0; i < c.programs.size(); ++i) {
            // The blob starts wherever the previous data ended.
            uint32_t at = uint32_t(w.bytes.size());
            w.bytes.insert(w.bytes.end(), c.programs[i].begin(), c.programs[i].end());
            w.Point(programs + 4 * uint32_t(i), at);
        }
        for (size_t i = 0; i < c.techniques.size(); ++i) {
            const auto& t = c.techniques[i];
            uint32_t record = w.Put(t.tag);
            w.Point(techniques + 4 * uint32_t(i), record);
            // The words at record + 4 and record + 12 are written as zero.
            w.Put(0);
            uint32_t nameField = w.Put(0);
            w.Put(0);
            w.Put(uint32_t(t.passes.size()));
            uint32_t passesField = w.Put(0);
            w.Put(uint32_t(t.minPixel) | uint32_t(t.minVertex) << 16);
            // After the seven-word record come the name, then the pass table, then the passes.
            w.Point(nameField, w.Text(t.name));
            uint32_t passes = w.Table(t.passes.size());
            w.Point(passesField, passes);
            for (size_t p = 0; p < t.passes.size(); ++p) {
                const auto& pass = t.passes[p];
                uint32_t at = w.Put(pass.tag);
                w.Point(passes + 4 * uint32_t(p), at);
                w.Put(0);
                w.Put(uint32_t(pass.render.size()));
                uint32_t renderField = w.Put(0);
                w.Put(uint32_t(pass.samplers.size()));
                uint32_t samplersOf = w.Put(0);
                w.Put(pass.pixel);
                w.Put(pass.vertex);
                w.Put(uint32_t(pass.sources.size()));
                uint32_t sourcesField = w.Put(0);
                // No count sits before the transforms field.
                uint32_t transformsField = w.Put(0);
                w.Put(pass.shaderFlags);
                w.Put(pass.passFlags);
                // The four arrays follow the thirteen-word pass record in this order: render,
                // samplers, sources, transforms.
                w.Point(renderField, pass.render.empty() ? renderField : w.Words(pass.render));
                w.Point(samplersOf, pass.samplers.empty() ? samplersOf : w.Words(pass.samplers));
                w.Point(sourcesField, pass.sources.empty() ? sourcesField : w.Words(pass.sources));
                w.Point(transformsField, pass.transforms.empty() ? transformsField : w.Words(pass.transforms));
            }
        }
        // The size counts everything after the magic and the size word, the total length minus 8.
        w.Set(4, uint32_t(w.bytes.size() - 8));
        return w.bytes;
    }
};

// A word of a written chunk.
inline uint32_t Dx9ChunkWord(const std::vector<uint8_t>& chunk, uint32_t at) {
    // Reads in the machine's byte order, as Put wrote it.
    uint32_t v;
    memcpy(&v, &chunk[at], 4);
    return v;
}
inline void Dx9ChunkSetWord(std::vector<uint8_t>& chunk, uint32_t at, uint32_t value) {
    memcpy(&chunk[at], &value, 4);
}
