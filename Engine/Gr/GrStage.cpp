/*
 * Spreads a list of combine instructions over passes of texture-stage records. Each call replays
 * the list from its start and writes only the requested pass's records. A scan cuts the list into
 * groups: instructions that repeat one code, optionally opened by a selecting code. Each round
 * places up to three records of the current group (a first sourced texture, the next textured or
 * side instruction, then a source-only one) and then decides whether to close the pass with a
 * pass-end record. Bit masks over the group's instructions track what remains to be placed.
 */
#include "GrStage.h"
#include <bit>
#include "EdError.h"

namespace {

// Codes that may follow one another in a group that does not begin with a
// selecting code (0, 1 or 2).
constexpr uint8_t StageChainTable[16] = {0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0};
// Codes that may share a group; a source class with this mark suits a group
// of the same code.
constexpr uint8_t StageGroupTable[16] = {0, 0, 0, 1, 1, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0};
// The code that applies an operation with its operands exchanged; 16 and
// above cannot open a pass, 24 has no exchanged form.
constexpr uint8_t StageSwapTable[16] = {0, 18, 17, 3, 20, 19, 6, 22, 21, 10, 9, 12, 11, 13, 14, 24};

// This is both the source class of an instruction without a source and the swap entry of a code
// with no exchanged form, so the code compares the two directly.
constexpr uint32_t kNoSource = 24;
// Once kSticky is on a placed record, Augment adds it to every later record of the replay.
// kPassBreak is added to every later record of the pass only, and it forces the close.
constexpr uint32_t kSticky = 0x80000;
constexpr uint32_t kPassBreak = 0x400000;
// A side instruction is placed without a texture and must have a source.
constexpr uint32_t kSide = 0x200000;

// The first set bit in this order wins: flags 0x3 give 3, not 13.
uint32_t SourceClass(uint32_t flags) {
    if (flags & 0x1)
        return 3;
    if (flags & 0x100000)
        return 7;
    if (flags & 0x2)
        return 13;
    if (flags & 0x4)
        return 14;
    return kNoSource;
}

// Decides the second operand of a pass's first record: codes of 16 or more, codes whose exchanged
// form is 16 or more, and codes 11 and 12.
bool IsAwkward(uint32_t code) {
    return code >= 16 || StageSwapTable[code] >= 16 || code == 11 || code == 12;
}

bool IsSelect(uint32_t code) { return code <= 2; }

uint32_t Lowest(uint32_t mask) { return uint32_t(std::countr_zero(mask)); }

struct Compile {
    uint32_t n;
    const uint32_t* ops;
    const uint32_t* flags;
    uint32_t requested;
    uint32_t* passStages;
    GrMatStageRecord* records;

    uint32_t pass = 0;
    uint32_t placed = 0;
    bool sticky = false;
    bool passBreak = false;
    bool scanBroke = false;  // the last scan stopped at a pass break
    uint32_t groupStart = 0;
    uint32_t groupSize = 0;
    uint32_t groupOp = 0;
    // The exchanged code chosen by PlaceFirst; PlaceNext writes it in place of a code 0.
    uint32_t pending = 0;
    bool pendingSet = false;
    // One bit per group instruction, in four masks: textured ones not yet placed, side ones not
    // yet placed, those whose source is not yet placed, and those whose source does not suit the
    // group.
    uint32_t texMask = 0, sideMask = 0, srcMask = 0, oddMask = 0;
    // A list that breaks a rule of the compiler (its callers check lists
    // they build; a material file's list is only known to fit by trying).
    bool failed = false;

    uint32_t Op(uint32_t i) const { return ops[groupStart + i]; }
    uint32_t Flags(uint32_t i) const { return flags[groupStart + i]; }
    uint32_t Limit() const { return passStages[pass]; }
    bool RoomOnlyForEnd() const { return placed + 1 == Limit(); }

    void Write(uint32_t first, uint32_t second, uint32_t stageFlags, int32_t texture) {
        // Earlier passes are only counted, so the replay reaches the requested pass with the same
        // counts.
        if (pass != requested)
            return;
        // The limit keeps every placement inside the caller's room; only
        // a bug here could break it.
        ASSERT(placed < passStages[pass]);
        GrMatStageRecord& r = records[placed];
        r.colourOp = int32_t(first);
        r.alphaOp = int32_t(second);
        r.flags = int32_t(stageFlags);
        r.texture = texture;
        r.vertexProgram = -1;
    }

    uint32_t Augment(uint32_t stageFlags) const {
        return stageFlags | (passBreak ? kPassBreak : 0) | (sticky ? kSticky : 0);
    }

    void GrStageEmit(uint32_t first, uint32_t second, uint32_t i, bool withTexture, bool sourceDone) {
        const uint32_t f = Augment(Flags(i));
        Write(first, second, f, withTexture ? int32_t(groupStart + i) : -1);
        ++placed;
        sticky = f & kSticky;
        passBreak = f & kPassBreak;
        const uint32_t bit = 1u << i;
        if (withTexture)
            texMask &= ~bit;
        else
            sideMask &= ~bit;
        if (sourceDone) {
            srcMask &= ~bit;
            oddMask &= ~bit;
        }
    }

    void EmitPassEnd() {
        const uint32_t f = Augment(0);
        Write(groupOp, kGrMatPassEnd, f, -1);
        ++placed;
        sticky = f & kSticky;
        passBreak = f & kPassBreak;
    }

    void GrStageScanGroup() {
        const uint32_t r = n - groupStart;
        texMask = sideMask = srcMask = oddMask = 0;
        scanBroke = false;
        // A group opened by a selecting code is matched against its second instruction; otherwise
        // it is matched against its first.
        const uint32_t ref = IsSelect(Op(0)) ? 1 : 0;
        uint32_t i = 0;
        for (; i < r && i < kGrStageGroupMax; ++i) {
            const uint32_t f = Flags(i);
            const uint32_t op = Op(i);
            if (op >= 16) {
                failed = true;
                return;
            }
            if (i > 0 && (f & kPassBreak)) {
                scanBroke = true;
                break;
            }
            const uint32_t source = SourceClass(f);
            bool odd = false;
            if (source != kNoSource) {
                // A source suits the group when the reference code equals the source class and
                // that class may share a group.
                const bool fits = ref < r && Op(ref) == source && StageGroupTable[source];
                if (!fits) {
                    // A group holds at most one unsuited source. Past its first instruction, that
                    // source is allowed only if its code has an exchanged form.
                    if (oddMask || (i > 0 && StageSwapTable[op] == kNoSource))
                        break;
                    odd = true;
                }
            }
            if (i > ref) {
                // Past the reference, each instruction must repeat its code. That code must be
                // able to share a group and, when there is no selecting opener, able to chain.
                const bool joins = op == Op(ref) && StageGroupTable[op] && (ref != 0 || StageChainTable[op]);
                if (!joins)
                    break;
            }
            const uint32_t bit = 1u << i;
            if (f & kSide) {
                if (source == kNoSource) {
                    failed = true;
                    return;
                }
                sideMask |= bit;
            } else {
                texMask |= bit;
                if (source != kNoSource)
                    srcMask |= bit;
                if (odd)
                    oddMask |= bit;
            }
        }
        // The first instruction can never end the loop, so groupSize is at least 1.
        groupSize = i;
        ASSERT(groupSize >= 1);
    }

    void GrStagePlaceFirst() {
        if (placed != 0 || !(texMask & srcMask))
            return;
        const uint32_t chosen = oddMask ? Lowest(oddMask) : Lowest(texMask & srcMask);
        bool pendingNow = false;
        // When a selecting code opens the group and another instruction goes first, that
        // instruction's exchanged code is left pending. An exchanged code of 16 or more needs two
        // free records; otherwise this round places nothing here.
        if (chosen != 0 && IsSelect(Op(0))) {
            const uint32_t t = StageSwapTable[Op(chosen)];
            if (t == kNoSource) {
                failed = true;
                return;
            }
            if (t >= 16 && Limit() - placed < 2)
                return;
            pending = t;
            pendingSet = pendingNow = true;
        }
        const uint32_t source = SourceClass(Flags(chosen));
        const uint32_t second = (pendingNow && IsAwkward(pending)) || IsAwkward(groupOp) ? source : 16;
        GrStageEmit(source, second, chosen, true, true);
    }

    void GrStagePlaceNext() {
        if (RoomOnlyForEnd())
            return;
        // Unsuited instructions wait for PlaceFirst in a fresh pass, and ShouldClose ends the pass
        // when only they remain.
        const uint32_t candidates = (texMask | sideMask) & ~oddMask;
        if (!candidates)
            return;
        const uint32_t i = Lowest(candidates);
        uint32_t first = 0;
        if (placed != 0) {
            first = Op(i);
            // Code 0 takes the pending code. Right after a pending first record, only codes 0, 1
            // and 2 may follow; any other code fails the list.
            if (first == 0)
                first = pending;
            else if (first != 1 && first != 2 && placed == 1 && pendingSet) {
                failed = true;
                return;
            }
        }
        const uint32_t second = placed != 0 ? 16 : IsAwkward(groupOp) ? 0 : 16;
        GrStageEmit(first, second, i, texMask >> i & 1, false);
    }

    void GrStagePlaceSource() {
        // A source-only record is placed only once every suited textured instruction is placed,
        // and never as the second record after a pending one.
        if (RoomOnlyForEnd() || (texMask & ~oddMask) || !(srcMask & ~oddMask) || (pendingSet && placed == 1))
            return;
        const uint32_t i = Lowest(srcMask & ~oddMask);
        const uint32_t source = SourceClass(Flags(i));
        uint32_t first = source;
        if (placed == 0) {
            // When a source-only record opens a pass, the source class becomes the group code and
            // the first operand is 0.
            groupOp = source;
            first = 0;
        }
        const uint32_t second = placed != 0 ? 16 : IsAwkward(groupOp) ? 0 : 16;
        GrStageEmit(first, second, i, false, true);
    }

    // rest holds the textured and sourced instructions still unplaced; unplaced side instructions
    // do not keep a pass open.
    bool ShouldClose(uint32_t rest) const {
        const bool atEnd = groupStart + groupSize == n;
        return placed + 1 == Limit() || (oddMask && !(rest & ~oddMask)) ||
               (!IsSelect(groupOp) && !StageChainTable[groupOp]) ||
               (!IsSelect(groupOp) && StageChainTable[groupOp] && !rest) || (!rest && atEnd) ||
               (!rest && scanBroke) || passBreak;
    }

    bool AnyMask() const { return texMask | sideMask | srcMask | oddMask; }

    bool Run(uint32_t* last) {
        *last = 0;
        bool scan = true;
        for (;;) {
            if (scan) {
                ASSERT(groupStart < n);
                GrStageScanGroup();
                if (failed)
                    return false;
                if (placed == 0)
                    groupOp = Op(0);
                pending = 0;
                pendingSet = false;
                if (!AnyMask()) {
                    groupStart += groupSize;
                    continue;
                }
            }
            const uint32_t before = placed;
            GrStagePlaceFirst();
            if (!failed)
                GrStagePlaceNext();
            if (!failed)
                GrStagePlaceSource();
            if (failed)
                return false;
            const uint32_t rest = texMask | srcMask;
            const bool close = ShouldClose(rest);
            // A round that neither places nor closes would repeat itself.
            if (!close && placed == before)
                return false;
            if (close) {
                EmitPassEnd();
                if (pass < requested) {
                    ASSERT(placed <= passStages[pass]);
                    // A replayed pass must end with exactly the count that the earlier call
                    // stored.
                    ASSERT(placed == passStages[pass]);
                } else {
                    passStages[pass] = placed;
                }
                placed = 0;
                // The next pass's group code starts as the last instruction of the group just
                // closed.
                groupOp = Op(groupSize - 1);
                pending = 0;
                pendingSet = false;
                passBreak = false;
                scanBroke = false;
                *last = !rest && groupStart + groupSize == n;
                ++pass;
                if (pass > requested)
                    return true;
                // The list ended before the requested pass: the caller
                // asked past its last pass.
                ASSERT(!*last);
            }
            scan = !AnyMask();
            if (scan)
                groupStart += groupSize;
        }
    }
};

}  // namespace

bool GrStageTryCompilePass(uint32_t n, const uint32_t* ops, const uint32_t* stageFlags, uint32_t pass,
                           uint32_t* passStages, GrMatStageRecord* records, uint32_t* last) {
    ASSERT(n >= 1);
    ASSERT(ops && stageFlags && passStages && records && last);
    ASSERT(passStages[pass] >= 2);
    Compile c{n, ops, stageFlags, pass, passStages, records};
    return c.Run(last);
}

void GrStageCompilePass(uint32_t n, const uint32_t* ops, const uint32_t* stageFlags, uint32_t pass,
                        uint32_t* passStages, GrMatStageRecord* records, uint32_t* last) {
    const bool compiled = GrStageTryCompilePass(n, ops, stageFlags, pass, passStages, records, last);
    ASSERT(compiled);
}
