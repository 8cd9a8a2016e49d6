// C interface: the library's version.

#include "verivovarov7/verivovarov7.h"

const char* rs_get_library_version(void) { return VV7_VERSION_STRING; }
