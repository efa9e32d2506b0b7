// SdCameraLaneDetector: the marking analysis, the picture and the debug sentences.
#include "sdlm/SdCameraLaneDetector.h"
#include "sdlm/SdLmLoggers.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <sstream>

using zel::pos::vp::CameraLine_t;
using zel::pos::vp::CameraSensorMsg_t;

namespace {

constexpr int kLines = 4;
/// Message line of each position from left to right: left-left, ego-left, ego-right, right-right.
constexpr int kLeftToRight[kLines] = {2, 0, 1, 3};
constexpr int kEgoLeft = 0;
constexpr int kEgoRight = 1;
constexpr int kLeftLeft = 2;
constexpr int kRightRight = 3;

constexpr uint8_t kTypeSolid = 1;
constexpr uint8_t kTypeDashed = 2;
constexpr uint8_t kTypeSolidToo = 4;
constexpr uint8_t kTypeLastMarking = 6;
/// More missing lines than this: the message carries no marking.
constexpr int kMissingLimit = 3;

const char kTypeSymbols[] = {' ', '|', ':', 'I', '~', '*', '^'};
const char kColourSymbols[] = {' ', 'W', 'R', 'Y', 'O'};
const char* const kBetweenLines[kLines - 1] = {"     ", "  X  ", "     "};

const char* const kTxtAsciiCam = "$PZELASCIICAM,";
const char* const kTxtCam = "$PZELCAM,";

bool isMarking(uint8_t ui8Type)
{
    return ui8Type >= kTypeSolid && ui8Type <= kTypeLastMarking;
}

bool isSolid(uint8_t ui8Type)
{
    return ui8Type == kTypeSolid || ui8Type == kTypeSolidToo;
}

char typeSymbol(uint8_t ui8Type)
{
    return ui8Type < sizeof kTypeSymbols ? kTypeSymbols[ui8Type] : '?';
}

char colourSymbol(uint8_t ui8Colour)
{
    return ui8Colour < sizeof kColourSymbols ? kColourSymbols[ui8Colour] : 'U';
}

uint8_t typeAt(const CameraSensorMsg_t& message, int iPosition)
{
    return message.aLines[kLeftToRight[iPosition]].ui8Code2;
}

/// The process-wide copy of the previous message with a marking; the first message ever
/// analysed until one is stored.
struct PreviousMessage {
    std::mutex mutex;
    std::optional<CameraSensorMsg_t> message;
};

PreviousMessage& previousMessage()
{
    static PreviousMessage previous;
    return previous;
}

/// The lines of a message against those of the previous one, positions counted from the left.
struct MarkingCounts {
    uint64_t missing = 0;      ///< lines without a marking
    uint64_t marked = 0;       ///< lines with one
    uint64_t leftDashed = 0;   ///< 1: the leftmost marking is dashed
    uint64_t rightDashed = 0;  ///< 1: the rightmost marking is dashed
    uint64_t sl = 0;           ///< markings the previous message had one position further right
    uint64_t slMiss = 0;       ///< markings where it had another line there
    uint64_t sr = 0;           ///< markings the previous message had one position further left
    uint64_t srMiss = 0;       ///< markings where it had another marking there
    uint64_t eq = 0;           ///< markings it had at the same position
};

MarkingCounts countMarkings(const CameraSensorMsg_t& cur, const CameraSensorMsg_t& prev)
{
    MarkingCounts c;
    for (int p = 0; p < kLines; ++p) {
        const uint8_t t = typeAt(cur, p);
        if (!isMarking(t)) {
            ++c.missing;
            continue;
        }
        if (t == kTypeDashed) {
            (c.marked == 0 ? c.leftDashed : c.rightDashed) = 1;
        } else {
            c.rightDashed = 0;
        }
        ++c.marked;
        if (p < kLines - 1) {
            const uint8_t next = typeAt(prev, p + 1);
            if (next == t) {
                ++c.sl;
            } else if (next != 0) {
                ++c.slMiss;
            }
        }
        if (p > 0) {
            const uint8_t before = typeAt(prev, p - 1);
            if (before == t) {
                ++c.sr;
            } else if (isMarking(before)) {
                ++c.srMiss;
            }
        }
        if (typeAt(prev, p) == t) {
            ++c.eq;
        }
    }
    return c;
}

/// The message as the last one with a marking, with the presence and kind of its ego lines and
/// the presence of the outer ones.
void setEgoLineFlags(CameraLaneFlags& flags, const CameraSensorMsg_t& cur)
{
    flags.lastMessage = cur;
    flags.egoLeftPresent = cur.aLines[kEgoLeft].ui16Value2 != 0 ? 1 : 0;
    flags.egoRightPresent = cur.aLines[kEgoRight].ui16Value2 != 0 ? 1 : 0;
    flags.leftLeftPresent = cur.aLines[kLeftLeft].ui16Value2 != 0 ? 1 : 0;
    flags.rightRightPresent = cur.aLines[kRightRight].ui16Value2 != 0 ? 1 : 0;
    const uint8_t egoLeft = cur.aLines[kEgoLeft].ui8Code2;
    const uint8_t egoRight = cur.aLines[kEgoRight].ui8Code2;
    flags.egoLeftSolid = isSolid(egoLeft) ? 1 : 0;
    flags.egoLeftDashed = egoLeft == kTypeDashed ? 1 : 0;
    flags.egoRightSolid = isSolid(egoRight) ? 1 : 0;
    flags.egoRightDashed = egoRight == kTypeDashed ? 1 : 0;
}

}  // namespace

void SdCameraLaneDetector::resetPreviousMessage()
{
    PreviousMessage& previous = previousMessage();
    std::lock_guard<std::mutex> lock(previous.mutex);
    previous.message.reset();
}

void SdCameraLaneDetector::addMessages(const std::vector<zel::pos::vp::CameraSensorMessage>& messages)
{
    m_Messages = messages;
}

bool SdCameraLaneDetector::evaluate()
{
    m_Flags.clear();
    m_ui64NoMarking = 0;
    if (m_Messages.empty()) {
        return false;
    }
    std::string text;
    for (const zel::pos::vp::CameraSensorMessage& message : m_Messages) {
        // The debug text of a message: composed, never written.
        text = makeCamSentences(message.m_msg) + makeAsciiCamSentence(message.m_msg) + analyseMarkings(message.m_msg);
    }
    (void)text;
    return true;
}

std::string SdCameraLaneDetector::analyseMarkings(const CameraSensorMsg_t& cur)
{
    PreviousMessage& previous = previousMessage();
    std::lock_guard<std::mutex> lock(previous.mutex);
    if (!previous.message) {
        previous.message = cur;
    }
    const MarkingCounts c = countMarkings(cur, *previous.message);
    const uint64_t lanesSeen = c.marked > 2 ? c.marked - 1 : 1;
    const uint64_t drivable = lanesSeen + c.leftDashed + c.rightDashed;
    m_Flags.lanesSeen = lanesSeen;
    m_Flags.drivableLanes = drivable;
    m_Flags.outerLeftDashed = c.leftDashed;
    m_Flags.outerRightDashed = c.rightDashed;

    std::ostringstream out;
    out << " LM:" << c.marked << " -> Lanes: " << std::min(lanesSeen, c.marked) << "|" << drivable
        << (lanesSeen < drivable ? "+" : "<=|") << " LM-EQ:" << c.eq << " LM-SL:" << c.sl
        << " LM-SL-Miss:" << c.slMiss << " LM-SR:" << c.sr << " LM-SR-Miss:" << c.srMiss;
    if (c.sl > 1 && c.eq + c.slMiss < c.sl) {
        out << "   Vehicle Shift to the right";
        m_Flags.shiftRight = 1;
    }
    if (c.sr > 1 && c.eq + c.srMiss < c.sr) {
        out << "   Vehicle Shift to the left";
        m_Flags.shiftLeft = 1;
    }
    if (c.missing > kMissingLimit) {
        ++m_ui64NoMarking;
        return out.str();
    }
    previous.message = cur;
    setEgoLineFlags(m_Flags, cur);
    if (m_Flags.egoLeftSolid != 0) {
        out << "L";
    }
    if (m_Flags.egoRightSolid != 0) {
        out << "R";
    }
    return out.str();
}

std::string SdCameraLaneDetector::drawMarkings(const CameraSensorMsg_t& message)
{
    std::string text = sdlm::kTxtTimeStamp + std::to_string(message.ui32TimeStamp) + "       ";
    for (int p = 0; p < kLines; ++p) {
        const CameraLine_t& line = message.aLines[kLeftToRight[p]];
        text += typeSymbol(line.ui8Code2);
        text += colourSymbol(line.ui8Code1);
        text += typeSymbol(line.ui8Code2);
        if (p < kLines - 1) {
            text += kBetweenLines[p];
        }
    }
    return text;
}

std::string SdCameraLaneDetector::makeAsciiCamSentence(const CameraSensorMsg_t& message)
{
    return std::to_string(message.ui32TimeStamp) + " " + kTxtAsciiCam + drawMarkings(message);
}

std::string SdCameraLaneDetector::makeCamSentences(const CameraSensorMsg_t& message)
{
    std::ostringstream out;
    for (unsigned i = 0; i < static_cast<unsigned>(kLines); ++i) {
        const CameraLine_t& line = message.aLines[i];
        out << message.ui32TimeStamp << ' ' << kTxtCam << static_cast<int32_t>(message.ui32StatusCode) << ','
            << message.ui16Value4 << ',' << static_cast<int16_t>(message.ui16Value5) << ',' << i << ','
            << static_cast<unsigned>(line.ui8Code1) << ',' << static_cast<unsigned>(line.ui8Code2) << ','
            << static_cast<uint16_t>(static_cast<int16_t>(static_cast<int8_t>(line.ui8Value6))) << ','
            << static_cast<int16_t>(line.ui16Value2) << '\n';
    }
    return out.str();
}
