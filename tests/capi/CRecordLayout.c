/* The records of the C interface as a C11 compiler lays them out: size and
 * alignment of every record and enumeration, offset of every member. Compared
 * with the C++ layout by CRecordLayoutTest.cpp. */
#include <stdalign.h>
#include <stddef.h>

#include <verivovarov7/verivovarov7.h>

#include "capi/CRecordLayoutList.h"

#define VV7_C_SIZE(type) sizeof(type), alignof(type),
#define VV7_C_OFFSET(type, member) offsetof(type, member),

const size_t vv7_c_record_layout[] = {VV7_RECORD_TYPES(VV7_C_SIZE) 0};
const size_t vv7_c_member_offsets[] = {VV7_RECORD_MEMBERS(VV7_C_OFFSET) 0};
