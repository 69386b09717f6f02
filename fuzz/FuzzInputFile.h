#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The readers take a path, as the programs give them: each input is written to one file of this
// process in /dev/shm (or the temporary folder) and read from there.
const std::string& WriteFuzzInput(const uint8_t* data, size_t size);
