// C and C++ see the records of the C interface with one layout: the sizes,
// alignments and member offsets a C11 compiler gives them (CRecordLayout.c)
// are those of the C++ build.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "capi/CRecordLayoutList.h"
#include "verivovarov7/verivovarov7.h"

extern "C" const size_t vv7_c_record_layout[];
extern "C" const size_t vv7_c_member_offsets[];

namespace {

using namespace movri_robot_namespace;

struct Measure {
    std::string name;
    size_t value;
};

#define VV7_CXX_SIZE(type) {#type " size", sizeof(type)}, {#type " alignment", alignof(type)},
#define VV7_CXX_OFFSET(type, member) {#type "::" #member, offsetof(type, member)},

const std::vector<Measure> kCxxLayout = {VV7_RECORD_TYPES(VV7_CXX_SIZE)};
const std::vector<Measure> kCxxOffsets = {VV7_RECORD_MEMBERS(VV7_CXX_OFFSET)};

void expectSameAsC(const std::vector<Measure>& cxx, const size_t* c) {
    for (size_t i = 0; i < cxx.size(); ++i) {
        EXPECT_EQ(c[i], cxx[i].value) << cxx[i].name << ": C and C++ differ";
    }
}

TEST(CRecordLayoutTest, RecordsHaveTheSameSizeAndAlignmentInC) {
    ASSERT_GT(kCxxLayout.size(), 80u);
    expectSameAsC(kCxxLayout, vv7_c_record_layout);
}

TEST(CRecordLayoutTest, MembersHaveTheSameOffsetsInC) {
    ASSERT_GT(kCxxOffsets.size(), 150u);
    expectSameAsC(kCxxOffsets, vv7_c_member_offsets);
}

}  // namespace
