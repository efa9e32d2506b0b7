// Fuzz target: the engine's configuration file reader. The input's first line names the section,
// the second a key, the rest is the file. Every entry of the section read as a list is found again
// by a lookup of its key, with its value or that of an earlier entry of the same key.
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "FuzzContext.h"
#include "utconfig.h"
#include "uterr.h"
#include "utlist.h"

using namespace qvut_fuzz;

namespace {

/* The text up to the next newline (at most `max` characters), moving `pos` past the newline. */
std::string TakeLine(const std::string &text, size_t &pos, size_t max)
{
    const size_t end = std::min(text.find('\n', pos), text.size());
    std::string line = text.substr(pos, std::min(end - pos, max));
    pos = std::min(end + 1, text.size());
    return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string input(reinterpret_cast<const char *>(data), size);
    size_t pos = 0;
    const std::string section = TakeLine(input, pos, UT_CONFIG_NAME_MAX);
    const std::string key = TakeLine(input, pos, UT_CONFIG_NAME_MAX);
    std::vector<unsigned char> file(input.begin() + static_cast<std::ptrdiff_t>(pos), input.end());
    const uint32_t used = static_cast<uint32_t>(file.size());
    file.push_back(0);

    FuzzContext ctx;
    {
        MemoryIO io(ctx, file.data(), static_cast<uint32_t>(file.size()), used, UT_IO_DATA_TEXT, UT_IO_MODE_READ);
        utList_o *hParams = nullptr;
        Check(utListCreate(&hParams, &ctx.utilities, 0, sizeof(utConfigParameter_t), nullptr, nullptr, nullptr,
                           nullptr, utConfigFreeParameter) == 0);
        char szValue[UT_CONFIG_VALUE_BUFFER];
        utConfigGetValue(io.hIO, section.c_str(), key.c_str(), szValue, &ctx.utilities);
        Check(strlen(szValue) <= UT_CONFIG_VALUE_MAX);

        if (utConfigReadSection(io.hIO, section.c_str(), hParams, &ctx.utilities) == 0) {
            const int32_t i32Count = utListSize(hParams);
            for (int32_t i = 1; i <= i32Count; ++i) {
                void *pItem = nullptr;
                Check(utListGetItem(hParams, i, &pItem) >= 0);
                const utConfigParameter_t *pParameter = static_cast<utConfigParameter_t *>(pItem);
                Check(strlen(pParameter->pszName) <= UT_CONFIG_NAME_MAX);
                Check(strlen(pParameter->pszValue) <= UT_CONFIG_VALUE_MAX);
                Check(utConfigGetValue(io.hIO, section.c_str(), pParameter->pszName, szValue, &ctx.utilities) == 0);
                bool bEarlier = szValue[0] == '\0';  /* a key without '=' before it ends the lookup empty */
                for (int32_t j = 1; j <= i && !bEarlier; ++j) {
                    void *pOther = nullptr;
                    utListGetItem(hParams, j, &pOther);
                    const utConfigParameter_t *pEarlier = static_cast<utConfigParameter_t *>(pOther);
                    bEarlier = utConfigCompareNoCase(pEarlier->pszName, pParameter->pszName) &&
                               strcmp(pEarlier->pszValue, szValue) == 0;
                }
                Check(bEarlier);
            }
        }
        Check(utListDestroy(hParams) == 0);

        // The whole-file check reads every line of any input: a status, never more; its visits
        // come in line order with texts within their limits.
        const int32_t i32Check = utConfigCheck(io.hIO, &ctx.utilities);
        Check(i32Check <= 0);
        uint32_t ui32Last = 0;
        const auto visit = [](const char *pszSection, const char *pszKey, const char *pszValue, uint32_t ui32Line,
                              void *pContext) -> int32_t {
            uint32_t *pLast = static_cast<uint32_t *>(pContext);
            Check(ui32Line > *pLast && strlen(pszSection) <= UT_CONFIG_NAME_MAX);
            Check((pszKey == nullptr) == (pszValue == nullptr));
            Check(pszKey == nullptr ||
                  (strlen(pszKey) <= UT_CONFIG_NAME_MAX && strlen(pszValue) <= UT_CONFIG_VALUE_MAX));
            *pLast = ui32Line;
            return 0;
        };
        const int32_t i32Each = utConfigForEachEntry(io.hIO, visit, &ui32Last, &ctx.utilities);
        uint32_t aui32Type[2] = {0, 0};
        uint32_t aui32Number[2] = {0, 0};
        (void)utErrDecode(i32Check, &aui32Type[0], &aui32Number[0]);
        (void)utErrDecode(i32Each, &aui32Type[1], &aui32Number[1]);
        Check((i32Each < 0) == (i32Check < 0) && aui32Number[0] == aui32Number[1]);
    }
    return 0;
}
