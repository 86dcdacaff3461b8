/*
 * Turns the file client's progress into one bar of 4096 units, a byte rate and a phase for the
 * splash windows. A tracker is reset with a baseline at the start of each request; after that,
 * DnTrackPoll is called with each new progress figure. It runs DnTrackUnits and DnTrackRate and
 * packs the results into a key that CProgressWindow compares to decide when to redraw. The two
 * text functions format a phase, byte count, rate and remaining-file count for the labels.
 */
#include "DnLocal.h"
#include "ConstText.h"
#include "EdError.h"
#include "Str.h"
#include <cstring>

// One progress figure for every screen: files and bytes turned into a bar
// of 4096 units that never runs backwards and only fills once every
// request is released, a byte rate over the last samples, and a phase.

using Dn::CPoll;
using Dn::CProgress;
using Dn::CTracker;

enum : uint32_t {
    kUnits = 4096,
    kGuessBytesPerFile = 15360,  // until enough files have arrived to tell
    kBlendFiles = 32,
    kCurrentFileSlack = 131072,  // for the file that has not started yet
};

void DnTrackReset(CTracker* t, uint32_t flags, const CProgress& baseline, uint32_t now) {
    ASSERT(t);
    // Only the commit time survives the reset; every other field is zeroed first.
    uint32_t lastCommit = t->lastCommitMs;
    *t = {};
    t->flags = flags;
    t->baseline = baseline;
    t->lastReleased = baseline.released;
    t->lastTime = now;
    // Marking slot 7 as newest while it holds zero bytes means the first positive byte count is
    // always recorded, into slot 0.
    t->current = 7;
    t->write = 0;
    t->lastCommitMs = lastCommit;
}

uint32_t DnTrackUnits(CTracker* t, const CProgress& p, uint32_t now) {
    ASSERT(t);
    if ((t->flags & Dn::kTrackFrozen) || p.waiting)
        return t->units;
    // The bar fills only when every created request is released, and once full it stays full.
    if (p.created == p.released || t->units == kUnits) {
        t->units = kUnits;
        return t->units;
    }
    const CProgress& b = t->baseline;
    int64_t bytes = int64_t(p.totalBytes) - int64_t(b.totalBytes);
    int64_t files = (int64_t(p.done) - p.doneWithoutDownload) - (int64_t(b.done) - b.doneWithoutDownload);
    int64_t perFile = kGuessBytesPerFile;
    if (files > 0) {
        perFile = (bytes - int64_t(p.currentBytes)) / files;
        // With fewer than 32 files, the measured size is blended with the 15360-byte guess in
        // proportion files:(32-files). With 8 files measured at 55360 bytes each, the result is
        // (55360*8 + 15360*24)/32 = 25360.
        if (files < kBlendFiles)
            perFile = ((perFile - kGuessBytesPerFile) * files + int64_t(kGuessBytesPerFile) * kBlendFiles) >> 5;
    }
    // A file counts as in transfer only if its size is known. The remaining estimate is the files
    // not yet started times perFile, plus 131072 bytes of slack while any file has not started,
    // plus the unread part of the current file.
    uint32_t inTransfer = p.done != p.created && p.currentSize ? 1 : 0;
    ASSERT(p.created >= p.done + inTransfer);
    int64_t remaining = int64_t(p.created - p.done - inTransfer) * perFile +
                        (p.done + inTransfer != p.created ? int64_t(kCurrentFileSlack) : 0) + int64_t(p.currentSize) -
                        int64_t(p.currentBytes);
    // Files released faster than one per 10 ms were found present, not
    // downloaded: they do not move the bar; the bytes do.
    uint32_t allowed = uint32_t(now - t->lastTime) / 10;
    uint32_t released = p.released - t->lastReleased;
    if (released > allowed)
        t->skipped += released - allowed;
    t->lastReleased = p.released;
    t->lastTime = now;
    // Skipped releases leave both the numerator and the denominator. For example, with 100
    // created, 20 skipped, none at baseline and 40 released: (21*4096 + 40)/80 = 1075.
    int64_t all = int64_t(p.created) - (int64_t(t->skipped) + b.released);
    int64_t fileUnits = kUnits;
    if (all > 0)
        fileUnits = ((int64_t(p.released) - t->skipped - b.released + 1) * kUnits + all / 2) / all;
    // Each unit costs a ceiling share of the estimated bytes still unaccounted, divided over the
    // units left, since kUnits-2-units equals left-1. A unit is added only while the received
    // bytes cover that cost and the bar stays below the file fraction. The loop stops at 4095; the
    // last unit comes only from the all-released test.
    while (t->units < kUnits - 1) {
        int64_t left = int64_t(kUnits - 1 - t->units);
        int64_t step = (bytes + remaining - int64_t(t->accounted) - int64_t(t->units) + (kUnits - 2)) / left;
        if (bytes - int64_t(t->accounted) < step || int64_t(t->units) >= fileUnits)
            break;
        t->units += 1;
        t->accounted += uint64_t(step > 0 ? step : 0);
    }
    return t->units;
}

uint32_t DnTrackRate(CTracker* t, uint32_t bytes, uint32_t now) {
    ASSERT(t);
    // Samples go into a ring of 8, and only when the byte count grew past the newest sample.
    if (bytes > t->samples[t->current].bytes) {
        t->current = t->write;
        t->write = (t->write + 1) & 7;
        t->samples[t->current] = {bytes, now};
        if (t->sampleCount < 8)
            ++t->sampleCount;
    }
    if (t->sampleCount < 2)
        return 0;
    uint64_t time = 0, delta = 0;
    uint32_t pairs = 0;
    // Walks the ring from oldest to newest, summing the gaps between neighbouring samples. Slots
    // still empty have zero bytes and are skipped.
    for (uint32_t i = t->write; i != t->current; i = (i + 1) & 7) {
        const Dn::CSample& first = t->samples[i];
        const Dn::CSample& second = t->samples[(i + 1) & 7];
        if (!first.bytes)
            continue;
        time += second.time - first.time;
        delta += second.bytes - first.bytes;
        ++pairs;
    }
    if (!pairs)
        return 0;
    // A stall since the last sample lowers the rate.
    uint64_t since = now - t->samples[t->current].time;
    // For example, 4 pairs spanning 2000 ms with 100000 bytes give 50000 bytes per second. If the
    // newest sample is 3000 ms old, which is 2000 ms past twice the 500 ms mean gap, the time
    // becomes 4000 ms and the rate 25000. The final division rounds to the nearest byte per
    // second.
    if (since > 2 * time / pairs)
        time += since - 2 * time / pairs;
    if (!time)
        return 0;
    return uint32_t((time / 2 + delta * 1000) / time);
}

void DnTrackPoll(CTracker* t, uint32_t state, const CProgress& p, uint32_t now, CPoll* out) {
    ASSERT(t && out && state <= 4);
    *out = {};
    // -1 makes DnSplashFilesText print nothing; a count is set only while the tracker is neither
    // frozen nor waiting.
    out->remaining = -1;
    out->units = DnTrackUnits(t, p, now);
    // Shifting by 12 divides by 4096, so a full bar gives exactly 100.
    out->percent = (out->units * 100) >> 12;
    uint32_t bytes = p.totalBytes - t->baseline.totalBytes;
    uint32_t rate = DnTrackRate(t, bytes, now);
    if (state == 2 || state == 3) {
        out->bytes = bytes;
        out->rate = rate;
        // The phase picks the status text in DnSplashStatusText. State 4 sets phase 5, with no
        // bytes, rate or count.
        out->phase = p.created != p.done ? 2 : p.created != p.released ? 3 : out->units == kUnits ? 4 : 0;
        if (!(t->flags & Dn::kTrackFrozen) && !p.waiting)
            out->remaining = int32_t(p.created - p.released);
    } else if (state == 4) {
        out->phase = 5;
    }
    // 819200 is 4096*200, so the masked product keeps the percentage in the bits from 25 up: 2048
    // units give 50<<25. The phase, bytes, rate and count are then added in, so the key changes
    // along with the shown figures.
    out->key = ((out->units * 819200u) & ~0x1FFFFFFu) + out->phase * 0x400000u + out->bytes + out->rate +
               uint32_t(out->remaining);
}

void DnSplashStatusText(uint32_t phase, uint32_t bytes, uint32_t rate, char* out, uint32_t capacity) {
    // Rounds to the nearest kB per second: 1536 gives 2.
    uint32_t kbPerSecond = (rate + 512) / 1024;
    switch (phase) {
    case 2:
        // Below 1024000 bytes the count is shown in kB. Above that it is shown as a whole and a
        // tenth of 1024000 bytes: 2560000 gives 2 and 5.
        if (bytes < 1024000)
            StrPrintfA(out, capacity, ConstTxtEmbGet(18), bytes / 1024, kbPerSecond);
        else
            StrPrintfA(out, capacity, ConstTxtEmbGet(17), bytes / 1024000, (bytes / 102400) % 10, kbPerSecond);
        return;
    case 3:
        StrCopyA(out, ConstTxtEmbGet(19), capacity);
        return;
    case 4:
        StrCopyA(out, ConstTxtEmbGet(20), capacity);
        return;
    case 5:
        StrCopyA(out, ConstTxtEmbGet(21), capacity);
        return;
    default:
        StrCopyA(out, ConstTxtEmbGet(14), capacity);
        return;
    }
}

void DnSplashFilesText(int32_t remaining, char* out, uint32_t capacity) {
    // A negative count clears the label. Exactly 1 uses one text and any other count uses another.
    if (remaining < 0)
        out[0] = 0;
    else
        StrPrintfA(out, capacity, ConstTxtEmbGet(remaining == 1 ? 22 : 23), uint32_t(remaining));
}
