/*
 * Pins down what exceptions promise to code that holds them by base reference. The text of what()
 * is checked with and without a trace, then the cause chain: flat, nearest cause first, and shared
 * by pointer between exceptions. The last tests check that raise and clone keep the dynamic kind,
 * the clone check running once for each kind.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "zel/common/errors/Exceptions.h"

namespace zel::common::errors {
namespace {

// The text is message, newline, trace, newline; a trace that is itself one newline therefore
// leaves three in a row.
const std::string kThreeNewlines = "\n\n\n";

TEST(BaseException, WhatWithTraceIsMessageAndThreeNewlines)
{
    FatalError error("x");
    EXPECT_EQ(error.getStackTrace(), "\n");
    EXPECT_EQ(std::string(error.what()), "x" + kThreeNewlines);
}

TEST(BaseException, WhatWithSuppressedTraceNamesIt)
{
    FatalError error("x", nullptr, true);
    EXPECT_EQ(error.getStackTrace(), "no stacktrace");
    EXPECT_EQ(std::string(error.what()), "x\nno stacktrace\n");
}

// E3 built from E2 built from E1: the chain is kept flat, nearest cause first, and the clone of E1
// is shared between E2 and E3.
TEST(BaseException, CauseChainIsFlatAndShared)
{
    auto e1 = std::make_unique<IllegalStateException>("e1");
    auto e2 = std::make_unique<InvalidArgumentException>("e2", e1.get());
    // Destroying e1 before e3 is built shows that e2 holds its own clone and not a pointer to the
    // caller's object.
    e1.reset();
    FatalError e3("e3", e2.get());

    ASSERT_EQ(e3.getCauses().size(), 2u);
    const auto& e2Clone = e3.getCauses().front();
    const auto& e1Clone = e3.getCauses().back();
    EXPECT_EQ(e2Clone->getMessage(), "e2");
    EXPECT_NE(dynamic_cast<InvalidArgumentException*>(e2Clone.get()), nullptr);
    // The clone of e2 carries no causes of its own, as e1 stands beside it in e3's list.
    EXPECT_TRUE(e2Clone->getCauses().empty());
    EXPECT_EQ(e1Clone->getMessage(), "e1");
    // Comparing addresses, not texts, proves that e1 was cloned once and then shared.
    EXPECT_EQ(e1Clone.get(), e2->getCauses().front().get());

    const std::string expected = "e3" + kThreeNewlines + "Caused by: \ne2" + kThreeNewlines + "Caused by: \ne1" +
                                 kThreeNewlines;
    EXPECT_EQ(std::string(e3.what()), expected);

    // With e2 gone, e3 alone must keep the shared clone of e1 alive.
    e2.reset();
    ASSERT_EQ(e3.getCauses().size(), 2u);
    EXPECT_EQ(e3.getCauses().back()->getMessage(), "e1");
    EXPECT_EQ(std::string(e3.what()), expected);
}

TEST(BaseException, CopySharesCauses)
{
    const IllegalStateException cause("cause");
    const FatalError original("top", &cause);
    const FatalError copy(original);  // NOLINT(performance-unnecessary-copy-initialization)
    ASSERT_EQ(copy.getCauses().size(), 1u);
    EXPECT_EQ(copy.getCauses().front().get(), original.getCauses().front().get());
    EXPECT_EQ(std::string(copy.what()), std::string(original.what()));
}

TEST(BaseException, RaiseThrowsTheDynamicKind)
{
    const OutOfRangeException source("index 7");
    // A plain throw of this reference would slice the object to BaseException, so raise has to be
    // dispatched to the real kind.
    const BaseException& asBase = source;
    EXPECT_THROW(asBase.raise(), OutOfRangeException);
    EXPECT_THROW(asBase.raise(), BaseException);
    EXPECT_THROW(asBase.raise(), std::exception);
    // EXPECT_THROW looks at the type alone; catching by hand also checks that the message
    // survives.
    try {
        asBase.raise();
    } catch (const OutOfRangeException& caught) {
        EXPECT_EQ(caught.getMessage(), "index 7");
    }
}

template <typename Kind>
class ExceptionKindTest : public ::testing::Test {};

using Kinds = ::testing::Types<FatalError, IllegalStateException, InterruptedException, InvalidArgumentException,
                               NotImplementedException, NullPointerException, OutOfRangeException, SystemException>;
TYPED_TEST_SUITE(ExceptionKindTest, Kinds);

TYPED_TEST(ExceptionKindTest, CloneKeepsKindAndText)
{
    // Giving the source a cause makes the what() comparison cover the chain as well as the
    // message.
    const FatalError cause("cause");
    const TypeParam source("message", &cause);
    const BaseException& asBase = source;
    std::unique_ptr<BaseException> clone(asBase.clone());
    EXPECT_NE(dynamic_cast<TypeParam*>(clone.get()), nullptr);
    EXPECT_EQ(std::string(clone->what()), std::string(source.what()));
    EXPECT_THROW(clone->raise(), TypeParam);
}

}  // namespace
}  // namespace zel::common::errors
