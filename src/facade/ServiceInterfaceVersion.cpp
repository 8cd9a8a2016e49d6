// ServiceInterface: the library's version.

#include "facade/ServiceInterface.h"

const char* ServiceInterface::robotServiceGetLibraryVersion() { return VV7_VERSION_STRING; }
