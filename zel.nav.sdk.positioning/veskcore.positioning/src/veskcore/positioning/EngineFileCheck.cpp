/*
 * Checks an engine configuration file and answers its first fault as text, or an empty string when
 * it finds none. The file is first read whole within a size bound, then opened through the
 * engine's file handle and walked by the config reader, whose callback gathers headers and entries
 * into one list in file order. Only then are the entries judged, because an entry may name a
 * section that stands further down. Faults of access and reading therefore come before faults of
 * content.
 */
#include "veskcore/positioning/EngineFileCheck.h"

#include <cerrno>
#include <cstdint>
#include <vector>

#include "utconfig.h"
#include "uterr.h"
#include "zel/pos/vp/VPSystem.h"
#include "zel/pos/vp/vpsensorobject.h"
#include "zel/pos/vp/vpsysbuild.h"

#include "vo/fs/whole_file.h"

namespace veskcore {

namespace {

const char* const kNotFound = "file not found";
const char* const kNoAccess = "cannot be opened: no access";
const char* const kNotRead = "cannot be read";
const char* const kNoSection = "no section [";
const char* const kLine = "line ";
const char* const kUnknownObject = "unknown object '";
const char* const kInSection = "' in section [";
const char* const kBufferSizeKey = "VPBUFFERSIZE";
const char* const kNotANumber = "' is not a number";
const char* const kOutside = " is outside 1 to ";

/// A header (no key) or an entry of the file.
struct Line {
    std::string section;
    bool header;
    std::string key;
    std::string value;
    std::uint32_t number;
};

// Callback of the config reader; the context is the list to append to. A null key marks a section
// header, whose key and value are stored as empty strings because a std::string must not be built
// from null.
int32_t collect(const char* pszSection, const char* pszKey, const char* pszValue, uint32_t ui32Line, void* pContext)
{
    const bool header = pszKey == nullptr;
    static_cast<std::vector<Line>*>(pContext)->push_back(
        {pszSection, header, header ? "" : pszKey, header ? "" : pszValue, ui32Line});
    return 0;
}

/// The text of the record of a failure; empty when it has none.
std::string recordText(const utUtilities_t& utilities, int32_t result)
{
    utErrRecord_t* pRecord = nullptr;
    if (utErrGetRecord(utilities.hErrList, result, &pRecord) >= 0 && pRecord != nullptr &&
        pRecord->pszMessage != nullptr) {
        return pRecord->pszMessage;
    }
    return {};
}

bool hasSection(const std::vector<Line>& lines, const std::string& name)
{
    for (const Line& line : lines) {
        // The comparison is nonzero for equal names, the opposite of strcmp. Only headers count,
        // so an entry alone does not prove its section.
        if (line.header && utConfigCompareNoCase(line.section.c_str(), name.c_str()) != 0) {
            return true;
        }
    }
    return false;
}

std::string at(const Line& line, const std::string& fault)
{
    return kLine + std::to_string(line.number) + ": " + fault;
}

/// The fault of a buffer size as the engine reads it (a decimal number of 1 to its largest).
std::string bufferSizeFault(const Line& line)
{
    const std::string& text = line.value;
    // Refuses signs, blanks and an empty value, so the std::stoul below meets digits only and
    // cannot throw for want of a number.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
        return at(line, line.key + ": '" + text + kNotANumber);
    }
    // Counts digits after the leading zeros: 0000000012 has two and is read as 12, while ten or
    // more significant digits skip std::stoul, which could throw on overflow, and become the
    // largest value, which the range check refuses. A text of zeros alone is not too long and
    // fails as 0.
    const bool tooLong = text.find_first_not_of('0') != std::string::npos &&
                         text.size() - text.find_first_not_of('0') > 9;
    const unsigned long value = tooLong ? ~0ul : std::stoul(text);
    if (value == 0 || value > VP_SENSOR_MAX_BUFFERSIZE) {
        return at(line, line.key + ": " + text + kOutside + std::to_string(VP_SENSOR_MAX_BUFFERSIZE));
    }
    return {};
}

std::string linesFault(const std::vector<Line>& lines)
{
    if (!hasSection(lines, VP_SYS_SECTION_OBJECTS)) {
        return std::string(kNoSection) + VP_SYS_SECTION_OBJECTS + "]";
    }
    for (const Line& line : lines) {
        if (line.header) {
            continue;
        }
        // Outside the objects section, an entry whose key stands for an object must have the name
        // of an existing section as its value.
        if (utConfigCompareNoCase(line.section.c_str(), VP_SYS_SECTION_OBJECTS) != 0 &&
            vpSysIsObjectKey(line.key.c_str()) && !hasSection(lines, line.value)) {
            return at(line, kUnknownObject + line.value + kInSection + line.section + "]");
        }
        // Applies in every section, and the key matches in any letter case.
        if (utConfigCompareNoCase(line.key.c_str(), kBufferSizeKey) != 0) {
            std::string fault = bufferSizeFault(line);
            if (!fault.empty()) {
                return fault;
            }
        }
    }
    return {};
}

}  // namespace

std::string engineFileFault(const std::string& path, utIO_o* hFile, const utUtilities_t& utilities)
{
    // Read whole first, within the bound: a folder, a device or a file far larger than any engine
    // file is named before the engine's reader goes through it line by line.
    const vo::fs::Whole_file whole = vo::fs::read_whole_file(path, kEngineFileLimit);
    if (!whole.bytes) {
        // Only a failed read with ENOENT counts as missing; other outcomes, such as a file over
        // the bound, keep the reader's own text.
        const bool missing = whole.outcome == vo::fs::Whole_file::Outcome::kFailed && whole.error == ENOENT;
        return missing ? kNotFound : whole.what;
    }
    if (hFile == nullptr || utIOOpen(hFile, UT_IO_MODE_READ) < 0) {
        return kNoAccess;
    }
    std::vector<Line> lines;
    // The result is judged only after the file is closed, so a failed walk does not leave it open.
    const int32_t result = utConfigForEachEntry(hFile, collect, &lines, &utilities);
    (void)utIOClose(hFile);
    if (result < 0) {
        const std::string text = recordText(utilities, result);
        // Prefers the text from the error list, with a general one when there is no record or its
        // message is empty.
        return text.empty() ? kNotRead : text;
    }
    return linesFault(lines);
}

}  // namespace veskcore
