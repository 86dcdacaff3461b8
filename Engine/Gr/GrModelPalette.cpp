/*
 * Builds and refreshes a model's transform palette. Build numbers one record per group, part by
 * part through partOffsets, and assigns every palette index a record. It also lays out a combine
 * list that fills each group record from the records of its indices, and gathers each group's
 * local bounds. Update runs that list only while the palette is dirty, copies fresh bounds from
 * dynamic geometry, places each group's bounds as a sphere by its record and merges the spheres
 * into each part's bounds. A list that fails its checks is logged and rebuilt, which marks the
 * palette dirty again.
 */
#include "EdError.h"
#include "GrGeosetLocal.h"
#include "GrModelLocal.h"
#include "GrTransform.h"
#include "Log.h"
#include <cstdio>
#include <cstring>

static constexpr uint32_t kEnd = 0xFFFFFFFFu;
// Score weight per index a group uses: a single-index group scores at most kSingleOwner, a wider
// one above it while record numbers stay below it.
static constexpr uint32_t kSingleOwner = 1u << 24;

// The groups of one part: their count and their palette indices.
struct PartGroups {
    uint32_t count;
    const uint32_t* matrixCounts;
    const uint32_t* matrixIndices;
    uint32_t matrixLimit;
};

// A part without a geoset must carry dynamic geometry, which then supplies the group counts and
// indices.
static PartGroups GroupsOf(const GrModelPart& part) {
    if (part.geoset)
        return {GrGeosetGetActiveGroupCount(part.geoset), GrGeosetGetMatrixCounts(part.geoset),
                GrGeosetGetMatrixIndices(part.geoset), GrGeosetGetMatrixLimit(part.geoset)};
    ASSERT(part.dynamic);
    const CIGrDynGeometry* d = part.dynamic;
    return {d->groupCount, d->matrixCounts.data, d->matrixIndices.data, d->matrixLimit};
}

// Calls visit(record, matrixCount, indices) for every group record in
// order, part by part.
template <class Visit>
static void ForEachGroup(const GrModel* model, Visit visit) {
    uint32_t record = 0;
    for (const GrModelPart& part : model->parts) {
        PartGroups groups = GroupsOf(part);
        const uint32_t* indices = groups.matrixIndices;
        for (uint32_t g = 0; g < groups.count; ++g) {
            uint32_t m = groups.matrixCounts ? groups.matrixCounts[g] : 1;
            visit(record++, m, indices);
            indices += m;
        }
    }
}

void GrModelPaletteBuild(GrModel* model) {
    ASSERT(model);
    GrModelPalette& palette = model->palette;
    uint32_t n = 0;
    palette.partOffsets.Make(model->parts.count + 1);
    palette.partOffsets[0] = 0;
    for (uint32_t p = 0; p < model->parts.count; ++p) {
        PartGroups groups = GroupsOf(model->parts[p]);
        if (groups.matrixLimit > n)
            n = groups.matrixLimit;
        // Prefix sums of group counts: parts with 2 and 3 groups give offsets 0, 2, 5, and 5 group
        // records in all.
        palette.partOffsets[p + 1] = palette.partOffsets[p] + groups.count;
    }
    const uint32_t groupRecords = palette.partOffsets[model->parts.count];
    ASSERT(groupRecords);

    // Each palette index goes to a group that uses the fewest indices, the
    // later record among equals.
    Array<uint32_t> scores{16};
    scores.Make(n);
    palette.map.Make(n);
    for (uint32_t i = 0; i < n; ++i) {
        scores[i] = kEnd;
        palette.map[i] = -1;
    }
    uint32_t listLength = 4;
    ForEachGroup(model, [&](uint32_t record, uint32_t m, const uint32_t* indices) {
        ASSERT(m >= 1 && m <= 4);
        for (uint32_t k = 0; k < m; ++k) {
            ASSERT(indices[k] < n);
            // Fewer indices win, and among equal widths the later record, as its score is smaller:
            // record 5 with one index scores 2^24 - 5 and beats record 3 with two, at 2^25 - 3.
            uint32_t score = m * kSingleOwner - record;
            if (score < scores[indices[k]]) {
                scores[indices[k]] = score;
                palette.map[indices[k]] = int32_t(record);
            }
        }
    });
    // An index nobody owns alone gets a record of its own, unless it is the
    // lowest index of its multi-index group.
    uint32_t records = groupRecords;
    for (uint32_t i = n; i-- > 0;) {
        // A score at most kSingleOwner means a single-index group owns the index, which keeps that
        // group's record.
        if (scores[i] <= kSingleOwner)
            continue;
        bool shared = false;
        // The loop runs downwards, so lower indices still hold their first-pass records here.
        for (uint32_t j = 0; j < i && !shared; ++j)
            shared = palette.map[j] == palette.map[i];
        if (palette.map[i] == -1 || shared)
            palette.map[i] = int32_t(records++);
    }
    palette.records.Make(records);
    memset(palette.records.data, 0, records * sizeof(GrXform));

    // Four passes from the widest blends down; a single-index group that
    // owns its index needs no copy.
    ForEachGroup(model, [&](uint32_t record, uint32_t m, const uint32_t* indices) {
        // listLength starts at the four pass terminators and grows by one target plus m sources
        // per entry; the finished list must match it.
        if (!(m == 1 && uint32_t(palette.map[indices[0]]) == record))
            listLength += m + 1;
    });
    palette.combine.Clear();
    for (uint32_t pass = 4; pass >= 1; --pass) {
        ForEachGroup(model, [&](uint32_t record, uint32_t m, const uint32_t* indices) {
            // Each entry is the group's record followed by the records its indices map to; a
            // single-index group owning its index would only copy itself.
            if (m != pass || (m == 1 && uint32_t(palette.map[indices[0]]) == record))
                return;
            palette.combine.Add(record);
            for (uint32_t k = 0; k < m; ++k)
                palette.combine.Add(uint32_t(palette.map[indices[k]]));
        });
        palette.combine.Add(kEnd);
    }
    ASSERT(palette.combine.count == listLength);

    palette.recordBounds.Make(groupRecords);
    palette.spheres.Make(groupRecords);
    memset(palette.spheres.data, 0, groupRecords * sizeof(GrModelSphere));
    palette.dynamicLinks.Clear();
    Array<GrBounds> all{16};
    for (uint32_t p = 0; p < model->parts.count; ++p) {
        const GrModelPart& part = model->parts[p];
        uint32_t first = palette.partOffsets[p];
        uint32_t count = palette.partOffsets[p + 1] - first;
        if (part.geoset) {
            // Bounds come for every group; the part keeps its active ones.
            all.Make(part.geoset->data->groupSizes.count);
            GrGeosetGroupBounds(part.geoset, all.data);
            if (count)
                memcpy(&palette.recordBounds[first], all.data, count * sizeof(GrBounds));
        } else {
            GrDynGeometryCopyGroupBounds(part.dynamic, &palette.recordBounds[first]);
            // Dynamic bounds are copied now and again at every update through this link.
            palette.dynamicLinks.Add({part.dynamic, first});
        }
    }
    palette.dirty = 1;
}

// dest = the mean of the sources over the 12 floats; flags or'ed.
static void Blend(GrXform* records, const uint32_t* entry, uint32_t sources) {
    // Indexed by source count: three sources scale each summed element by 1/3.
    static const float kWeights[5] = {0, 1, 0.5f, 0.33333334f, 0.25f};
    GrXform out{};
    for (uint32_t s = 1; s <= sources; ++s) {
        const GrXform& from = records[entry[s]];
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c)
                out.m[r][c] += from.m[r][c];
        out.flags |= from.flags;
    }
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            out.m[r][c] *= kWeights[sources];
    // The mean is finished before the store, so the target may also be one of its sources.
    records[entry[0]] = out;
}

// Runs the blend list; false at the first entry that names a record the
// palette does not have (or runs past the list).
static bool RunCombiner(GrModel* model) {
    GrModelPalette& palette = model->palette;
    const uint32_t length = palette.combine.count;
    const uint32_t recordCount = palette.records.count;
    uint32_t at = 0;
    for (uint32_t sources = 4; sources >= 1; --sources) {
        for (;;) {
            if (at >= length) {
                GrCombinerReport(model, at);
                return false;
            }
            if (palette.combine[at] == kEnd) {
                ++at;
                break;
            }
            const uint32_t* entry = &palette.combine[at];
            // An entry fails when fewer than sources + 1 words remain or any word names a record
            // past the end.
            bool bad = length - at < sources + 1;
            for (uint32_t k = 0; !bad && k <= sources; ++k)
                bad = entry[k] >= recordCount;
            if (bad) {
                GrCombinerReport(model, at);
                return false;
            }
            if (sources == 1)
                palette.records[entry[0]] = palette.records[entry[1]];
            else
                Blend(palette.records.data, entry, sources);
            at += sources + 1;
        }
    }
    return true;
}

void GrModelPaletteUpdate(GrModel* model) {
    ASSERT(model);
    GrModelPalette& palette = model->palette;
    ASSERT(palette.dirty || palette.dynamicLinks.count);
    if (palette.dirty) {
        palette.dirty = 0;
        // On failure the report has rebuilt the palette, dirty again, and the bounds keep their
        // old values until a later update.
        if (!RunCombiner(model))
            return;
    }
    for (const GrModelDynamicLink& link : palette.dynamicLinks)
        palette.recordBounds[link.boundsIndex] = link.object->bounds;
    ASSERT(palette.spheres.count && palette.spheres.count == palette.recordBounds.count);
    for (uint32_t r = palette.spheres.count; r-- > 0;) {
        const GrBounds& local = palette.recordBounds[r];
        const GrXform& record = palette.records[r];
        float* sphere = palette.spheres[r].v;
        Vec3 centre = local.centre;
        float radius = local.radius;
        if (record.flags & (kGrXformRotated | kGrXformScaled)) {
            GrXformTransformPoint(&record, &centre, local.centre);
            radius *= GrMatrixScale(&record);
        } else {
            centre = Vec3Add(centre, {record.m[0][3], record.m[1][3], record.m[2][3]});
        }
        sphere[0] = centre.x;
        sphere[1] = centre.y;
        sphere[2] = centre.z;
        sphere[3] = radius;
    }
    for (uint32_t p = 0; p < model->parts.count; ++p) {
        GrModelPart& part = model->parts[p];
        uint32_t first = palette.partOffsets[p];
        uint32_t count = palette.partOffsets[p + 1] - first;
        if (!count) {
            GrBoundsClear(&part.bounds);
            continue;
        }
        const GrXform& record = palette.records[first];
        if (count == 1 && !(record.flags & (kGrXformRotated | kGrXformScaled))) {
            // One unrotated, unscaled group keeps its own bounds shape, only shifted by the
            // record's translation; otherwise the part spans the spheres of all its groups.
            part.bounds = palette.recordBounds[first];
            part.bounds.centre = Vec3Add(part.bounds.centre, {record.m[0][3], record.m[1][3], record.m[2][3]});
        } else {
            GrBoundsMerge(&part.bounds, count, palette.spheres[first].v);
        }
    }
}

void GrCombinerReport(GrModel* model, uint32_t position) {
    ASSERT(model);
    const Array<uint32_t>& list = model->palette.combine;
    LogPrintfA(2, "GrCombiner: Invalid combine instruction at %u of %u for model 0x%x", position, list.count,
               model->tag);
    char line[128];
    uint32_t from = 0, to = list.count;
    if (list.count <= 7) {
        snprintf(line, sizeof line, "GrCombiner: All instructions: ");
    } else {
        snprintf(line, sizeof line, "GrCombiner: Instructions: ");
        // Longer lists show a window of up to 8 words from the failing position: 20 words and
        // position 15 give words 15 to 19.
        from = position < list.count ? position : list.count;
        to = from + 8 < list.count ? from + 8 : list.count;
    }
    size_t used = strlen(line);
    for (uint32_t i = from; i < to; ++i) {
        snprintf(line + used, sizeof line - used, "%08x ", list[i]);
        // Each word prints 9 characters; the longest line, 26 plus 72, fits the 128-byte buffer.
        used += 9;
    }
    LogPrintfA(2, "%s", line);
    // Rebuilding resets the records and the list and marks the palette dirty, so the next update
    // tries again.
    GrModelPaletteBuild(model);
}
