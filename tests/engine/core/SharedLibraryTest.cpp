/*
 * Checks loading a shared library from a list of candidate names and looking up functions in it.
 * It uses the Linux C library as the one that loads.
 */
#include "core/SharedLibrary.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace engine;

namespace {

TEST(SharedLibrary, OpensTheFirstNameThatLoadsAndResolvesItsFunctions) {
    std::string error = "left from before";
    auto libc = SharedLibrary::Open({"libnot-a-library-here.so.9", "libc.so.6"}, error);
    ASSERT_TRUE(libc) << error;
    EXPECT_EQ(libc->Name(), "libc.so.6");
    EXPECT_TRUE(error.find("libnot-a-library-here.so.9") != std::string::npos)
        << "the names tried before still say why they failed: " << error;

    // The pointer's type comes from strlen's declaration, so the resolved address can be called
    // with the right signature.
    decltype(&std::strlen) length = nullptr;
    ASSERT_TRUE(libc->Resolve(length, "strlen"));
    EXPECT_EQ(length("four"), 4u);
    EXPECT_FALSE(libc->Resolve(length, "no_such_function_in_libc"));
    // A failed lookup clears the pointer, so the strlen address found before is not left in it.
    EXPECT_EQ(length, nullptr);
}

TEST(SharedLibrary, NoneLoadingGivesNullAndEveryReason) {
    std::string error;
    EXPECT_FALSE(SharedLibrary::Open({"libmissing-one.so", "libmissing-two.so"}, error));
    EXPECT_NE(error.find("libmissing-one.so"), std::string::npos) << error;
    EXPECT_NE(error.find("libmissing-two.so"), std::string::npos) << error;
}

} // namespace
