// The images the crash test's saver stores, one per generation, told apart by content and size.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace persistency_crash {

inline constexpr const char* kStorageName = "POS_Key_Value_Port";
inline constexpr const char* kImageKey = "rnfPayload";
inline constexpr const char* kPositionKey = "lastCoordinates";
/// The saver's argument that makes it save once as a shutdown preparation does: the last
/// position, then the runtime image; the next argument is the file step it is killed at.
inline constexpr const char* kShutdownSave = "shutdown";
inline constexpr std::size_t kPositionSize = 24;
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

/// A last position of 24 bytes that tells its generation.
inline std::vector<std::uint8_t> positionOf(std::uint64_t generation)
{
    std::vector<std::uint8_t> position = imageOf(generation);
    position.resize(kPositionSize);
    return position;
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

/// The generation of a whole position; nothing for another block.
inline std::optional<std::uint64_t> generationOfPosition(const std::vector<std::uint8_t>& position)
{
    if (position.size() != kPositionSize) {
        return std::nullopt;
    }
    std::uint64_t generation = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        generation |= std::uint64_t{position[i]} << (8 * i);
    }
    return positionOf(generation) == position ? std::optional<std::uint64_t>(generation) : std::nullopt;
}

}  // namespace persistency_crash
