#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "games/RacerSystem.h"

namespace
{
float Cross(Vec2 a, Vec2 b)
{
    return a.x * b.y - a.y * b.x;
}

struct Box
{
    float minX, minY, maxX, maxY;
};

Box BoxOf(Vec2 p, Vec2 q)
{
    return {std::min(p.x, q.x), std::min(p.y, q.y), std::max(p.x, q.x), std::max(p.y, q.y)};
}

bool Disjoint(const Box& a, const Box& b)
{
    return b.maxX < a.minX || b.minX > a.maxX || b.maxY < a.minY || b.minY > a.maxY;
}

// The segments of both edges filed in square cells by their boxes: a segment is listed in every
// cell its box meets, so two segments whose boxes overlap share a cell (the cell index is a
// monotonic function of the coordinate). A segment whose box spans more than kMostCells cells
// is kept in one list that every query reads instead.
class SegmentCells
{
public:
    static constexpr float kCell = 4.0f;      // world units, at least: twice the sample spacing
    static constexpr int kMaxCellsPerAxis = 1024;
    static constexpr int64_t kMostCells = 64;

    SegmentCells(const std::vector<Box>& boxes)
    {
        Box all{INFINITY, INFINITY, -INFINITY, -INFINITY};
        for (const Box& box : boxes)
            all = {std::min(all.minX, box.minX), std::min(all.minY, box.minY), std::max(all.maxX, box.maxX),
                   std::max(all.maxY, box.maxY)};
        if (boxes.empty())
            return;
        originX = all.minX;
        originY = all.minY;
        const double width = static_cast<double>(all.maxX) - all.minX;
        const double height = static_cast<double>(all.maxY) - all.minY;
        cell = std::max({static_cast<double>(kCell), width / (kMaxCellsPerAxis - 1), height / (kMaxCellsPerAxis - 1)});
        columns = static_cast<int>(width / cell) + 1;
        rows = static_cast<int>(height / cell) + 1;

        // Counting sort into one array: count, prefix sum, fill.
        start.assign(static_cast<size_t>(columns) * rows + 1, 0);
        const auto each = [&](const auto& visit) {
            for (uint32_t s = 0; s < boxes.size(); ++s)
            {
                int x0, y0, x1, y1;
                Range(boxes[s], x0, y0, x1, y1);
                if (int64_t{x1 - x0 + 1} * (y1 - y0 + 1) > kMostCells)
                {
                    visit(s, -1);
                    continue;
                }
                for (int y = y0; y <= y1; ++y)
                    for (int x = x0; x <= x1; ++x)
                        visit(s, y * columns + x);
            }
        };
        each([&](uint32_t, int c) {
            if (c >= 0)
                ++start[static_cast<size_t>(c) + 1];
        });
        for (size_t c = 1; c < start.size(); ++c)
            start[c] += start[c - 1];
        entries.resize(start.back());
        std::vector<uint32_t> fill(start.begin(), start.end() - 1);
        each([&](uint32_t s, int c) {
            if (c >= 0)
                entries[fill[static_cast<size_t>(c)]++] = s;
            else
                wide.push_back(s);
        });
    }

    // Calls visit(s) once at least for every segment s whose box may overlap box.
    template <typename Visit> void ForEachNear(const Box& box, const Visit& visit) const
    {
        if (start.empty())
            return;
        for (const uint32_t s : wide)
            visit(s);
        int x0, y0, x1, y1;
        Range(box, x0, y0, x1, y1);
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
            {
                const size_t c = static_cast<size_t>(y) * columns + x;
                for (uint32_t e = start[c]; e < start[c + 1]; ++e)
                    visit(entries[e]);
            }
    }

private:
    float originX = 0.0f;
    float originY = 0.0f;
    double cell = kCell;
    int columns = 0;
    int rows = 0;
    std::vector<uint32_t> start;   // cell c lists entries [start[c], start[c + 1])
    std::vector<uint32_t> entries; // segment numbers, ascending within a cell
    std::vector<uint32_t> wide;    // segments spanning too many cells

    int Index(float value, float origin, int count) const
    {
        const double at = (static_cast<double>(value) - origin) / cell;
        return std::clamp(static_cast<int>(std::floor(at)), 0, count - 1);
    }
    void Range(const Box& box, int& x0, int& y0, int& x1, int& y1) const
    {
        x0 = Index(box.minX, originX, columns);
        x1 = Index(box.maxX, originX, columns);
        y0 = Index(box.minY, originY, rows);
        y1 = Index(box.maxY, originY, rows);
    }
};
} // namespace

bool RacerSystem::EdgeSegmentsCross(Vec2 p, Vec2 q, Vec2 r, Vec2 s, Vec2& at)
{
    const Vec2 d = q - p;
    const Vec2 e = s - r;
    const float side1 = Cross(d, r - p);
    const float side2 = Cross(d, s - p);
    const float side3 = Cross(e, p - r);
    const float side4 = Cross(e, q - r);
    if (!((side1 > 0.0f && side2 < 0.0f) || (side1 < 0.0f && side2 > 0.0f)))
        return false;
    if (!((side3 > 0.0f && side4 < 0.0f) || (side3 < 0.0f && side4 > 0.0f)))
        return false;
    const float t = side3 / (side3 - side4);
    at = p + d * t;
    return true;
}

bool RacerSystem::FindEdgeCrossing()
{
    edgesCross = false;
    crossings.clear();
    const std::vector<Vec2>* edges[2] = {&rightEdge, &leftEdge};
    // The inner edge of a bend a little tighter than the road is wide folds into a small loop
    // that cars drive past; only loops longer than the road is wide are reported.
    const size_t shortLoop = static_cast<size_t>(2.0f * trackRadius / kSampleSpacing) + 2;

    // Segment numbers: the right edge's first, then the left edge's.
    const size_t rightCount = rightEdge.size() > 1 ? rightEdge.size() - 1 : 0;
    const size_t leftCount = leftEdge.size() > 1 ? leftEdge.size() - 1 : 0;
    std::vector<Box> boxes;
    boxes.reserve(rightCount + leftCount);
    for (const std::vector<Vec2>* edge : edges)
        for (size_t i = 0; i + 1 < edge->size(); ++i)
            boxes.push_back(BoxOf((*edge)[i], (*edge)[i + 1]));
    const SegmentCells cells(boxes);
    const size_t firstOf[2] = {0, rightCount};
    const size_t countOf[2] = {rightCount, leftCount};

    // The pairs in the order of the plain scan: first segments in order, and for each the second
    // segments that cross it by ascending index.
    std::vector<uint32_t> seen(boxes.size(), 0);
    uint32_t stamp = 0;
    std::vector<std::pair<size_t, Vec2>> found;
    for (int first = 0; first < 2; ++first)
    {
        const std::vector<Vec2>& a = *edges[first];
        for (int second = first; second < 2; ++second)
        {
            const std::vector<Vec2>& b = *edges[second];
            for (size_t i = 0; i < countOf[first]; ++i)
            {
                const Box& box = boxes[firstOf[first] + i];
                const Vec2 p = a[i];
                const Vec2 q = a[i + 1];
                ++stamp;
                found.clear();
                cells.ForEachNear(box, [&](uint32_t number) {
                    if (seen[number] == stamp || number < firstOf[second] ||
                        number >= firstOf[second] + countOf[second])
                        return;
                    seen[number] = stamp;
                    const size_t j = number - firstOf[second];
                    if (first == second && (j < i + shortLoop || (b.size() - 1) - (j - i) < shortLoop))
                        return;
                    if (Disjoint(box, boxes[number]))
                        return;
                    Vec2 at;
                    if (EdgeSegmentsCross(p, q, b[j], b[j + 1], at))
                        found.emplace_back(j, at);
                });
                std::sort(found.begin(), found.end(),
                          [](const auto& x, const auto& y) { return x.first < y.first; });
                for (const auto& [j, at] : found)
                {
                    crossings.push_back(EdgeCrossing{at, {{p, q}, {b[j], b[j + 1]}}});
                    edgesCross = true;
                    if (crossings.size() == kMaxCrossings)
                        return true;
                }
            }
        }
    }
    return edgesCross;
}
