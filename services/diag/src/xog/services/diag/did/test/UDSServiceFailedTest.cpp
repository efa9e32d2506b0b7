// The application error of Read: its text, code and payload, and the error factories.
#include "xog/services/diag/did/DataIdentifiers.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {

namespace diag = xog::services::diag;
using zu::com::runtime::Serialized_payload;

}  // namespace

// Checks both directions of the error's fixed parts: what() and error_code() do not depend on the
// failure value, while serialize() writes nothing but that value.
TEST(UDSServiceFailed, CarriesItsValueAsTheOnePayloadByteWithCodeTwoAndAFixedText)
{
    const diag::d_1190::DataIdentifier_KTNSomeipDataBusServiceNotAvailable::UDSServiceFailed error(0x31);
    EXPECT_STREQ(error.what(), "DataIdentifier_KTNSomeipDataBusServiceNotAvailable::UDSServiceFailed::2");
    EXPECT_EQ(error.error_code(), 2);
    // The buffer starts with one byte to show that serialize() appends: 0xAA stays in front and
    // 0x31 follows it.
    std::vector<std::uint8_t> payload{0xAA};
    error.serialize(payload);
    EXPECT_EQ(payload, (std::vector<std::uint8_t>{0xAA, 0x31}));
    // A second interface with another value shows that the text follows the template argument and
    // not the failure value.
    EXPECT_STREQ(diag::d_14a2::DataIdentifier_PositioningMMPos::UDSServiceFailed(7).what(),
                 "DataIdentifier_PositioningMMPos::UDSServiceFailed::2");
}

TEST(UDSServiceFailed, TheReadFactoryBuildsTheErrorForCodeTwoOnlyAndCancelNever)
{
    using Inputs = diag::d_14a0::DataIdentifier_PositioningStatusInputs;
    // Of the two payload bytes the error keeps the first, 0x31; the trailing 0x7F is ignored and
    // does not cause a refusal.
    const auto error = Inputs::Read::make_error(2, Serialized_payload(std::vector<std::uint8_t>{0x31, 0x7F}));
    // Must be fatal, because rethrowing a null exception_ptr is undefined behaviour.
    ASSERT_TRUE(error);
    try {
        // Rethrowing is the way to reach the object behind the pointer. The handler names this
        // interface's own error type, so an error of another interface would escape it and fail
        // the test.
        std::rethrow_exception(error);
    } catch (const Inputs::UDSServiceFailed& failed) {
        EXPECT_EQ(failed.failureValue(), 0x31);
    }
    try {
        // An empty payload makes the UDSServiceFailed constructor throw while the factory is still
        // building its argument. The std::out_of_range therefore leaves make_error directly and is
        // not wrapped in the returned pointer; ADD_FAILURE catches a normal return.
        Inputs::Read::make_error(2, Serialized_payload());
        ADD_FAILURE();
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "Read beyond the end of the data buffer");
    }
    // Codes 0 and 3 come with a payload that code 2 would accept, so the null result is due to the
    // code alone.
    EXPECT_FALSE(Inputs::Read::make_error(0, Serialized_payload(std::vector<std::uint8_t>{1})));
    EXPECT_FALSE(Inputs::Read::make_error(3, Serialized_payload(std::vector<std::uint8_t>{1})));
    // Code 2 is included on purpose: Cancel returns null even for the code that Read turns into an
    // error.
    for (const std::uint8_t code : {0, 2, 3}) {
        EXPECT_FALSE(Inputs::Cancel::make_error(code, Serialized_payload(std::vector<std::uint8_t>{1})));
    }
}

template <typename Interface>
void expectNames(const char* name, const char* failedText, std::size_t replySize)
{
    EXPECT_STREQ(Interface::kName, name);
    EXPECT_STREQ(typename Interface::UDSServiceFailed(1).what(), failedText);
    // The name is streamed because two differing sizes alone would not tell which interface
    // failed.
    EXPECT_EQ(Interface::kReplySize, replySize) << name;
}

// The expected strings are written out in full, so a change to the macro's stringizing or to a
// namespace shows up here.
TEST(UDSServiceFailed, EveryInterfaceHasItsServiceNameErrorTextAndReplySize)
{
    expectNames<diag::d_14a0::DataIdentifier_PositioningStatusInputs>(
        "xog::services::diag::d_14a0::DataIdentifier_PositioningStatusInputs",
        "DataIdentifier_PositioningStatusInputs::UDSServiceFailed::2", 11);
    expectNames<diag::d_14a1::DataIdentifier_PositioningStatusOutputs>(
        "xog::services::diag::d_14a1::DataIdentifier_PositioningStatusOutputs",
        "DataIdentifier_PositioningStatusOutputs::UDSServiceFailed::2", 3);
    // 25 is the sum of the arrays in MmPosOutput: 5 + 5 + 3 + 1 + 3, six single bytes and 2.
    expectNames<diag::d_14a2::DataIdentifier_PositioningMMPos>(
        "xog::services::diag::d_14a2::DataIdentifier_PositioningMMPos",
        "DataIdentifier_PositioningMMPos::UDSServiceFailed::2", 25);
    // 14 is four bytes, four 16-bit values and two bytes: 4 + 8 + 2.
    expectNames<diag::d_14a3::DataIdentifier_PositioningStatusSystem>(
        "xog::services::diag::d_14a3::DataIdentifier_PositioningStatusSystem",
        "DataIdentifier_PositioningStatusSystem::UDSServiceFailed::2", 14);
    // The three data-bus records end in a vector, so their 32 is a reserved size and not a sum of
    // fixed members.
    expectNames<diag::d_1190::DataIdentifier_KTNSomeipDataBusServiceNotAvailable>(
        "xog::services::diag::d_1190::DataIdentifier_KTNSomeipDataBusServiceNotAvailable",
        "DataIdentifier_KTNSomeipDataBusServiceNotAvailable::UDSServiceFailed::2", 32);
    expectNames<diag::d_1191::DataIdentifier_KTNSomeipDataBusServiceErrorValueReceived>(
        "xog::services::diag::d_1191::DataIdentifier_KTNSomeipDataBusServiceErrorValueReceived",
        "DataIdentifier_KTNSomeipDataBusServiceErrorValueReceived::UDSServiceFailed::2", 32);
    expectNames<diag::d_1192::DataIdentifier_KTNSomeipDataBusServiceImplausible>(
        "xog::services::diag::d_1192::DataIdentifier_KTNSomeipDataBusServiceImplausible",
        "DataIdentifier_KTNSomeipDataBusServiceImplausible::UDSServiceFailed::2", 32);
}
