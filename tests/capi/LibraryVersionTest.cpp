// The library's version: the headers' macros, the C function and the facade
// tell one version, in the form "MAJOR.MINOR.PATCH".

#include <gtest/gtest.h>

#include <string>

#include "verivovarov7/ServiceInterface.h"
#include "verivovarov7/verivovarov7.h"

namespace {

TEST(LibraryVersion, MacrosFunctionAndFacadeTellOneVersion) {
    // The numeric macros give the expected text; major 1, minor 2 and patch 3 give "1.2.3".
    const std::string fromNumbers = std::to_string(VV7_VERSION_MAJOR) + "." + std::to_string(VV7_VERSION_MINOR) +
                                    "." + std::to_string(VV7_VERSION_PATCH);
    // Both pointers are checked before a std::string is built from them, since building one from
    // null is undefined.
    ASSERT_NE(rs_get_library_version(), nullptr);
    ASSERT_NE(ServiceInterface::robotServiceGetLibraryVersion(), nullptr);
    const struct {
        const char* source;
        std::string text;
    } versions[] = {
        {"VV7_VERSION_STRING", VV7_VERSION_STRING},
        {"rs_get_library_version", rs_get_library_version()},
        {"ServiceInterface", ServiceInterface::robotServiceGetLibraryVersion()},
    };
    for (const auto& version : versions) {
        EXPECT_EQ(version.text, fromNumbers) << version.source;
    }
    // A major version of 0 is refused; minor and patch may be 0.
    EXPECT_GE(VV7_VERSION_MAJOR, 1);
    EXPECT_GE(VV7_VERSION_MINOR, 0);
    EXPECT_GE(VV7_VERSION_PATCH, 0);
}

}  // namespace
