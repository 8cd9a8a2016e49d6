// ServiceInterface: the library's version.

#include "facade/ServiceInterfaceInternal.h"

using namespace verivovarov7::detail;

const char* ServiceInterface::robotServiceGetLibraryVersion() { return VV7_VERSION_STRING; }
