/*
 * Draws the current generation's progress as a 40-cell text bar on whichever standard stream is a
 * terminal, and erases that bar on Clear.
 */
#include "evolve/ProgressLine.h"

#include <algorithm>
#include <cmath>

#include <unistd.h>

namespace
{
constexpr int kCells = 40;
} // namespace

ProgressLine ProgressLine::ForTerminal()
{
    ProgressLine line;
    if (isatty(STDERR_FILENO))
        line.terminal = stderr;
    else if (isatty(STDOUT_FILENO))
        line.terminal = stdout;
    return line;
}

void ProgressLine::Show(uint32_t generation, uint32_t generations, float fraction, double seconds)
{
    if (terminal == nullptr)
        return;
    // A fraction that is not finite shows as empty. A fraction of 0.5 fills 20 of the 40 cells and
    // shows 50%.
    const float clamped = std::isfinite(fraction) ? std::clamp(fraction, 0.0f, 1.0f) : 0.0f;
    const int cells = static_cast<int>(clamped * kCells);
    const int tenths = static_cast<int>(seconds * 10.0);
    // Redraws only when the filled cells or the tenths of a second change, so frequent calls write
    // little to the terminal.
    if (shown && cells == lastCells && tenths == lastTenths)
        return;
    char bar[kCells + 1];
    for (int i = 0; i < kCells; ++i)
        bar[i] = i < cells ? '#' : '.';
    bar[kCells] = '\0';
    // \r returns to the line's start and \033[K clears what a longer earlier line left.
    std::fprintf(terminal, "\rgeneration %u/%u [%s] %3d%% %7.1f s\033[K", generation, generations, bar,
                 static_cast<int>(clamped * 100.0f), seconds);
    std::fflush(terminal);
    shown = true;
    lastCells = cells;
    lastTenths = tenths;
}

void ProgressLine::Clear()
{
    if (terminal == nullptr || !shown)
        return;
    std::fputs("\r\033[K", terminal);
    std::fflush(terminal);
    shown = false;
    // Together with shown being false, these values make the next Show always draw.
    lastCells = -1;
    lastTenths = -1;
}
