// Reads an NMEA text file line by line and turns each "$GPRMC" sentence into the engine's GPS
// position, DOP and velocity messages.
#pragma once

#include <cstdint>
#include <ctime>
#include <fstream>
#include <string>

#include "zel/common/logging/Logger.h"
#include "zel/pos/vp/vpgps.h"

namespace vesktools {

/// Used by one thread at a time (the NMEA sensor manager's timer thread); no lock.
class NMEAFileReader {
public:
    static constexpr const char* kLoggerName = "sdk.pos";
    static constexpr const char* kSentenceId = "$GPRMC";
    /// Lines longer than this are no NMEA sentence (82 characters at most); they are skipped.
    static constexpr std::size_t kMaxLineLength = 1024;

    /// The fixed values of every DOP message.
    static constexpr std::uint16_t kDOPValidMask = 0x257;
    static constexpr std::uint8_t kDOPSatellites = 8;
    static constexpr std::uint16_t kDOPValue = 1000;
    static constexpr std::uint32_t kDOPFixDimension = 3;

    /// Validity-mask bits of the position and velocity messages.
    static constexpr std::uint8_t kLongitudeBit = 0x01;
    static constexpr std::uint8_t kLatitudeBit = 0x02;
    static constexpr std::uint8_t kSpeedBit = 0x08;
    static constexpr std::uint8_t kHeadingBit = 0x10;

    /// Indices of speed and heading in the velocity message's values.
    static constexpr std::size_t kSpeedIndex = 3;
    static constexpr std::size_t kHeadingIndex = 4;

    NMEAFileReader();
    NMEAFileReader(const NMEAFileReader&) = delete;
    NMEAFileReader& operator=(const NMEAFileReader&) = delete;
    ~NMEAFileReader();

    /// Opens the file for reading from its beginning (closing an open one first); true when open.
    /// The time reference of earlier sentences stays.
    bool open(const std::wstring& path);
    /// True when a "$GPRMC" sentence was read into the three messages; false at the end of the file
    /// or without an open file.
    bool readNextSentence();
    /// Parses one line into the three messages; true for a "$GPRMC" sentence. A sentence whose
    /// fields cannot be read is skipped with one Debug line.
    bool parseSentence(const std::string& line);

    const GPSPositionMsg& getPositionMessage() const { return m_PositionMsg; }
    const GPSDOPMsg& getDOPMessage() const { return m_DOPMsg; }
    const GPSVelocityMsg& getVelocityMessage() const { return m_VelocityMsg; }

private:
    /// Why a sentence is skipped.
    enum class Parse { Sentence, NotASentence, Malformed };

    void resetMessages();
    Parse parseFields(std::string line);
    /// Milliseconds since the time reference; false when the texts are too short or no numbers.
    bool computeTimestamp(const std::string& date, const std::string& time, std::uint32_t& timeStamp);
    void setTimeStamp(std::uint32_t timeStamp);
    /// One line up to a line feed, without it; false when nothing could be read.
    bool readLine(std::string& line);

    GPSPositionMsg m_PositionMsg;
    GPSDOPMsg m_DOPMsg;
    GPSVelocityMsg m_VelocityMsg;
    std::ifstream m_Input;
    std::tm m_TimeReference{};
    bool m_bTimeReferenceSet = false;
    zel::common::logging::Logger m_Logger{kLoggerName};
};

}  // namespace vesktools
