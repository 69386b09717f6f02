#pragma once

#include <string>
#include <string_view>

// The manual pages workbench(1) and evolve(1), in the man macros of roff, written at build time
// from the programs' option lists and the settings table so that a new option or setting needs
// no edit here.

// text as roff prose: backslashes and hyphens escaped (an option typed from the page must work),
// and a line that would start with a control character ('.' or '\'') protected.
std::string RoffText(std::string_view text);

// dataFolder: where an installation keeps the images, below its prefix ("share/neuroworkbench").
std::string EvolveManualPage();
std::string WorkbenchManualPage(std::string_view dataFolder);
