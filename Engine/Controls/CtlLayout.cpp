/*
 * Measures and places a frame's children by walking the flat node array that the building calls
 * fill: each group is followed by its members and a null end marker, while frame and space nodes
 * occupy one slot each. Arrange and Measure start at index 0, treat the root as a member of a
 * column, and require the walk to end on the root's end marker, so the root must be a group.
 * ArrangeNode measures each group's subtree first to size its rect, then docks the members into it
 * one after another, each cutting its strip off what is left. All nodes come from one shared pool
 * and are freed by Clear.
 */
#include "CtlLayout.h"
#include "EdError.h"
#include "FrRect.h"
#include "Pool.h"
#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <new>

namespace Ui {

namespace {

constexpr const char* kSource = "CtlLayout";
// A size of this is no limit: what a maximum of 0 and an available 0 mean.
constexpr float kNoLimit = 100000.0f;

constexpr uint32_t kHorizontal = CLayout::kCentre | CLayout::kLeft | CLayout::kRight | CLayout::kFullWidth;
constexpr uint32_t kVertical = CLayout::kCentre | CLayout::kBottom | CLayout::kTop | CLayout::kFullHeight;
constexpr uint32_t kTakes = CLayout::kTakeWidth | CLayout::kTakeHeight;
constexpr uint32_t kEdges = CLayout::kBottom | CLayout::kLeft | CLayout::kRight | CLayout::kTop;

// Nodes are small and a window builds its tree once: one pool serves all.
Pool s_nodes;

// The centre flag 0x2 sits in both axis masks, so a lone kCentre passes both the horizontal and
// the vertical test. Opposite edges, or a full span combined with an edge on the same axis, are
// rejected.
bool ValidFlags(uint32_t f) {
    if (!(f & kHorizontal) || !(f & kVertical))
        return false;
    if ((f & CLayout::kLeft) && (f & CLayout::kRight))
        return false;
    if ((f & CLayout::kBottom) && (f & CLayout::kTop))
        return false;
    if ((f & CLayout::kFullWidth) && (f & (CLayout::kLeft | CLayout::kRight)))
        return false;
    if ((f & CLayout::kFullHeight) && (f & (CLayout::kBottom | CLayout::kTop)))
        return false;
    return true;
}

// A member takes width only in a row and height only in a column; a node
// centred on both axes takes neither, whatever its group.
uint32_t Effective(uint32_t flags, uint32_t mode) {
    // Example: kCentre|kTakeWidth in a column comes back as plain kCentre;
    // kLeft|kTop|kTakeWidth|kTakeHeight in a column (mode kTakeHeight) comes back as
    // kLeft|kTop|kTakeHeight.
    if ((flags & ~kTakes) == CLayout::kCentre)
        return CLayout::kCentre;
    return flags & (mode | ~kTakes);
}

void DeleteNode(CLayout::SizeNode* node) {
    node->~SizeNode();
    PoolFree(&s_nodes, node);
}

// One axis of a group's rect inside [lo, hi]: against the low or high edge,
// centred when the centre flag stands alone on the axis, else the whole span.
void PlaceAxis(float lo, float hi, float extent, bool low, bool high, bool centred, float* outLo, float* outHi) {
    // Example: lo 0, hi 100, extent 30 and centred gives 35 to 65; low gives 0 to 30; high gives
    // 70 to 100.
    if (low) {
        *outLo = lo;
        *outHi = lo + extent;
    } else if (high) {
        *outLo = hi - extent;
        *outHi = hi;
    } else if (centred) {
        *outLo = lo + (hi - lo - extent) / 2;
        *outHi = *outLo + extent;
    } else {
        *outLo = lo;
        *outHi = hi;
    }
}

}  // namespace

void CLayout::SizeNode::SetSize(Vec2 size, uint32_t mode) {
    ASSERT_AS(mode <= kSizeFixed, kSource);
    if (mode == kSizeMax) {
        if (size.x == 0)
            size.x = kNoLimit;
        if (size.y == 0)
            size.y = kNoLimit;
    }
    width = size.x;
    height = size.y;
    // The bit set is 1 << mode, so kSizeMax sets 0x1, kSizeMin 0x2 and kSizeFixed 0x4. The other
    // two size bits are cleared and the keep-hidden bit is kept.
    sizeBits = uint8_t((sizeBits & ~(kBitMax | kBitMin | kBitFixed)) | (1u << mode));
}

void CLayout::SizeNode::SetMargins(float left, float bottom, float right, float top) {
    margins[0] = left;
    margins[1] = bottom;
    margins[2] = right;
    margins[3] = top;
}

void CLayout::SizeNode::SetKeepHidden(int keep) {
    if (keep)
        sizeBits |= kBitKeepHidden;
    else
        sizeBits &= uint8_t(~kBitKeepHidden);
}

CLayout::CLayout() = default;

CLayout::~CLayout() { Clear(); }

uint32_t CLayout::AdjustSpaceFlags(uint32_t flags) {
    if (!(flags & kTakeWidth))
        flags &= ~kHorizontal;
    if (!(flags & kTakeHeight))
        flags &= ~kVertical;
    return flags;
}

uint32_t CLayout::DockFlags(uint32_t edge, uint32_t fill, uint32_t option) {
    static const uint32_t kEdge[] = {kLeft, kCentre, kRight, kFullWidth};
    static const uint32_t kFill[] = {kTop, kCentre, kBottom, kFullHeight};
    ASSERT_AS(edge < std::size(kEdge) && fill < std::size(kFill), kSource);
    uint32_t flags = kEdge[edge] | kFill[fill];
    // Take flags are added only for axes that are not centred, so edge 1 with fill 1 stays plain
    // kCentre even with option set. Example: edge 0, fill 2, option 1 gives
    // kLeft|kBottom|kTakeWidth|kTakeHeight.
    if (option) {
        if (edge != 1)
            flags |= kTakeWidth;
        if (fill != 1)
            flags |= kTakeHeight;
    }
    return flags;
}

void CLayout::Bind(HFrame frame) { m_frame = frame; }

void CLayout::Clear() {
    // End markers are null slots and are skipped here.
    for (SizeNode* node : m_nodes)
        if (node)
            DeleteNode(node);
    m_nodes.Clear();
}

CLayout::SizeNode* CLayout::Append(uint32_t kind, uint32_t flags) {
    void* block = PoolAlloc(&s_nodes, sizeof(SizeNode), "Ui::CLayout::SizeNode");
    auto* node = new (block) SizeNode;
    node->childId = 0;
    // Infinite width and height with no size bits leave a frame node unbounded: ArrangeNode then
    // passes an at-most size of infinity.
    node->width = std::numeric_limits<float>::infinity();
    node->height = std::numeric_limits<float>::infinity();
    node->sizeBits = 0;
    node->SetMargins(0, 0, 0, 0);
    node->dockFlags = flags;
    node->kind = kind;
    m_nodes.Add(node);
    return node;
}

CLayout::SizeNode* CLayout::BeginGroup(uint32_t edge, uint32_t fill, uint32_t option) {
    uint32_t flags = DockFlags(edge, fill, option);
    ASSERT_AS(ValidFlags(flags), kSource);
    SizeNode* node = Append(kKindColumn, flags);
    node->SetSize({kNoLimit, kNoLimit}, kSizeMax);
    return node;
}

CLayout::SizeNode* CLayout::BeginGroupKind3(uint32_t edge, uint32_t fill, uint32_t option) {
    SizeNode* node = BeginGroup(edge, fill, option);
    node->kind = kKindRow;
    return node;
}

CLayout::SizeNode* CLayout::AddGroupFrame(int32_t childId, uint32_t edge, uint32_t fill, uint32_t option) {
    uint32_t flags = DockFlags(edge, fill, option);
    ASSERT_AS(ValidFlags(flags), kSource);
    SizeNode* node = Append(kKindFrame, flags);
    node->childId = childId;
    node->SetSize({kNoLimit, kNoLimit}, kSizeMax);
    return node;
}

void CLayout::AddSpace(float amount, uint32_t edge, uint32_t fill) {
    uint32_t flags = DockFlags(edge, fill, 1);
    // A gap has a length along one edge; "the whole width" is not one.
    ASSERT_AS(!(flags & (kFullWidth | kFullHeight)), kSource);
    if (flags & (kLeft | kRight))
        flags |= kTakeWidth;
    if (flags & (kBottom | kTop))
        flags |= kTakeHeight;
    // The amount shares its storage with childId, and this is the only place it is written.
    Append(kKindSpace, flags)->amount = amount;
}

void CLayout::EndGroup() {
    ASSERT_AS(m_nodes.Count() > 0, kSource);
    // A null slot closes the innermost open group. MeasureNode and ArrangeNode stop their member
    // loops at it.
    m_nodes.Add(nullptr);
}

bool CLayout::Counts(const SizeNode* node) const {
    // Groups and spaces always count. A frame node counts only if its child exists and is shown,
    // or was marked to keep its space while hidden.
    if (node->kind != kKindFrame)
        return true;
    HFrame child = FrGetChild(m_frame, node->childId);
    if (!child)
        return false;
    return FrIsShown(child) || (node->sizeBits & kBitKeepHidden);
}

void CLayout::CheckConsumed(uint32_t last) const {
    // One root node with its whole subtree, closed by its end marker.
    ASSERT_AS(last + 1 == m_nodes.Count(), kSource);
    ASSERT_AS(m_nodes[last] == nullptr, kSource);
}

void CLayout::Arrange(const FrRect& rect) {
    if (m_nodes.Empty())
        return;
    ASSERT_AS(m_frame, kSource);
    uint32_t index = 0;
    FrRect remaining = rect;
    // Passing kTakeHeight makes the root behave as a member of a column.
    ArrangeNode(&index, &remaining, kTakeHeight);
    CheckConsumed(index);
}

Vec2 CLayout::Measure(Vec2 available) {
    if (m_nodes.Empty())
        return {0, 0};
    ASSERT_AS(m_frame, kSource);
    if (available.x == 0)
        available.x = kNoLimit;
    if (available.y == 0)
        available.y = kNoLimit;
    uint32_t index = 0;
    Vec2 size = MeasureNode(&index, available, kTakeHeight, false);
    CheckConsumed(index);
    return size;
}

void CLayout::ArrangeNode(uint32_t* index, FrRect* remaining, uint32_t mode) {
    // Running off the array is a group without its end marker.
    ASSERT_AS(*index < m_nodes.Count(), kSource);
    SizeNode* node = m_nodes[*index];
    ASSERT_AS(node, kSource);
    if (node->kind != kKindSpace)
        ASSERT_AS(ValidFlags(node->dockFlags), kSource);

    FrRect r = *remaining;
    // avail is used only to measure a group's subtree. Frame and space nodes work on r directly.
    Vec2 avail = {r.x1 - r.x0, r.y1 - r.y0};
    if (node->sizeBits & kBitMax)
        avail = {std::fmin(avail.x, node->width), std::fmin(avail.y, node->height)};
    const float* m = node->margins;
    const float mh = m[0] + m[2], mv = m[1] + m[3];
    uint32_t f = Effective(node->dockFlags, mode);
    const bool counts = Counts(node);

    // The leading margins are cut on the docked edge only, or on both sides when the node is
    // centred or spans the axis.
    if (counts) {
        if (f & kLeft)
            FrRectInset(kLeft, &r, m[0]);
        else if (f & kRight)
            FrRectInset(kRight, &r, m[2]);
        else if (f & (kCentre | kFullWidth)) {
            FrRectInset(kLeft, &r, m[0]);
            FrRectInset(kRight, &r, m[2]);
        }
        if (f & kBottom)
            FrRectInset(kBottom, &r, m[1]);
        else if (f & kTop)
            FrRectInset(kTop, &r, m[3]);
        else if (f & (kCentre | kFullHeight)) {
            FrRectInset(kBottom, &r, m[1]);
            FrRectInset(kTop, &r, m[3]);
        }
    }

    switch (node->kind) {
    case kKindFrame: {
        if (!counts)
            return;
        HFrame child = FrGetChild(m_frame, node->childId);
        FrDockSize size = {};
        if (node->width != 0) {
            // A fixed size on a full-span axis, like a plain maximum, becomes an at-most bound
            // with the margins taken off. A width of 0 leaves that axis unconstrained.
            if ((node->sizeBits & kBitFixed) && !(f & kFullWidth)) {
                size.flags |= kFrDockWidthFixed;
                size.width = node->width;
            } else if (node->sizeBits & kBitMin) {
                size.flags |= kFrDockWidthAtLeast;
                size.width = node->width;
            } else {
                size.flags |= kFrDockWidthAtMost;
                size.width = std::fmax(0.0f, node->width - mh);
            }
        }
        if (node->height != 0) {
            if ((node->sizeBits & kBitFixed) && !(f & kFullHeight)) {
                size.flags |= kFrDockHeightFixed;
                size.height = node->height;
            } else if (node->sizeBits & kBitMin) {
                size.flags |= kFrDockHeightAtLeast;
                size.height = node->height;
            } else {
                size.flags |= kFrDockHeightAtMost;
                size.height = std::fmax(0.0f, node->height - mv);
            }
        }
        FrDock(child, f, &r, &size);
        break;
    }
    case kKindSpace: {
        // Example: AddSpace(8, 1, 0) in a column gives kCentre|kTop|kTakeHeight. Effective keeps
        // it as is, and this call clears the horizontal flags, kCentre included, because
        // kTakeWidth is absent. That leaves kTop, and r loses 8 from its top.
        uint32_t g = AdjustSpaceFlags(f);
        // A gap centred on both axes has no edge to grow from.
        if (g & kEdges)
            FrRectInset(g & kEdges, &r, node->amount);
        f = g;
        break;
    }
    default: {
        const uint32_t own = node->kind == kKindRow ? kTakeWidth : kTakeHeight;
        // The group is measured on a copy of the index, so the member loop below still starts
        // right after the group node. The measured size includes the margins, which are subtracted
        // on the next line.
        uint32_t measured = *index;
        Vec2 size = MeasureNode(&measured, avail, own, false);
        size = {std::fmax(0.0f, size.x - mh), std::fmax(0.0f, size.y - mv)};
        FrRect g;
        PlaceAxis(r.x0, r.x1, size.x, f & kLeft, f & kRight, (f & kHorizontal) == kCentre, &g.x0, &g.x1);
        PlaceAxis(r.y0, r.y1, size.y, f & kBottom, f & kTop, (f & kVertical) == kCentre, &g.y0, &g.y1);
        const uint32_t axis = node->kind == kKindRow ? kHorizontal : kVertical;
        // Each member's ArrangeNode leaves k on its last slot (for a group, its end marker), so
        // ++k reaches the next member. The loop ends on this group's marker, and *index is left
        // there.
        uint32_t k = *index + 1;
        for (;; ++k) {
            ASSERT_AS(k < m_nodes.Count(), kSource);
            SizeNode* member = m_nodes[k];
            if (!member)
                break;
            ASSERT_AS(member->dockFlags & axis, kSource);
            ArrangeNode(&k, &g, own);
        }
        *index = k;
        // The group's own strip is cut off the remaining rect only along the axis it takes, and
        // only when it docks to an edge.
        if (f & kTakeHeight) {
            if (f & kBottom)
                FrRectInset(kBottom, &r, size.y);
            else if (f & kTop)
                FrRectInset(kTop, &r, size.y);
        } else if (f & kTakeWidth) {
            if (f & kLeft)
                FrRectInset(kLeft, &r, size.x);
            else if (f & kRight)
                FrRectInset(kRight, &r, size.x);
        }
        break;
    }
    }

    if (counts) {
        // The trailing margin goes with the node along the axis it takes;
        // across it the margins only shaped this node's own placement.
        if (f & kTakeWidth) {
            if (f & kLeft)
                FrRectInset(kLeft, &r, m[2]);
            else if (f & kRight)
                FrRectInset(kRight, &r, m[0]);
        } else if (mh != 0) {
            r.x0 = remaining->x0;
            r.x1 = remaining->x1;
        }
        if (f & kTakeHeight) {
            if (f & kBottom)
                FrRectInset(kBottom, &r, m[3]);
            else if (f & kTop)
                FrRectInset(kTop, &r, m[1]);
        } else if (mv != 0) {
            r.y0 = remaining->y0;
            r.y1 = remaining->y1;
        }
    }
    // No node may leave the remaining rect inverted: members together must fit into what they were
    // given.
    ASSERT_AS(r.x0 <= r.x1 && r.y0 <= r.y1, kSource);
    *remaining = r;
}

Vec2 CLayout::MeasureNode(uint32_t* index, Vec2 available, uint32_t mode, bool underFixed) {
    ASSERT_AS(*index < m_nodes.Count(), kSource);
    SizeNode* node = m_nodes[*index];
    ASSERT_AS(node, kSource);

    Vec2 avail = available;
    if (node->sizeBits & kBitMax)
        avail = {std::fmin(avail.x, node->width), std::fmin(avail.y, node->height)};
    // A node fixed in both width and height needs nothing from its subtree. Frame nodes below it
    // skip FrMeasure, and groups only walk their members to find their end marker.
    bool fixedOnly = underFixed;
    if (node->sizeBits & kBitFixed) {
        if (node->width != 0 && node->height != 0)
            fixedOnly = true;
        else if (node->width != 0)
            avail.x = node->width;
        else if (node->height != 0)
            avail.y = node->height;
    }
    const float* m = node->margins;
    const float mh = m[0] + m[2], mv = m[1] + m[3];
    avail = {std::fmax(0.0f, avail.x - mh), std::fmax(0.0f, avail.y - mv)};
    const uint32_t f = Effective(node->dockFlags, mode);
    const bool counts = Counts(node);

    Vec2 size = {0, 0};
    switch (node->kind) {
    case kKindFrame:
        if (!fixedOnly && counts)
            FrMeasure(&size, FrGetChild(m_frame, node->childId), avail);
        break;
    case kKindSpace: {
        ASSERT_AS(!fixedOnly, kSource);
        uint32_t g = AdjustSpaceFlags(f);
        if (g & (kLeft | kRight))
            size.x = node->amount;
        else if (g & (kBottom | kTop))
            size.y = node->amount;
        break;
    }
    default: {
        const bool row = node->kind == kKindRow;
        const uint32_t own = row ? kTakeWidth : kTakeHeight;
        uint32_t k = *index + 1;
        for (;; ++k) {
            ASSERT_AS(k < m_nodes.Count(), kSource);
            SizeNode* member = m_nodes[k];
            if (!member)
                break;
            // After Effective only the group's own take bit can remain, so mf & kTakes tells
            // whether the member adds to the length of the group. Example: in a column offered 100
            // by 200, members of 40 by 30 and 60 by 50 that take height give 60 by 80, and avail.y
            // falls from 200 to 170 to 120.
            const uint32_t mf = Effective(member->dockFlags, own);
            Vec2 s = MeasureNode(&k, avail, own, fixedOnly);
            s = {std::fmin(s.x, avail.x), std::fmin(s.y, avail.y)};
            if (fixedOnly)
                continue;
            if (row) {
                if (mf & kTakes) {
                    size.x += s.x;
                    avail.x -= s.x;
                    ASSERT_AS(avail.x >= 0, kSource);
                }
                size.y = std::fmax(size.y, s.y);
            } else {
                size.x = std::fmax(size.x, s.x);
                if (mf & kTakes) {
                    size.y += s.y;
                    avail.y -= s.y;
                    ASSERT_AS(avail.y >= 0, kSource);
                }
            }
        }
        *index = k;
        break;
    }
    }

    if (counts) {
        // A fixed size replaces the measured one, a minimum only raises it, and the margins are
        // added last. A node that does not count reports no size and no margins.
        if (node->sizeBits & kBitFixed) {
            if (node->width != 0)
                size.x = node->width;
            if (node->height != 0)
                size.y = node->height;
        }
        if (node->sizeBits & kBitMin)
            size = {std::fmax(size.x, node->width), std::fmax(size.y, node->height)};
        size.x += mh;
        size.y += mv;
    }
    // Margins that leave no room report all that was offered.
    if (avail.x == 0)
        size.x = available.x;
    if (avail.y == 0)
        size.y = available.y;
    return size;
}

}  // namespace Ui
