#pragma once

#include <cstdint>
#include <cstdio>

// The progress bar of the generation under way, redrawn in place on one terminal line. Only
// drawn when standard error or standard output is a terminal, so logs and pipes get the table
// alone. Main thread only.
class ProgressLine
{
public:
    std::FILE* terminal = nullptr; // where the bar goes; null when neither stream is a terminal
    bool shown = false;            // a bar is on the line now and must be erased before text
    int lastCells = -1;            // filled cells last drawn, to redraw only on a change
    int lastTenths = -1;           // elapsed tenths of a second last drawn

    // Picks standard error if it is a terminal, else standard output if it is, else nothing.
    static ProgressLine ForTerminal();

    // fraction: share of the generation's episodes that have ended, 0 to 1.
    void Show(uint32_t generation, uint32_t generations, float fraction, double seconds);
    // Erases the bar so that the next line of text starts clean.
    void Clear();
};
