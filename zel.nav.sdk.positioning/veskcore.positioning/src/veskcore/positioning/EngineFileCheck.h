// The check of the engine's configuration file before the engine is built from it: the file, its
// lines, the objects its "VP System" section names and the values the engine would not take as
// written.
#pragma once

#include <cstddef>
#include <string>

#include "utio.h"

namespace veskcore {

/// The largest engine file that is read: a real one names a few objects in a few hundred bytes.
inline constexpr std::size_t kEngineFileLimit = 1024 * 1024;

/// The first fault of the file at `path`, read through `hFile` (attached and closed, or null when
/// it could not be attached), as one text
/// naming the line where there is one ("line 2: unknown object 'X' in section [VP System]");
/// empty when there is none.
std::string engineFileFault(const std::string& path, utIO_o* hFile, const utUtilities_t& utilities);

}  // namespace veskcore
