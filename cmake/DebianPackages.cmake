# CPack settings of the four Debian packages (see Packaging.cmake); `cpack` in
# a Release tree configured with -DCMAKE_INSTALL_PREFIX=/usr builds them.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME verivovarov7)
set(CPACK_PACKAGE_VENDOR "verivovarov7 developers")
set(CPACK_PACKAGE_CONTACT "verivovarov7 developers <robot-client@verivovarov7.org>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL lib dev python sim)
set(CPACK_DEB_COMPONENT_INSTALL ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://verivovarov7.org/")
# Run-time dependencies from the ELF files themselves (dpkg-shlibdeps); the
# library's own packages depend on each other at exactly this version.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR})
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)

set(CPACK_DEBIAN_LIB_PACKAGE_NAME ${VV7_DEB_LIB})
set(CPACK_DEBIAN_LIB_PACKAGE_SECTION libs)
# The shlibs file tells dpkg-shlibdeps of other packages what a program linked
# with libverivovarov7.so.1 needs (only the library has a SONAME); the trigger
# refreshes the linker cache.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_LIB_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_LIST_DIR}/debian/libverivovarov7/triggers)
set(CPACK_COMPONENT_LIB_DESCRIPTION "client library for a six-axis industrial robot arm
Connects over TCP to the arm's controller, logs in, moves and controls the
arm, reads and writes its I/O and computes its kinematics locally.
.
This package holds the shared library.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME ${VV7_DEB_DEV})
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_DEV_DEPENDS lib)
# The static library needs the protocol-buffer runtime at link time.
set(CPACK_DEBIAN_DEV_PACKAGE_RECOMMENDS "libprotobuf-dev")
set(CPACK_COMPONENT_DEV_DESCRIPTION "client library for a six-axis robot arm - development files
Connects over TCP to the arm's controller, logs in, moves and controls the
arm, reads and writes its I/O and computes its kinematics locally.
.
This package holds the C and C++ headers, the CMake package
(find_package(verivovarov7)), the pkg-config file and the static library.")

set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME ${VV7_DEB_PYTHON})
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
set(CPACK_COMPONENT_PYTHON_DEPENDS lib)
# The module is built for this interpreter version only.
if(TARGET verivovarov7)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  math(EXPR vv7_python_next "${Python3_VERSION_MINOR} + 1")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
    "python3 (>= ${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR}~), python3 (<< ${Python3_VERSION_MAJOR}.${vv7_python_next})")
endif()
# Byte-compiled on installation, cleaned up on removal.
set(CPACK_DEBIAN_PYTHON_PACKAGE_CONTROL_EXTRA
  ${CMAKE_CURRENT_LIST_DIR}/debian/python3-verivovarov7/postinst
  ${CMAKE_CURRENT_LIST_DIR}/debian/python3-verivovarov7/prerm)
set(CPACK_COMPONENT_PYTHON_DESCRIPTION "client library for a six-axis robot arm - Python 3 module
Connects over TCP to the arm's controller, logs in, moves and controls the
arm, reads and writes its I/O and computes its kinematics locally.
.
This package holds the Python module verivovarov7 with its type stubs, and
the package vv7 built on it where present.")

set(CPACK_DEBIAN_SIM_PACKAGE_NAME ${VV7_DEB_SIM})
set(CPACK_DEBIAN_SIM_PACKAGE_SECTION misc)
set(CPACK_COMPONENT_SIM_DESCRIPTION "simulated controller of a six-axis robot arm
robot-sim answers the arm controller's protocol on 127.0.0.1, so programs
built on the verivovarov7 library can be tried without an arm, and serves a
live view of the simulated arm to a browser.")

include(${CMAKE_CURRENT_LIST_DIR}/GatewayPackage.cmake)
include(CPack)
