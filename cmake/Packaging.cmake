# The installable shared library libverivovarov7.so, its public headers, a
# CMake package (find_package(verivovarov7) -> verivovarov7::verivovarov7) and
# a pkg-config file.

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The same objects as verivovarov7_core; the version script keeps protobuf and
# the library's internals out of the dynamic symbol table.
set(VV7_EXPORT_MAP ${CMAKE_CURRENT_LIST_DIR}/verivovarov7.map)
add_library(verivovarov7_shared SHARED $<TARGET_OBJECTS:verivovarov7_objects>)
target_link_libraries(verivovarov7_shared PRIVATE protobuf::libprotobuf Threads::Threads)
target_link_options(verivovarov7_shared PRIVATE "LINKER:--version-script=${VV7_EXPORT_MAP}")
target_include_directories(verivovarov7_shared INTERFACE
  $<BUILD_INTERFACE:${CMAKE_SOURCE_DIR}/include>
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
set_target_properties(verivovarov7_shared PROPERTIES
  OUTPUT_NAME verivovarov7
  EXPORT_NAME verivovarov7
  VERSION ${PROJECT_VERSION}
  SOVERSION ${PROJECT_VERSION_MAJOR}
  LINK_DEPENDS ${VV7_EXPORT_MAP})

set(VV7_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/verivovarov7)
install(TARGETS verivovarov7_shared EXPORT verivovarov7Targets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/include/verivovarov7
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT verivovarov7Targets NAMESPACE verivovarov7:: DESTINATION ${VV7_CMAKE_DIR})

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/verivovarov7Config.cmake.in
  ${CMAKE_BINARY_DIR}/verivovarov7Config.cmake INSTALL_DESTINATION ${VV7_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/verivovarov7ConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/verivovarov7Config.cmake ${CMAKE_BINARY_DIR}/verivovarov7ConfigVersion.cmake
  DESTINATION ${VV7_CMAKE_DIR})

# The prefix is found from the .pc file's own place, so `cmake --install --prefix` anywhere works.
file(RELATIVE_PATH VV7_PC_TO_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
configure_file(${CMAKE_CURRENT_LIST_DIR}/verivovarov7.pc.in ${CMAKE_BINARY_DIR}/verivovarov7.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/verivovarov7.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
