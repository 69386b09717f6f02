/*
 * Stores track edge segments as four float columns and runs the ray-segment test over runs of
 * them, either one segment at a time or eight at a time with AVX. A caller fills the columns with
 * Clear, optionally Reserve, then Append for each segment and Finish once, because the batched
 * loops load eight entries from any start index and depend on the padding Finish adds. The
 * nearest-hit and any-hit entry points choose between the scalar and AVX loops through a flag set
 * once while statics are initialised, and both loops read the same columns and ranges.
 */
#include "games/SegmentBatch.h"

#if defined(__x86_64__)
#include <immintrin.h>
// Only x86-64 builds compile the AVX loops; on other targets the flag below is false and only the
// scalar loops exist.
#define GAMES_VECTOR_PATH 1
#endif

void SegmentColumns::Clear()
{
    // size counts real entries only, so it is reset together with the columns to keep Size and the
    // column contents in step.
    size = 0;
    ax.clear();
    ay.clear();
    sx.clear();
    sy.clear();
}

void SegmentColumns::Reserve(size_t count)
{
    // Room for the entries already held, the count new ones and the kBatchWidth - 1 padding
    // entries Finish adds: with 0 held and 100 new, each column reserves 107 floats. The length of
    // ax stands for all four columns, which Append keeps equal.
    const size_t total = ax.size() + count + kBatchWidth - 1;
    for (std::vector<float>* column : {&ax, &ay, &sx, &sy})
        column->reserve(total);
}

void SegmentColumns::Append(const EdgeSegment& segment)
{
    ++size;
    ax.push_back(segment.a.x);
    ay.push_back(segment.a.y);
    sx.push_back(segment.span.x);
    sy.push_back(segment.span.y);
}

void SegmentColumns::Finish()
{
    // A zero point and zero span give c = 0, which fails the parallel test, so padding lanes never
    // accept a hit. Seven entries let a batch that starts at the last real index read eight floats
    // inside the vector.
    ax.insert(ax.end(), kBatchWidth - 1, 0.0f);
    ay.insert(ay.end(), kBatchWidth - 1, 0.0f);
    sx.insert(sx.end(), kBatchWidth - 1, 0.0f);
    sy.insert(sy.end(), kBatchWidth - 1, 0.0f);
}


bool NearestHitInColumnsPortable(const SegmentColumns& columns, const ColumnRange* ranges, int rangeCount,
                                 Vec2 origin, Vec2 direction, float& best)
{
    bool hit = false;
    for (int r = 0; r < rangeCount; ++r)
    {
        for (uint32_t i = ranges[r].first; i < ranges[r].last; ++i)
        {
            const EdgeSegment s{Vec2{columns.ax[i], columns.ay[i]}, Vec2{columns.sx[i], columns.sy[i]}};
            // HitSegment stands first so that the || never skips it: every segment is tested, and
            // best only shrinks, ending at the nearest hit over all runs.
            hit = HitSegment(origin, direction, s, best) || hit;
        }
    }
    return hit;
}

bool AnyHitInColumnsPortable(const SegmentColumns& columns, ColumnRange range, const ColumnRay* rays, int rayCount)
{
    for (uint32_t i = range.first; i < range.last; ++i)
    {
        const EdgeSegment s{Vec2{columns.ax[i], columns.ay[i]}, Vec2{columns.sx[i], columns.sy[i]}};
        for (int r = 0; r < rayCount; ++r)
        {
            // Each ray starts again from its full length for every segment; the first accepted
            // pair ends the search.
            float best = rays[r].length;
            if (HitSegment(rays[r].origin, rays[r].direction, s, best))
                return true;
        }
    }
    return false;
}

namespace
{
#ifdef GAMES_VECTOR_PATH
// Which of eight segments the ray accepts with t <= best, as HitSegment would; all bits set in
// the accepted lanes. The same operations in the same order as HitSegment, eight lanes wide.
__attribute__((target("avx"))) inline __m256 AcceptedLanes(__m256 ax, __m256 ay, __m256 sx, __m256 sy, __m256 ox,
                                                           __m256 oy, __m256 dx, __m256 dy, __m256 best, __m256* t)
{
    const __m256 sign = _mm256_set1_ps(-0.0f);
    const __m256 zero = _mm256_setzero_ps();
    const __m256 wx = _mm256_sub_ps(ox, ax);
    const __m256 wy = _mm256_sub_ps(oy, ay);
    const __m256 c = _mm256_sub_ps(_mm256_mul_ps(dx, sy), _mm256_mul_ps(dy, sx));
    *t = _mm256_div_ps(_mm256_sub_ps(_mm256_mul_ps(sx, wy), _mm256_mul_ps(sy, wx)), c);
    const __m256 v = _mm256_div_ps(_mm256_sub_ps(_mm256_mul_ps(dx, wy), _mm256_mul_ps(dy, wx)), c);
    // Clearing the sign bit with andnot gives |c|. Ordered comparisons are false for NaN, like the
    // scalar !(a > b) checks, so a NaN t or v rejects its lane.
    __m256 accept = _mm256_cmp_ps(_mm256_andnot_ps(sign, c), _mm256_set1_ps(0.00001f), _CMP_GT_OQ);
    accept = _mm256_and_ps(accept, _mm256_cmp_ps(*t, zero, _CMP_GT_OQ));
    accept = _mm256_and_ps(accept, _mm256_cmp_ps(*t, best, _CMP_LE_OQ));
    accept = _mm256_and_ps(accept, _mm256_cmp_ps(v, zero, _CMP_GE_OQ));
    return _mm256_and_ps(accept, _mm256_cmp_ps(v, _mm256_set1_ps(1.0f), _CMP_LE_OQ));
}

// Eight HitSegments at once. Each lane accepts a hit nearer than its own running best, so the
// lanes together accept every hit that the one scalar best would, and their minimum at the end
// is the scalar best. Only AVX is asked for: no fused multiply-add can enter the arithmetic.
__attribute__((target("avx"))) bool NearestHitAvx(const SegmentColumns& columns, const ColumnRange* ranges,
                                                  int rangeCount, Vec2 origin, Vec2 direction, float& best)
{
    const __m256 ox = _mm256_set1_ps(origin.x);
    const __m256 oy = _mm256_set1_ps(origin.y);
    const __m256 dx = _mm256_set1_ps(direction.x);
    const __m256 dy = _mm256_set1_ps(direction.y);
    // Each lane keeps its own running nearest distance, starting from the caller's best.
    __m256 nearest = _mm256_set1_ps(best);
    __m256 hits = _mm256_setzero_ps();
    for (int r = 0; r < rangeCount; ++r)
    {
        // Steps of eight from first may run up to seven entries past last: first 3 and last 12
        // load entries 3 to 10 and 11 to 18, and the padding keeps those loads inside the columns.
        for (uint32_t i = ranges[r].first; i < ranges[r].last; i += SegmentColumns::kBatchWidth)
        {
            __m256 t;
            const __m256 accept = AcceptedLanes(
                _mm256_loadu_ps(columns.ax.data() + i), _mm256_loadu_ps(columns.ay.data() + i),
                _mm256_loadu_ps(columns.sx.data() + i), _mm256_loadu_ps(columns.sy.data() + i), ox, oy, dx, dy, nearest, &t);
            // An accepted t is no greater than the lane's old value, so after the loop each lane
            // holds the least accepted distance among the segments it saw.
            nearest = _mm256_blendv_ps(nearest, t, accept);
            hits = _mm256_or_ps(hits, accept);
        }
    }
    // With no lane accepted, best keeps the caller's value, as in the scalar loop.
    if (_mm256_movemask_ps(hits) == 0)
        return false;
    // Horizontal minimum: the two 128-bit halves, then the upper pair against the lower, then lane
    // 1 against lane 0, leaving the least of all eight lanes in lane 0. Lanes that never hit still
    // hold the caller's best, which is no less than any accepted t.
    __m128 low = _mm_min_ps(_mm256_castps256_ps128(nearest), _mm256_extractf128_ps(nearest, 1));
    low = _mm_min_ps(low, _mm_movehl_ps(low, low));
    low = _mm_min_ss(low, _mm_shuffle_ps(low, low, 1));
    best = _mm_cvtss_f32(low);
    return true;
}

__attribute__((target("avx"))) bool AnyHitAvx(const SegmentColumns& columns, ColumnRange range, const ColumnRay* rays,
                                              int rayCount)
{
    for (uint32_t i = range.first; i < range.last; i += SegmentColumns::kBatchWidth)
    {
        const __m256 ax = _mm256_loadu_ps(columns.ax.data() + i);
        const __m256 ay = _mm256_loadu_ps(columns.ay.data() + i);
        const __m256 sx = _mm256_loadu_ps(columns.sx.data() + i);
        const __m256 sy = _mm256_loadu_ps(columns.sy.data() + i);
        // The four columns of this batch load once and are tested against every ray, each ray
        // bounded by its own length.
        __m256 hits = _mm256_setzero_ps();
        for (int r = 0; r < rayCount; ++r)
        {
            __m256 t;
            hits = _mm256_or_ps(hits, AcceptedLanes(ax, ay, sx, sy, _mm256_set1_ps(rays[r].origin.x),
                                                    _mm256_set1_ps(rays[r].origin.y), _mm256_set1_ps(rays[r].direction.x),
                                                    _mm256_set1_ps(rays[r].direction.y),
                                                    _mm256_set1_ps(rays[r].length), &t));
        }
        if (_mm256_movemask_ps(hits) != 0)
            return true;
    }
    return false;
}

bool DetectVectorPath()
{
    // __builtin_cpu_init has to run before __builtin_cpu_supports when the check happens during
    // static initialisation, as it does for kVectorPath.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx");
}

const bool kVectorPath = DetectVectorPath();
#else
const bool kVectorPath = false;
#endif
} // namespace

bool NearestHitInColumns(const SegmentColumns& columns, const ColumnRange* ranges, int rangeCount, Vec2 origin,
                         Vec2 direction, float& best)
{
#ifdef GAMES_VECTOR_PATH
    // The flag is fixed at start-up, so every call in one run takes the same path.
    if (kVectorPath)
        return NearestHitAvx(columns, ranges, rangeCount, origin, direction, best);
#endif
    return NearestHitInColumnsPortable(columns, ranges, rangeCount, origin, direction, best);
}

bool AnyHitInColumns(const SegmentColumns& columns, ColumnRange range, const ColumnRay* rays, int rayCount)
{
#ifdef GAMES_VECTOR_PATH
    if (kVectorPath)
        return AnyHitAvx(columns, range, rays, rayCount);
#endif
    return AnyHitInColumnsPortable(columns, range, rays, rayCount);
}

bool SegmentBatchUsesVectorPath()
{
    return kVectorPath;
}
