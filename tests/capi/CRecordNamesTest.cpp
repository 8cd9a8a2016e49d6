// C programs see the records under short and prefixed names, or (with
// VV7_NO_SHORT_NAMES) under the prefixed ones only, next to their own names
// that collide with the short ones: both compute what C++ computes.

#include <gtest/gtest.h>

#include "capi/CapiTestSupport.h"

extern "C" int vv7_c_hidden_names_forward_kin(double* xyz, int* own);
extern "C" int vv7_c_both_names_forward_kin(double* xyz, int* own);

namespace {

namespace mvr = movri_robot_namespace;

TEST(CRecordNames, PrefixedNamesComputeWhatCxxComputes) {
    RSHD handle = 0;
    ASSERT_EQ(rs_create_context(&handle), 0);
    const mvr::JointParam joints{{0.2, -0.3, 1.4, 0.2, 1.5, 0.1}};
    mvr::wayPoint_S expected{};
    ASSERT_EQ(rs_forward_kin(handle, &joints, &expected), 0);
    rs_destory_context(handle);

    const struct {
        const char* program;
        int (*run)(double*, int*);
        int own;  // what the program's own colliding names add up to (0: it has none)
    } programs[] = {
        {"VV7_NO_SHORT_NAMES", vv7_c_hidden_names_forward_kin, 71 + 72 + 73 + 3},
        {"short and prefixed names", vv7_c_both_names_forward_kin, 0},
    };
    for (const auto& program : programs) {
        double xyz[3] = {};
        int own[2] = {-1, -1};
        EXPECT_EQ(program.run(xyz, own), 0) << program.program;
        EXPECT_EQ(xyz[0], expected.cartPos.x) << program.program;
        EXPECT_EQ(xyz[1], expected.cartPos.y) << program.program;
        EXPECT_EQ(xyz[2], expected.cartPos.z) << program.program;
        EXPECT_EQ(own[0], program.own) << program.program;
        EXPECT_EQ(own[1], static_cast<int>(mvr::JOINT1) + static_cast<int>(mvr::ARC) + static_cast<int>(mvr::RcSuccess))
            << program.program;
    }
}

}  // namespace
