# The installable library.
#
# cmake --install puts in place: the shared library libverivovarov7.so.1 and
# the static libverivovarov7.a, the public headers (C and C++, with the
# generated Version.h), a CMake package (find_package(verivovarov7) ->
# verivovarov7::verivovarov7, and verivovarov7::verivovarov7_static), a
# pkg-config file, the C interface's manual page, the Python module with its
# stubs, robot-sim with its manual page and viewer page, and robot-gateway with
# its manual page, systemd unit, example configuration and fleet page. Install
# components:
#   lib     the shared library
#   dev     headers, CMake package, pkg-config file, static library, manual pages (3)
#   python  the module, its stubs, package vv7
#   sim     robot-sim, its manual page, its browser page
#   gateway robot-gateway, its manual page, its systemd unit (VV7_SYSTEMD_UNIT_DIR),
#           its commented example configuration (share/doc/verivovarov7-gateway/
#           examples/robot-gateway.conf, where its manual page and unit point)
#           and the fleet page (share/verivovarov7-gateway/web); only in a tree
#           that builds the gateway (libmosquitto-dev installed)
# The Debian packages (debian/, `make package`) are cut from this installation.

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The library's objects are compiled with hidden visibility: the shared library
# exports only what the public headers mark VV7_API (the rs_* functions, the
# ServiceInterface class, get_robot_service). The version script also keeps
# the weak copies of standard-library templates out of the dynamic symbol table.
set_target_properties(verivovarov7_objects verivovarov7_proto PROPERTIES
  C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
set(VV7_EXPORT_MAP ${CMAKE_CURRENT_LIST_DIR}/verivovarov7.map)
add_library(verivovarov7_shared SHARED $<TARGET_OBJECTS:verivovarov7_objects> $<TARGET_OBJECTS:verivovarov7_proto>)
target_link_libraries(verivovarov7_shared PRIVATE protobuf::libprotobuf Threads::Threads)
target_link_options(verivovarov7_shared PRIVATE "LINKER:--version-script=${VV7_EXPORT_MAP}" "LINKER:--as-needed")
target_include_directories(verivovarov7_shared INTERFACE
  $<BUILD_INTERFACE:${CMAKE_SOURCE_DIR}/include>
  $<BUILD_INTERFACE:${VV7_GENERATED_INCLUDE}>
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
set_target_properties(verivovarov7_shared PROPERTIES
  OUTPUT_NAME verivovarov7
  EXPORT_NAME verivovarov7
  VERSION ${PROJECT_VERSION}
  SOVERSION ${PROJECT_VERSION_MAJOR}
  LINK_DEPENDS ${VV7_EXPORT_MAP})

# Debian's layout: libraries are data, not programs; Python modules of every
# Python 3 version live in one folder.
set(VV7_LIBRARY_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
set(VV7_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/verivovarov7)
set(VV7_PYTHON_DIR lib/python3/dist-packages)
set(VV7_SIM_SHARE_DIR ${CMAKE_INSTALL_DATADIR}/verivovarov7-sim)
set(VV7_GATEWAY_SHARE_DIR ${CMAKE_INSTALL_DATADIR}/verivovarov7-gateway)
set(VV7_GATEWAY_EXAMPLES_DIR ${CMAKE_INSTALL_DATADIR}/doc/verivovarov7-gateway/examples)
# Relative: below the prefix. The Debian packages use /lib/systemd/system, where
# Debian 12's debhelper looks for the units whose maintainer scripts it writes.
set(VV7_SYSTEMD_UNIT_DIR lib/systemd/system CACHE STRING "Where robot-gateway.service is installed")

# Where robot-sim finds its page unless told otherwise: the source tree, or for
# the packages the folder the page is installed to.
option(VV7_SIM_INSTALLED_WEB_ROOT "robot-sim serves the installed page by default (packages)" OFF)
if(VV7_SIM_INSTALLED_WEB_ROOT)
  set(VV7_SIM_WEB_ROOT ${CMAKE_INSTALL_FULL_DATADIR}/verivovarov7-sim/web)
else()
  set(VV7_SIM_WEB_ROOT ${CMAKE_SOURCE_DIR}/sim/web)
endif()

install(TARGETS verivovarov7_shared EXPORT verivovarov7Targets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} PERMISSIONS ${VV7_LIBRARY_PERMISSIONS}
    COMPONENT lib NAMELINK_COMPONENT dev)
# The static library: the same objects, for programs that carry the library in
# themselves (they link protobuf and threads as well).
install(FILES $<TARGET_FILE:verivovarov7_core> DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RENAME libverivovarov7.a COMPONENT dev)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/include/verivovarov7 ${VV7_GENERATED_INCLUDE}/verivovarov7
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev)
install(EXPORT verivovarov7Targets NAMESPACE verivovarov7:: DESTINATION ${VV7_CMAKE_DIR} COMPONENT dev)

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/verivovarov7Config.cmake.in
  ${CMAKE_BINARY_DIR}/verivovarov7Config.cmake INSTALL_DESTINATION ${VV7_CMAKE_DIR}
  PATH_VARS CMAKE_INSTALL_LIBDIR CMAKE_INSTALL_INCLUDEDIR)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/verivovarov7ConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/verivovarov7Config.cmake ${CMAKE_BINARY_DIR}/verivovarov7ConfigVersion.cmake
  DESTINATION ${VV7_CMAKE_DIR} COMPONENT dev)

# The pkg-config file names the installation prefix (pkg-config
# --define-variable=prefix=DIR serves a copy installed elsewhere).
configure_file(${CMAKE_CURRENT_LIST_DIR}/verivovarov7.pc.in ${CMAKE_BINARY_DIR}/verivovarov7.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/verivovarov7.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)

# The C interface's manual page, generated from the header's comments.
set(VV7_CAPI_HEADER ${CMAKE_SOURCE_DIR}/include/verivovarov7/verivovarov7.h)
set(VV7_CAPI_MAN ${CMAKE_BINARY_DIR}/man/verivovarov7.3)
add_custom_command(OUTPUT ${VV7_CAPI_MAN}
  COMMAND ${VV7_DOC_PYTHON} ${CMAKE_SOURCE_DIR}/docs/man/gen_capi_man.py ${VV7_CAPI_HEADER}
    ${PROJECT_VERSION} ${VV7_CAPI_MAN}
  DEPENDS ${VV7_CAPI_HEADER} ${CMAKE_SOURCE_DIR}/docs/man/gen_capi_man.py
  COMMENT "Generating the manual page verivovarov7(3) from verivovarov7.h")
add_custom_target(vv7_manual ALL DEPENDS ${VV7_CAPI_MAN})
install(FILES ${VV7_CAPI_MAN} DESTINATION ${CMAKE_INSTALL_MANDIR}/man3 COMPONENT dev)

# The files of the viewer page's npm libraries (sim/web/node_modules, installed
# by scripts/install-deps.sh) that the page loads: three's module build and its
# orbit controls, uPlot's module build and style sheet. (Their licences are
# listed in the packages' copyright file.)
set(VV7_SIM_WEB_LIBRARY_FILES
  three/build/three.module.js
  three/build/three.core.js
  three/examples/jsm/controls/OrbitControls.js
  uplot/dist/uPlot.esm.js
  uplot/dist/uPlot.min.css)
# The fleet page's (gateway/web/node_modules): the MQTT library's browser build.
set(VV7_GATEWAY_WEB_LIBRARY_FILES mqtt/dist/mqtt.min.js)

# vv7_install_web_page(SOURCE DESTINATION COMPONENT FILES...): a page folder (SOURCE/page)
# and, of its npm libraries (SOURCE/node_modules), the FILES it loads.
function(vv7_install_web_page source destination component)
  install(DIRECTORY ${source}/page DESTINATION ${destination} COMPONENT ${component})
  foreach(file ${ARGN})
    get_filename_component(dir ${file} DIRECTORY)
    install(FILES ${source}/node_modules/${file} DESTINATION ${destination}/node_modules/${dir}
      COMPONENT ${component})
  endforeach()
endfunction()

# The Python module, robot-sim and robot-gateway are defined further on (src/python, sim, gateway):
# their install rules run once the top-level directory has been read.
function(vv7_install_programs)
  if(TARGET verivovarov7)
    install(TARGETS verivovarov7 LIBRARY DESTINATION ${VV7_PYTHON_DIR}
      PERMISSIONS ${VV7_LIBRARY_PERMISSIONS} COMPONENT python)
    install(FILES ${CMAKE_SOURCE_DIR}/src/python/verivovarov7.pyi DESTINATION ${VV7_PYTHON_DIR} COMPONENT python)
    # The pure-Python package on top of the module, where the tree has it: as
    # the build stages it (with its generated files) when it does, else as written.
    if(TARGET vv7_package)
      set(vv7_dir ${CMAKE_BINARY_DIR}/vv7)
    elseif(EXISTS ${CMAKE_SOURCE_DIR}/src/python/vv7/__init__.py)
      set(vv7_dir ${CMAKE_SOURCE_DIR}/src/python/vv7)
    endif()
    if(vv7_dir)
      install(DIRECTORY ${vv7_dir} DESTINATION ${VV7_PYTHON_DIR} COMPONENT python
        PATTERN __pycache__ EXCLUDE PATTERN "*.pyc" EXCLUDE)
      install(PROGRAMS ${CMAKE_SOURCE_DIR}/src/python/vv7-command RENAME vv7
        DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT python)
      install(FILES ${CMAKE_SOURCE_DIR}/docs/man/vv7.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT python)
    endif()
  endif()
  if(TARGET robot-sim)
    install(TARGETS robot-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT sim)
    install(FILES ${CMAKE_SOURCE_DIR}/docs/man/robot-sim.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT sim)
    vv7_install_web_page(${CMAKE_SOURCE_DIR}/sim/web ${VV7_SIM_SHARE_DIR}/web sim ${VV7_SIM_WEB_LIBRARY_FILES})
  endif()
  if(TARGET robot-gateway)
    set(gateway ${CMAKE_SOURCE_DIR}/gateway)
    install(TARGETS robot-gateway RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT gateway)
    install(FILES ${gateway}/robot-gateway.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT gateway)
    # Installed, not enabled: whoever installs it enables it (the packages never do).
    install(FILES ${gateway}/robot-gateway.service DESTINATION ${VV7_SYSTEMD_UNIT_DIR} COMPONENT gateway)
    install(FILES ${gateway}/robot-gateway.conf.example RENAME robot-gateway.conf
      DESTINATION ${VV7_GATEWAY_EXAMPLES_DIR} COMPONENT gateway)
    vv7_install_web_page(${gateway}/web ${VV7_GATEWAY_SHARE_DIR}/web gateway ${VV7_GATEWAY_WEB_LIBRARY_FILES})
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL vv7_install_programs)
