#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "maths/Maths.h"

// The ray-segment test of the racer's track, and the same test run over many segments at once.
// Both give the bits of one another: the batch makes the scalar test's float operations in the
// scalar test's order, only eight segments side by side, and the nearest accepted hit does not
// depend on the order in which segments are tried.

// One edge segment as the test reads it: its first point and its span b - a, computed once in
// float exactly as the test would compute it.
struct EdgeSegment
{
    Vec2 a;
    Vec2 span;
};

// The ray-segment test: with a unit direction, whether the ray from origin meets the segment at
// a distance t with 0 < t <= best, where t = cross(span, w) / c and v = cross(direction, w) / c
// for w = origin - a and c = cross(direction, span); a hit needs 0 <= v <= 1, and parallel pairs
// (|c| <= 0.00001) never hit. On a hit best = t. The divisions are only made once the signs and
// the distance can still pass, which leaves every result unchanged.
[[gnu::always_inline]] inline bool HitSegment(Vec2 origin, Vec2 direction, const EdgeSegment& s, float& best)
{
    const float wx = origin.x - s.a.x;
    const float wy = origin.y - s.a.y;
    const float c = direction.x * s.span.y - direction.y * s.span.x;
    if (!(std::fabs(c) > 0.00001f))
        return false;
    const float nt = s.span.x * wy - s.span.y * wx;
    // t = nt / c is positive only when nt is non-zero and has the sign of c.
    if (c > 0.0f ? !(nt > 0.0f) : !(nt < 0.0f))
        return false;
    const float t = nt / c;
    if (!(t <= best))
        return false;
    const float v = (direction.x * wy - direction.y * wx) / c;
    if (t > 0.0f && v >= 0.0f && v <= 1.0f)
    {
        best = t;
        return true;
    }
    return false;
}

// Segments stored column by column, so that eight of them load at once. Every column ends in
// kBatchWidth - 1 padding entries (a point and a span of zero, never hit), which lets a batch
// read whole groups of eight past the end of any run of entries.
struct SegmentColumns
{
    static constexpr uint32_t kBatchWidth = 8;

    std::vector<float> ax; // first points
    std::vector<float> ay;
    std::vector<float> sx; // spans
    std::vector<float> sy;

    // Empties the columns, keeping their storage.
    void Clear();
    void Append(const EdgeSegment& segment);
    // Makes room for count more entries and the padding, so that a long run of Append moves
    // nothing.
    void Reserve(size_t count);
    // Adds the padding; call once after the last Append.
    void Finish();
    // Entries appended, not counting the padding.
    uint32_t Size() const { return size; }

private:
    uint32_t size = 0;
};

// A run of entries [first, last) of the columns.
struct ColumnRange
{
    uint32_t first = 0;
    uint32_t last = 0;
};

// HitSegment over the entries of the given runs, keeping the nearest hit in best; whether any of
// them was hit. Entries after the end of a run may be tried as well: they are segments of the
// same track or padding, and trying a real segment of the track never changes the nearest hit of
// the whole track. Uses AVX where the processor has it, the scalar test elsewhere.
bool NearestHitInColumns(const SegmentColumns& columns, const ColumnRange* ranges, int rangeCount, Vec2 origin,
                         Vec2 direction, float& best);
// The scalar test over exactly the same runs, without the AVX path (for tests and benchmarks).
bool NearestHitInColumnsPortable(const SegmentColumns& columns, const ColumnRange* ranges, int rangeCount,
                                 Vec2 origin, Vec2 direction, float& best);
// One ray of a group tested together: from origin along the unit direction, up to length.
struct ColumnRay
{
    Vec2 origin;
    Vec2 direction;
    float length = 0.0f;
};

// Whether any of the rays hits any entry of the run, each ray by HitSegment with best = its
// length; entries after the run may be tried as for NearestHitInColumns.
bool AnyHitInColumns(const SegmentColumns& columns, ColumnRange range, const ColumnRay* rays, int rayCount);
// The scalar test over exactly the same run.
bool AnyHitInColumnsPortable(const SegmentColumns& columns, ColumnRange range, const ColumnRay* rays, int rayCount);

// Whether NearestHitInColumns and AnyHitInColumns take the AVX path on this machine.
bool SegmentBatchUsesVectorPath();
