# The installable library and its Debian packages.
#
# cmake --install puts in place: the shared library libverivovarov7.so.1 and
# the static libverivovarov7.a, the public headers (C and C++), a CMake package
# (find_package(verivovarov7) -> verivovarov7::verivovarov7, and
# verivovarov7::verivovarov7_static), a pkg-config file, the Python module with
# its stubs, and robot-sim with its viewer page. `cpack` (make package) turns
# the four install components into Debian packages:
#   lib    -> libverivovarov7-1        the shared library
#   dev    -> libverivovarov7-dev      headers, CMake package, pkg-config file, static library
#   python -> python3-verivovarov7     the module (on the shared library), stubs, package vv7
#   sim    -> verivovarov7-sim         robot-sim and its browser page

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The library's objects are compiled with hidden visibility: the shared library
# exports only what the public headers mark VV7_API (the rs_* functions, the
# ServiceInterface class, get_robot_service). The version script also keeps
# the weak copies of standard-library templates out of the dynamic symbol table.
set_target_properties(verivovarov7_objects PROPERTIES
  C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
set(VV7_EXPORT_MAP ${CMAKE_CURRENT_LIST_DIR}/verivovarov7.map)
add_library(verivovarov7_shared SHARED $<TARGET_OBJECTS:verivovarov7_objects>)
target_link_libraries(verivovarov7_shared PRIVATE protobuf::libprotobuf Threads::Threads)
target_link_options(verivovarov7_shared PRIVATE "LINKER:--version-script=${VV7_EXPORT_MAP}" "LINKER:--as-needed")
target_include_directories(verivovarov7_shared INTERFACE
  $<BUILD_INTERFACE:${CMAKE_SOURCE_DIR}/include>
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
install(DIRECTORY ${CMAKE_SOURCE_DIR}/include/verivovarov7
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev)
install(EXPORT verivovarov7Targets NAMESPACE verivovarov7:: DESTINATION ${VV7_CMAKE_DIR} COMPONENT dev)

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/verivovarov7Config.cmake.in
  ${CMAKE_BINARY_DIR}/verivovarov7Config.cmake INSTALL_DESTINATION ${VV7_CMAKE_DIR}
  PATH_VARS CMAKE_INSTALL_LIBDIR CMAKE_INSTALL_INCLUDEDIR)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/verivovarov7ConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/verivovarov7Config.cmake ${CMAKE_BINARY_DIR}/verivovarov7ConfigVersion.cmake
  DESTINATION ${VV7_CMAKE_DIR} COMPONENT dev)

# The prefix is found from the .pc file's own place, so `cmake --install --prefix` anywhere works.
file(RELATIVE_PATH VV7_PC_TO_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
configure_file(${CMAKE_CURRENT_LIST_DIR}/verivovarov7.pc.in ${CMAKE_BINARY_DIR}/verivovarov7.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/verivovarov7.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)

# ---- Debian packages ---------------------------------------------------------

set(VV7_DEB_LIB libverivovarov7-${PROJECT_VERSION_MAJOR})
set(VV7_DEB_DEV libverivovarov7-dev)
set(VV7_DEB_PYTHON python3-verivovarov7)
set(VV7_DEB_SIM verivovarov7-sim)

# Compressed without a time stamp, so that packages built twice are alike.
function(vv7_gzip file)
  execute_process(COMMAND gzip -9nf ${file} RESULT_VARIABLE gzip_result)
  if(NOT gzip_result EQUAL 0)
    message(FATAL_ERROR "gzip failed on ${file}")
  endif()
endfunction()

# Every package carries its copyright file and changelog.
function(vv7_package_docs component package extra_copyright)
  set(doc_dir ${CMAKE_BINARY_DIR}/package-docs/${package})
  file(READ ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/debian/copyright copyright)
  if(extra_copyright)
    file(READ ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/debian/${extra_copyright} extra)
    string(APPEND copyright "\n${extra}")
  endif()
  file(WRITE ${doc_dir}/copyright "${copyright}")
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/debian/changelog.in ${doc_dir}/changelog @ONLY)
  vv7_gzip(${doc_dir}/changelog)
  install(FILES ${doc_dir}/copyright ${doc_dir}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
endfunction()
vv7_package_docs(lib ${VV7_DEB_LIB} "")
vv7_package_docs(dev ${VV7_DEB_DEV} "")
vv7_package_docs(python ${VV7_DEB_PYTHON} "")
vv7_package_docs(sim ${VV7_DEB_SIM} copyright-web)

# The Python module and robot-sim are defined further on (src/python, sim):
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
    endif()
  endif()
  if(TARGET robot-sim)
    install(TARGETS robot-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT sim)
    set(man_page ${CMAKE_BINARY_DIR}/package-docs/robot-sim.1)
    configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/debian/robot-sim.1 ${man_page} COPYONLY)
    vv7_gzip(${man_page})
    install(FILES ${man_page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT sim)
    # The page and the parts of its npm libraries that robot-sim serves
    # (sim/web/node_modules, installed by scripts/install-deps.sh).
    set(web ${CMAKE_SOURCE_DIR}/sim/web)
    set(web_dest ${VV7_SIM_SHARE_DIR}/web)
    install(DIRECTORY ${web}/page DESTINATION ${web_dest} COMPONENT sim)
    foreach(part three/build three/examples/jsm uplot/dist)
      get_filename_component(parent ${part} DIRECTORY)
      install(DIRECTORY ${web}/node_modules/${part} DESTINATION ${web_dest}/node_modules/${parent}
        COMPONENT sim)
    endforeach()
    install(FILES ${web}/node_modules/three/LICENSE DESTINATION ${web_dest}/node_modules/three COMPONENT sim)
    install(FILES ${web}/node_modules/uplot/LICENSE DESTINATION ${web_dest}/node_modules/uplot COMPONENT sim)
  endif()
  include(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/DebianPackages.cmake)
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL vv7_install_programs)
