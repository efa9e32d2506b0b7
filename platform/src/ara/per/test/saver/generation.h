// The values that one generation of the crash test stores: every key carries the generation.
#pragma once

#include "ara/per/kvs_type.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace ara::per::test {

inline const std::string kCrashStorageName = "POS_Key_Value_Port";
inline const std::string kGenerationKey = "generation";
/// File descriptor on which the saver reports each generation it has saved.
constexpr int kReportFd = 3;

inline std::vector<std::pair<std::string, KvsType>> generationValues(std::uint64_t g)
{
    constexpr int kKeysPerKind = 4;
    constexpr std::size_t kImageSize = 8192;
    std::vector<std::pair<std::string, KvsType>> values;
    for (int i = 0; i < kKeysPerKind; ++i) {
        const std::string n = std::to_string(i);
        values.emplace_back("bool" + n, KvsType(g % 2 == 1));
        values.emplace_back("uint8_" + n, KvsType(static_cast<std::uint8_t>(g + i)));
        values.emplace_back("uint16_" + n, KvsType(static_cast<std::uint16_t>(g + i)));
        values.emplace_back("uint32_" + n, KvsType(static_cast<std::uint32_t>(g + i)));
        values.emplace_back("double" + n, KvsType(static_cast<double>(g) / 3.0 + i));
        values.emplace_back("text" + n, KvsType("generation " + std::to_string(g + i)));
    }
    std::vector<std::uint8_t> image(kImageSize);
    for (std::size_t i = 0; i < image.size(); ++i) {
        image[i] = static_cast<std::uint8_t>(g * 131 + i * 7);
    }
    values.emplace_back("rnfPayload", KvsType(image.data(), image.size()));
    values.emplace_back(kGenerationKey, KvsType(g));
    return values;
}

}  // namespace ara::per::test
