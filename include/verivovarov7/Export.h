#pragma once

/* Export and C/C++ bridging macros of the public headers.
 *
 * The shared library is built with hidden visibility: only declarations
 * marked VV7_API are part of its interface. The records are plain structures
 * that C and C++ see with one layout; C++ finds them in the namespace
 * movri_robot_namespace, C in the global scope, under their short names
 * (Pos, JOINT1) and prefixed ones (vv7_Pos, VV7_JOINT1); a C program that
 * defines VV7_NO_SHORT_NAMES before including verivovarov7.h sees only the
 * prefixed names, for when the short ones collide with its own. */

#if defined(__GNUC__) || defined(__clang__)
#define VV7_API __attribute__((visibility("default")))
#define VV7_LOCAL __attribute__((visibility("hidden")))
#define VV7_PRINTF(format_index, first_arg) __attribute__((format(printf, format_index, first_arg)))
#else
#define VV7_API
#define VV7_LOCAL
#define VV7_PRINTF(format_index, first_arg)
#endif

#ifdef __cplusplus
#define VV7_RECORDS_BEGIN namespace movri_robot_namespace {
#define VV7_RECORDS_END }
/* A record type named from outside the namespace (in function declarations). */
#define VV7_REC(name) movri_robot_namespace::name
/* C++ fixes the enumerations at 32 bits so that every int32 value is valid;
 * C (before C23) cannot say so, and its enumerations are int-sized anyway
 * (checked below each record header). */
#define VV7_ENUM32 : int32_t
#define VV7_STATIC_ASSERT(condition, text) static_assert(condition, text)
#else
#define VV7_RECORDS_BEGIN
#define VV7_RECORDS_END
/* With VV7_NO_SHORT_NAMES the records' C names are only the prefixed ones. */
#ifdef VV7_NO_SHORT_NAMES
#define VV7_REC(name) vv7_##name
#else
#define VV7_REC(name) name
#endif
#define VV7_ENUM32
#define VV7_STATIC_ASSERT(condition, text) _Static_assert(condition, text)
#endif
