// The images the crash test's saver stores, one per generation, told apart by content and size.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace persistency_crash {

inline constexpr const char* kStorageName = "POS_Key_Value_Port";
inline constexpr const char* kImageKey = "rnfPayload";
/// The saver reports on this descriptor: once when it is ready, then each generation saved.
inline constexpr int kReportFd = 3;

inline std::vector<std::uint8_t> imageOf(std::uint64_t generation)
{
    std::vector<std::uint8_t> image(64 + (generation % 7) * 333);
    for (std::size_t i = 0; i < image.size(); ++i) {
        image[i] = i < 8 ? static_cast<std::uint8_t>(generation >> (8 * i)) : static_cast<std::uint8_t>(generation + i);
    }
    return image;
}

/// The generation of a whole image; nothing for a torn or mixed one.
inline std::optional<std::uint64_t> generationOf(const std::vector<std::uint8_t>& image)
{
    if (image.size() < 8) {
        return std::nullopt;
    }
    std::uint64_t generation = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        generation |= std::uint64_t{image[i]} << (8 * i);
    }
    return imageOf(generation) == image ? std::optional<std::uint64_t>(generation) : std::nullopt;
}

}  // namespace persistency_crash
