#pragma once
#include <cstdint>

// The path-finding kit's objects as the adapter reaches them: each is a
// pointer to a table of operations, and only the positions the adapter
// calls carry a meaning here; the others are kept so that those positions
// stay where the kit has them. Nothing in this header may gain data members
// or a virtual destructor (which would take two positions).

namespace IPathKit {

struct Point {  // mesh units
    int32_t x, y, z;
};

struct Position {
    int32_t x, y;
    int32_t cell;  // -1: off the mesh
};

struct Line {
    int32_t x0, y0, x1, y1;
};

// Operations 0 and 2 free the object when bit 0 of flags is set. Error
// types and descriptions are wide strings; the answer is 0 to go on.
class IErrorHandler {
public:
    virtual void* Delete(uint32_t flags) = 0;
    virtual int32_t HandleError(const wchar_t* type, const wchar_t* description, const void* attributes) = 0;
    virtual void* DeleteAgain(uint32_t flags) = 0;
    virtual void Reserved() = 0;
};

class IShape {
public:
    virtual void* Delete(uint32_t flags) = 0;
};

class ICollisionInfo {
public:
    virtual void* Delete(uint32_t flags) = 0;
    virtual void Unused1() = 0;
    virtual void GetBlockingLine(Line* out) = 0;
};

class IPath {
public:
    virtual void* Delete(uint32_t flags) = 0;
    virtual void Unused1() = 0;
    virtual uint32_t Size() = 0;
    virtual void Unused3() = 0;
    virtual void Unused4() = 0;
    virtual const Position* Positions() = 0;
};

class IMesh {
public:
    virtual void* Delete(uint32_t flags) = 0;
    virtual void Unused1() = 0;
    virtual void Unused2() = 0;
    virtual void Unused3() = 0;
    virtual void Unused4() = 0;
    virtual void Unused5() = 0;
    virtual void Unused6() = 0;
    virtual void Unused7() = 0;
    virtual void Unused8() = 0;
    virtual void Unused9() = 0;
    virtual void Unused10() = 0;
    virtual void Unused11() = 0;
    virtual void Unused12() = 0;
    virtual void Unused13() = 0;
    virtual void Unused14() = 0;
    virtual void Unused15() = 0;
    virtual void Unused16() = 0;
    virtual void Unused17() = 0;
    // 18: the mesh position under a point; cell -1 off the mesh.
    virtual Position* PositionFor3D(Position* out, const Point* point) = 0;
    virtual void Unused19() = 0;
    virtual void Unused20() = 0;
    virtual void Unused21() = 0;
    virtual void Unused22() = 0;
    virtual void Unused23() = 0;
    virtual void Unused24() = 0;
    virtual void Unused25() = 0;
    virtual void Unused26() = 0;
    virtual void Unused27() = 0;
    virtual void Unused28() = 0;
    virtual void Unused29() = 0;
    // 30: the ground height at a position, positive up.
    virtual float HeightAt(const Position* position) = 0;
    virtual void Unused31() = 0;
    virtual void Unused32() = 0;
    virtual void Unused33() = 0;
    virtual void Unused34() = 0;
    virtual void Unused35() = 0;
    virtual void Unused36() = 0;
    virtual void Unused37() = 0;
    virtual void Unused38() = 0;
    virtual void Unused39() = 0;
    virtual void Unused40() = 0;
    virtual void Unused41() = 0;
    virtual void Unused42() = 0;
    virtual void Unused43() = 0;
    // 44 and 45: prepare the mesh for collision and path queries by shape.
    virtual void PrepareCollision(IShape* shape, const void* options) = 0;
    virtual void PreparePaths(IShape* shape, const void* options) = 0;
    virtual void Unused46() = 0;
    virtual void Unused47() = 0;
    virtual void Unused48() = 0;
    virtual void Unused49() = 0;
    virtual void Unused50() = 0;
    virtual void Unused51() = 0;
    virtual void Unused52() = 0;
    virtual void Unused53() = 0;
    virtual void Unused54() = 0;
    virtual void Unused55() = 0;
    virtual void Unused56() = 0;
    virtual void Unused57() = 0;
    virtual void Unused58() = 0;
    virtual void Unused59() = 0;
    virtual void Unused60() = 0;
    virtual void Unused61() = 0;
    virtual void Unused62() = 0;
    // 63: the first obstacle on the straight move to (x, y), or null when
    // the move is free; the caller frees the result (operation 0, flag 1).
    virtual ICollisionInfo* FirstCollision(IShape* shape, const void* context, const Position* start, int32_t x,
                                           int32_t y, int32_t* cell) = 0;
    virtual void Unused64() = 0;
    virtual void Unused65() = 0;
    // 66: a path between two positions, or null; the caller frees it.
    virtual IPath* FindShortestPath(IShape* shape, const void* context, const Position* start,
                                    const Position* goal) = 0;
    virtual void Unused67() = 0;
    virtual void Unused68() = 0;
    virtual void Unused69() = 0;
    // 70: a smoother path along the given one, or null; the caller frees it.
    virtual IPath* RefinePath(IShape* shape, IPath* path, const void* context, int32_t mode, int32_t flags,
                              int32_t points, float spacing, float tolerance) = 0;
};

class IKit {
public:
    virtual void Unused0() = 0;
    virtual void Unused1() = 0;
    virtual void Unused2() = 0;
    virtual void Unused3() = 0;
    virtual void Unused4() = 0;
    virtual void Unused5() = 0;
    virtual void Unused6() = 0;
    virtual void Unused7() = 0;
    // 8: a shape from count corners (2 x count integers, x then y).
    virtual IShape* NewShape(int32_t count, const int32_t* corners) = 0;
    // 9: a mesh from its bytes in the named format, or null.
    virtual IMesh* LoadMesh(const char* format, const void* bytes, uint32_t size, const void* options) = 0;
    virtual void Unused10() = 0;
    virtual void Unused11() = 0;
    virtual void Unused12() = 0;
    virtual void Unused13() = 0;
    virtual void Unused14() = 0;
    virtual void Unused15() = 0;
    virtual void Unused16() = 0;
    virtual void Unused17() = 0;
    // 18: frees every mesh it made; paths and collision records the
    // caller still holds go with them. Shapes stay.
    virtual void DeleteAllObjects() = 0;
};

}  // namespace IPathKit

// The kit's export of ordinal 1.
using PeKitFactory = IPathKit::IKit* (*)(IPathKit::IErrorHandler* handler);
