/*
 * Builds the merged vertex and index lists of each material entry of a combine.
 * MdlCombineAddGeoset gathers geosets of one vertex format into an entry. MdlCombineGroupVertices
 * then maps each source bone group to an entry-wide group keyed by its sorted bones, cuts every
 * geoset into copy runs per group, welds seam vertices sharing a key and moves them to a group of
 * their united bones, numbers the groups that have vertices or are referenced, and writes vertices
 * and remapped 16-bit indices. MdlCombineMakeGeosets turns one entry into up to three graphics
 * geosets. The context's pools own all records; seam records go when grouping ends.
 */
#include "Log.h"
#include "MdlChunkLocal.h"
#include "MdlCombineLocal.h"
#include "MdlFvf.h"
#include <algorithm>
#include <cstddef>
#include <cstring>

// Vertex level of the combine: bone groups per material entry, copy runs,
// seam welding and the merged vertex and index lists.

using namespace MdlCombine;

namespace {

// Vertex layout of every geoset combined here: position, group index,
// normal, then the uv pairs.
constexpr uint32_t kGroupOffset = 12;
// The normal follows the 4-byte group index at 12, and the uv pairs follow the 12-byte normal.
constexpr uint32_t kNormalOffset = 16;
constexpr uint32_t kUvOffset = 28;
// A combinable geoset holds exactly these parts plus texture coordinates, as MdlCombineCheckGeoset
// enforces.
constexpr GrFvf kRequired = GR_FVF_POSITION | GR_FVF_MATRIX_INDEX | GR_FVF_NORMAL;
// Merged index lists hold 16-bit indices.
constexpr uint32_t kMaxVertices = 65536;
// Group numbers of one merged geoset.
constexpr uint32_t kMaxGroups = 256;

// Returns zeroed pool memory; it is released with its pool by PoolFreeAll, not deleted one by one.
template <class T>
T* Make(Pool* pool, const char* owner) {
    void* p = PoolAlloc(pool, sizeof(T), owner);
    memset(p, 0, sizeof(T));
    return static_cast<T*>(p);
}

// Adds v at the tail of a doubly linked list; on an empty list v becomes the head as well.
void Append(CopyList* list, CopyVertex* v) {
    v->prev = list->tail;
    v->next = nullptr;
    if (list->tail)
        list->tail->next = v;
    else
        list->head = v;
    list->tail = v;
}

// Updates whichever pointer referred to v, the neighbour's or the list's own, then clears v's
// links so it can be appended to another list.
void Unlink(CopyList* list, CopyVertex* v) {
    (v->prev ? v->prev->next : list->head) = v->next;
    (v->next ? v->next->prev : list->tail) = v->prev;
    v->prev = v->next = nullptr;
}

// The group number the source vertex carries at byte 12; CheckGeoset bounds it by the geoset's
// group count.
uint32_t GroupOf(const uint8_t* vertex) { return MdlGet32(vertex + kGroupOffset); }

// The count is hashed in front of the bones, so sets of different sizes differ in their first
// word; callers pass sorted bones.
uint32_t BonesHash(uint32_t n, const uint32_t* bones) {
    uint32_t words[5] = {n, 0, 0, 0, 0};
    memcpy(words + 1, bones, 4 * n);
    return HashBytes(words, 4 * (n + 1));
}

// The bones of group g of a source geoset: its count and where they start.
const uint32_t* GroupBones(const IMdl::CGeoset& g, uint32_t group, uint32_t* n) {
    // The groups' bones lie back to back in the palette; with counts {2, 1, 3}, group 2 starts at
    // palette entry 3 and has 3 bones.
    uint32_t at = 0;
    for (uint32_t k = 0; k < group; ++k)
        at += g.groups[k];
    *n = g.groups[group];
    return g.palette + at;
}

// 12-byte seam records: the first word is the vertex number, the next two are the weld key.
const uint8_t* SeamRecord(const IMdl::CGeoset& g, uint32_t k) { return g.records + 12 * k; }

void MarkUsed(MdlCombineContext* c, const GroupData* group) {
    for (uint32_t k = 0; k < group->count; ++k)
        c->bones[group->bones[k]].state = kMdlBoneUsed;
}

// One seam vertex per key across all entries; the first vertex seen with a key supplies the
// position and normal every welded copy will share.
SeamVertex* FindSeam(MdlCombineContext* c, const uint8_t* record, const uint8_t* vertex) {
    uint32_t key[2] = {MdlGet32(record + 4), MdlGet32(record + 8)};
    uint32_t hash = HashBytes(key, 8);
    SeamVertex* s = c->seams.Find(hash, [&](const SeamVertex* e) { return e->key[0] == key[0] && e->key[1] == key[1]; });
    if (s)
        return s;
    s = Make<SeamVertex>(&c->seamPool, "MdlCombine::SeamVertex");
    s->key[0] = key[0];
    s->key[1] = key[1];
    memcpy(s->position, vertex, 12);
    memcpy(s->normal, vertex + kNormalOffset, 12);
    s->weight = 1.0f;
    c->seams.Insert(s, hash);
    return s;
}

// Copy runs of one geoset of the entry: seam vertices one by one, the
// others in runs of one group.
void WalkGeoset(MdlCombineContext* c, MdlCombineEntry* e, uint32_t gi, GroupData* const* table) {
    // head[4] is the vertex count and head[8] the seam record count.
    const IMdl::CGeoset& g = *e->geosets[gi];
    const uint32_t n = g.head[4], seams = g.head[8];
    uint32_t seam = 0, v = 0;
    // Seam records are ascending, so only the next unused record needs testing.
    auto isSeam = [&](uint32_t at) { return seam < seams && MdlGet32(SeamRecord(g, seam)) == at; };
    while (v < n) {
        const uint8_t* vertex = g.vertices + size_t(g.vertexSize) * v;
        GroupData* group = table[GroupOf(vertex)];
        CopyVertex* copy = Make<CopyVertex>(&c->copyPool, "MdlCombine::CopyVertex");
        copy->first = v;
        copy->source = vertex;
        copy->geoset = gi;
        // A seam vertex is a one-vertex copy whose bones are not marked here; UniteSeam decides
        // them once every part has been walked.
        if (isSeam(v)) {
            SeamVertex* s = FindSeam(c, SeamRecord(g, seam), vertex);
            SeamCopyCmd* found = nullptr;
            // Another copy of this entry at the same key with matching uvs becomes a welded copy
            // of that command and shares its output vertex.
            for (SeamCopyCmd* cmd = s->commands; cmd && !found; cmd = cmd->next)
                if (cmd->entry == e && MdlFvfTexCoordsMatch(e->format, e->vertexSize, cmd->first->source, vertex))
                    found = cmd;
            // The group is recorded even for a welded copy, so its bones take part in UniteSeam.
            SeamGroup* sg = Make<SeamGroup>(&c->seamGroupPool, "MdlCombine::SeamGroup");
            sg->group = group;
            (s->lastGroup ? s->lastGroup->next : s->groups) = sg;
            s->lastGroup = sg;
            copy->count = 1;
            if (found) {
                // Welded copies stay out of every group list; CopyVertices reaches them through
                // the command.
                Append(&found->welded, copy);
            } else {
                SeamCopyCmd* cmd = Make<SeamCopyCmd>(&c->commandPool, "MdlCombine::SeamCopyCmd");
                cmd->first = copy;
                cmd->group = group;
                cmd->entry = e;
                cmd->seam = s;
                (s->lastCommand ? s->lastCommand->next : s->commands) = cmd;
                s->lastCommand = cmd;
                copy->command = cmd;
                Append(&group->copies, copy);
                group->flags |= kGroupHasCopies;
            }
            ++seam;
            ++v;
            continue;
        }
        const uint32_t groupIndex = GroupOf(vertex);
        uint32_t end = v + 1;
        // A run ends at a seam vertex, a change of group or the geoset's end; groups 0, 0, 1 with
        // a seam at vertex 1 give runs {0}, {1}, {2}.
        while (end < n && !isSeam(end) && GroupOf(g.vertices + size_t(g.vertexSize) * end) == groupIndex)
            ++end;
        copy->count = end - v;
        Append(&group->copies, copy);
        group->flags |= kGroupHasCopies;
        MarkUsed(c, group);
        v = end;
    }
    ASSERT(seam == seams);  // checked ascending and inside the vertices
}

// The bones of the parts that meet at a seam vertex become the bones of
// the welded vertex, so the parts cannot drift apart at their border.
void UniteSeam(MdlCombineContext* c, SeamVertex* s) {
    // Gathers the distinct bones of every group meeting at the seam, at most four; any more are
    // logged and left out.
    uint32_t bones[4], n = 0;
    for (SeamGroup* sg = s->groups; sg; sg = sg->next) {
        for (uint32_t k = 0; k < sg->group->count; ++k) {
            uint32_t b = sg->group->bones[k];
            // Only bones already used by some run count, so a seam does not pull in bones no
            // vertex otherwise needs.
            if (c->bones[b].state != kMdlBoneUsed || std::find(bones, bones + n, b) != bones + n)
                continue;
            if (n == 4) {
                LogPrintfA(2, "too many seam groups for combine");
                continue;
            }
            bones[n++] = b;
        }
    }
    // With no such bone each seam group stays as it is and its bones are marked used instead.
    if (!n) {
        for (SeamGroup* sg = s->groups; sg; sg = sg->next)
            MarkUsed(c, sg->group);
        return;
    }
    // Every command, one per entry and uv variant, moves its first copy to the entry's group of
    // the united bones, creating that group when needed.
    for (SeamCopyCmd* cmd = s->commands; cmd; cmd = cmd->next) {
        GroupData* group = MdlCombineFindGroup(c, cmd->entry, n, bones);
        if (group == cmd->group)
            continue;
        Unlink(&cmd->group->copies, cmd->first);
        // The flag is cleared once a list empties, so the group is numbered only if it is
        // referenced.
        if (!cmd->group->copies.head)
            cmd->group->flags &= ~kGroupHasCopies;
        Append(&group->copies, cmd->first);
        group->flags |= kGroupHasCopies;
        cmd->group = group;
    }
}

// A welded vertex takes the seam's shared position and normal so the parts meet exactly; the group
// word becomes the merged group number and uvs come from its own source.
void WriteVertex(const MdlCombineEntry* e, uint8_t* out, const uint8_t* source, const GroupData* group,
                 const SeamVertex* seam) {
    memcpy(out, seam ? reinterpret_cast<const uint8_t*>(seam->position) : source, 12);
    MdlSet32(out + kGroupOffset, uint32_t(group->number));
    memcpy(out + kNormalOffset, seam ? reinterpret_cast<const uint8_t*>(seam->normal) : source + kNormalOffset, 12);
    memcpy(out + kUvOffset, source + kUvOffset, 8 * e->uvPairs);
}

// Vertices are written group by group in the entry's group order, so each group's vertices are
// contiguous; map records each source vertex's output number per geoset.
void CopyVertices(MdlCombineContext* c, MdlCombineEntry* e) {
    e->vertices.Make(e->vertexTotal * e->vertexSize);
    uint32_t out = 0;
    for (GroupData* group : e->groups) {
        for (CopyVertex* copy = group->copies.head; copy; copy = copy->next) {
            uint32_t* map = e->maps.Data() + e->mapBase[copy->geoset];
            if (SeamCopyCmd* cmd = copy->command) {
                ASSERT(copy->count == 1 && out < e->vertexTotal);
                WriteVertex(e, e->vertices.Data() + size_t(out) * e->vertexSize, copy->source, group, cmd->seam);
                map[copy->first] = out;
                // Welded copies in any geoset map to the same output vertex as the command's first
                // copy.
                for (CopyVertex* w = cmd->welded.head; w; w = w->next) {
                    ASSERT(w->count == 1 && !w->command);
                    e->maps[e->mapBase[w->geoset] + w->first] = out;
                }
                ++out;
                continue;
            }
            ASSERT(copy->count <= e->vertexTotal - out);
            for (uint32_t k = 0; k < copy->count; ++k, ++out) {
                WriteVertex(e, e->vertices.Data() + size_t(out) * e->vertexSize,
                            copy->source + size_t(k) * e->vertexSize, group, nullptr);
                map[copy->first + k] = out;
            }
        }
    }
    // Welding makes the count smaller than vertexTotal, so the buffer is shrunk to the vertices
    // written.
    e->vertexCount = out;
    e->vertices.SetCount(out * e->vertexSize);
    (void)c;
}

// Three index levels per entry; a level whose total is zero is skipped.
void CopyIndices(MdlCombineEntry* e) {
    for (uint32_t level = 0; level < 3; ++level) {
        if (!e->indexTotal[level])
            continue;
        Array<uint16_t>& out = e->indices[level];
        out.SetCapacity(e->indexTotal[level]);
        for (uint32_t gi = 0; gi < e->geosets.Count(); ++gi) {
            const IMdl::CGeoset& g = *e->geosets[gi];
            // A level that keeps the count of the one before uses its list.
            uint32_t use = level;
            // Example: level counts 300, 300, 120 make level 1 reuse list 0 while level 2 keeps
            // its own list.
            while (use && g.head[1 + use] == g.head[use])
                --use;
            const uint32_t* map = e->maps.Data() + e->mapBase[gi];
            for (uint32_t k = 0; k < g.head[1 + use]; ++k)
                out.Add(uint16_t(map[g.levels[use][k]]));
        }
        // The totals summed by MdlCombineAddGeoset use the same per-level counts, so they match
        // what was appended.
        ASSERT(out.Count() == e->indexTotal[level]);
    }
}

}  // namespace

// Groups are hashed through their link member.
MdlCombineEntry::MdlCombineEntry() { groupTable.Init(HASH_OFFSET(GroupData, link), 16, 256); }

// Each bone starts out as a default MdlCombineBone.
MdlCombineContext::MdlCombineContext(uint32_t boneCount) {
    seams.Init(HASH_OFFSET(SeamVertex, link), 64, 4096);
    bones.Make(boneCount);
    for (MdlCombineBone& b : bones)
        b = MdlCombineBone();
}

// The hash tables are cleared before the pools holding their elements are freed; entries
// themselves are deleted.
MdlCombineContext::~MdlCombineContext() {
    seams.Clear();
    for (MdlCombineEntry* e : entries) {
        e->groupTable.Clear();
        delete e;
    }
    PoolFreeAll(&groupPool);
    PoolFreeAll(&copyPool);
    PoolFreeAll(&seamPool);
    PoolFreeAll(&seamGroupPool);
    PoolFreeAll(&commandPool);
}

// Bones are sorted first, so {7, 3} and {3, 7} find the same group. A new group starts unnumbered
// (-1) and is appended to the entry's creation-order list and counters.
GroupData* MdlCombineFindGroup(MdlCombineContext* c, MdlCombineEntry* e, uint32_t n, const uint32_t* bones) {
    ASSERT(n >= 1 && n <= 4);
    uint32_t sorted[4];
    memcpy(sorted, bones, 4 * n);
    std::sort(sorted, sorted + n);
    uint32_t hash = BonesHash(n, sorted);
    GroupData* g = e->groupTable.Find(
        hash, [&](const GroupData* x) { return x->count == n && !memcmp(x->bones, sorted, 4 * n); });
    if (g)
        return g;
    g = Make<GroupData>(&c->groupPool, "MdlCombine::GroupData");
    g->number = -1;
    g->count = n;
    memcpy(g->bones, sorted, 4 * n);
    e->groupTable.Insert(g, hash);
    e->groups.Add(g);
    e->groupCount += 1;
    e->boneTotal += n;
    return g;
}

// Logs under the caller's function name and returns false at the first problem.
bool MdlCombineCheckGeoset(const IMdl::CGeoset& g, uint32_t boneCount, const char* function) {
    const GrFvf format = g.head[5];
    // Seam vertices are told apart by their uvs: a geoset with seams needs them.
    if ((format & kRequired) != kRequired || (format & ~(kRequired | GR_FVF_TEXCOORD_MASK)) ||
        (g.head[8] && !(format & GR_FVF_TEXCOORD_MASK)) || g.vertexSize != GrFvfStride(format)) {
        LogPrintfA(2, "%s: geoset vertex format %#x cannot be combined", function, format);
        return false;
    }
    // head[6] is the group count and head[7] the palette length.
    const uint32_t groups = g.head[6];
    uint32_t bones = 0;
    for (uint32_t k = 0; k < groups; ++k) {
        if (g.groups[k] < 1 || g.groups[k] > 4) {
            LogPrintfA(2, "%s: bone group %u has %u bones", function, k, g.groups[k]);
            return false;
        }
        bones += g.groups[k];
    }
    // At least one group is required, and the group sizes must add up to the palette length
    // exactly.
    if (!groups || bones != g.head[7]) {
        LogPrintfA(2, "%s: bone groups do not match their %u bones", function, g.head[7]);
        return false;
    }
    for (uint32_t k = 0; k < bones; ++k) {
        if (g.palette[k] >= boneCount) {
            LogPrintfA(2, "%s: bone %u outside the skeleton of %u", function, g.palette[k], boneCount);
            return false;
        }
    }
    for (uint32_t v = 0; v < g.head[4]; ++v) {
        if (GroupOf(g.vertices + size_t(g.vertexSize) * v) >= groups) {
            LogPrintfA(2, "%s: vertex %u names group past %u", function, v, groups);
            return false;
        }
    }
    // Seam records must be strictly ascending and inside the vertices, which WalkGeoset relies on.
    uint32_t last = 0;
    for (uint32_t k = 0; k < g.head[8]; ++k) {
        uint32_t v = MdlGet32(SeamRecord(g, k));
        if (v >= g.head[4] || (k && v <= last)) {
            LogPrintfA(2, "%s: seam record %u out of vertex order", function, k);
            return false;
        }
        last = v;
    }
    return true;
}

// The first geoset fixes the entry's format; later ones must match it. The check is written as a
// subtraction so the sum cannot wrap; on rejection nothing is added.
bool MdlCombineAddGeoset(MdlCombineEntry* e, const IMdl::CGeoset* g) {
    if (e->geosets.Empty() && !e->vertexTotal) {
        e->format = g->head[5];
        e->vertexSize = g->vertexSize;
        // The uv pairs fill the stride past byte 28 in 8-byte pairs; a 44-byte vertex has 2.
        e->uvPairs = (g->vertexSize - kUvOffset) / 8;
    } else if (g->head[5] != e->format) {
        return false;
    }
    if (g->head[4] > kMaxVertices - e->vertexTotal)
        return false;
    e->geosets.Add(g);
    e->vertexTotal += g->head[4];
    for (uint32_t level = 0; level < 3; ++level)
        e->indexTotal[level] += g->head[1 + level];
    return true;
}

void MdlCombineGroupVertices(MdlCombineContext* c) {
    for (MdlCombineEntry* e : c->entries) {
        // The groups its cloth references and the bones its effects hang
        // on; every group of every geoset's table, then the runs that use
        // them.
        MdlCombineReferenceGroups(c, e);
        // mapBase holds prefix sums: geosets of 10 and 20 vertices get bases 0 and 10 and a map of
        // 30 entries.
        e->mapBase.Make(e->geosets.Count());
        uint32_t total = 0;
        for (uint32_t gi = 0; gi < e->geosets.Count(); ++gi) {
            e->mapBase[gi] = total;
            total += e->geosets[gi]->head[4];
        }
        e->maps.Make(total);
        for (uint32_t gi = 0; gi < e->geosets.Count(); ++gi) {
            const IMdl::CGeoset& g = *e->geosets[gi];
            Array<GroupData*> table;
            table.Make(g.head[6]);
            for (uint32_t k = 0; k < g.head[6]; ++k) {
                uint32_t n;
                const uint32_t* bones = GroupBones(g, k, &n);
                table[k] = MdlCombineFindGroup(c, e, n, bones);
            }
            WalkGeoset(c, e, gi, table.Data());
        }
    }
    // Seams are united only after every entry is walked, since one key can join parts of different
    // entries.
    for (SeamVertex* s = c->seams.First(); s; s = c->seams.Next(s))
        UniteSeam(c, s);
    bool tooMany = false;
    for (MdlCombineEntry* e : c->entries) {
        // Each entry numbers its groups from 0 in creation order, skipping groups with no copies
        // that are not referenced.
        e->numbered = 0;
        for (GroupData* g : e->groups)
            if (g->flags & (kGroupHasCopies | kGroupReferenced))
                g->number = int32_t(e->numbered++);
        tooMany |= e->numbered > kMaxGroups;
    }
    // The combined model still draws; the device may not skin every group.
    if (tooMany)
        LogPrintfA(2, "Too many groups for '%S'", c->displayName);
    // Entries without vertices get no vertex or index lists.
    for (MdlCombineEntry* e : c->entries) {
        if (!e->vertexTotal)
            continue;
        CopyVertices(c, e);
        CopyIndices(e);
    }
    // The seam records have done their work.
    c->seams.Clear();
    PoolFreeAll(&c->seamPool);
    PoolFreeAll(&c->seamGroupPool);
    PoolFreeAll(&c->commandPool);
}

// Requires vertices and at least one numbered group. counts is indexed by group number, and bones
// are laid out per group in that same number order.
void MdlCombineMakeGeosets(const MdlCombineContext* c, const MdlCombineEntry* e, HGrGeoset out[3]) {
    ASSERT(e->vertexCount && e->numbered);
    Array<uint32_t> counts, bones;
    counts.Make(e->numbered);
    for (const GroupData* g : e->groups) {
        if (g->number < 0)
            continue;
        counts[uint32_t(g->number)] = g->count;
    }
    // Bones in number order: groups were numbered in creation order.
    for (const GroupData* g : e->groups) {
        if (g->number < 0)
            continue;
        for (uint32_t k = 0; k < g->count; ++k) {
            // Groups with a number hold only used bones, which the bone pass gave skinning
            // indices.
            int32_t skin = c->bones[g->bones[k]].skin;
            ASSERT(skin >= 0);
            bones.Add(uint32_t(skin));
        }
    }
    // The graphics calls take non-const pointers.
    auto& vertices = const_cast<Array<uint8_t>&>(e->vertices);
    auto& indices = const_cast<Array<uint16_t>(&)[3]>(e->indices);
    out[0] = GrGeosetCreateEx(e->vertexCount, e->format, vertices.Data(), indices[0].Count(), indices[0].Data(),
                              e->numbered, counts.Data(), bones.Count(), bones.Data(), 0);
    if (!out[0]) {
        out[1] = out[2] = nullptr;
        return;
    }
    // A level with as many indices as the one before reuses its geoset through a duplicated
    // handle; any other level is derived from out[0] with its own list.
    out[1] = indices[1].Count() == indices[0].Count()
                 ? HandleDuplicate(out[0])
                 : GrGeosetCreateDerived(out[0], indices[1].Count(), indices[1].Data(), 0);
    // When out[1] failed, a reusing level 2 is null as well.
    out[2] = indices[2].Count() == indices[1].Count()
                 ? (out[1] ? HandleDuplicate(out[1]) : nullptr)
                 : GrGeosetCreateDerived(out[0], indices[2].Count(), indices[2].Data(), 0);
}
