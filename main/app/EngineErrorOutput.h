// The engine's error output: a process-wide I/O object whose only callback logs the engine's
// error traces in the platform log context "VPEH".
#pragma once

#include "utio.h"

#include <cstdint>

/// The answer to a write without bytes.
inline constexpr std::uint32_t kEngineErrorWriteRefused = 0xFFFFFFFFu;

/// The write callback of the engine's error output. Its first call installs the output as the
/// engine's error-output handle. The engine writes each trace as a 2-byte length and then the
/// characters: the length is kept per thread and the following write is logged as one Error line;
/// a write that no length announced is logged as it stands; one line end closing the text is dropped. Without bytes, or with size 0, nothing
/// is logged and the answer is kEngineErrorWriteRefused (as an int).
int writeEngineError(utIO_o* output, const void* bytes, std::uint32_t size, std::uint32_t count, void* application);

/// The process-wide I/O object behind the engine's error output.
utIO_o& engineErrorOutput();
