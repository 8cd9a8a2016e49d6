# The library's layers. Every subsystem of src/ is an object library of its
# own that sees the headers of the layers it names below (and of theirs), and
# no others: an include that runs against the layering does not compile.
#
# Outside in (each may use what stands below it):
#   capi        the rs_* functions and their context table
#   facade      ServiceInterface, one per robot; streams, recorders, file tracks
#   motion      moves and their waits          services  I/O, conveyor, force control
#   core        request engine, session, pushes and events, control commands
#   transport   frames, connections, the receive pool
#   kinematics  the arm's model, forward and inverse kinematics, frames
#   protocol    wire schema, SDK records, payload codec
#   log         the log sink
#
# Shortcuts the system's own algorithms need:
#   transport -> protocol: a lost connection is reported as an event in the
#     codec's encoding, so that it reaches callbacks the way the controller's
#     do; this puts the codec below the connection.
#   capi -> transport, protocol: rs_decode_received_frame decodes a recorded
#     frame as the connection would.
# The Python module (src/python) stands on the public C interface only.
set(VV7_LAYER_DEPS_log "")
set(VV7_LAYER_DEPS_protocol log)
set(VV7_LAYER_DEPS_kinematics protocol)
set(VV7_LAYER_DEPS_transport protocol)
set(VV7_LAYER_DEPS_core transport kinematics)
set(VV7_LAYER_DEPS_motion core)
set(VV7_LAYER_DEPS_services core)
set(VV7_LAYER_DEPS_facade motion services)
set(VV7_LAYER_DEPS_capi facade)
set(VV7_LAYERS log protocol kinematics transport core motion services facade capi)

# Each layer's headers are reached through a folder of its own in the build
# tree that holds only a link to src/<layer>, so "core/X.h" is found only by
# the layers that link vv7_core.
set(VV7_LAYER_INCLUDE_ROOT ${CMAKE_BINARY_DIR}/layers)
function(vv7_layer_include_dir layer out)
  set(dir ${VV7_LAYER_INCLUDE_ROOT}/${layer})
  file(MAKE_DIRECTORY ${dir})
  if(NOT EXISTS ${dir}/${layer})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/src/${layer} ${dir}/${layer} SYMBOLIC)
  endif()
  set(${out} ${dir} PARENT_SCOPE)
endfunction()

# What every layer sees: the public headers, the generated ones, protobuf.
add_library(vv7_base INTERFACE)
target_include_directories(vv7_base INTERFACE ${CMAKE_SOURCE_DIR}/include ${VV7_GENERATED_INCLUDE})
target_include_directories(vv7_base SYSTEM INTERFACE ${Protobuf_INCLUDE_DIRS})
target_link_libraries(vv7_base INTERFACE protobuf::libprotobuf Threads::Threads)

# The generated message classes on their own: the library is built on them,
# and the simulator (sim/) links only them, never the library it tests.
add_library(verivovarov7_proto OBJECT ${VV7_PROTO_SRCS})
target_include_directories(verivovarov7_proto SYSTEM PUBLIC ${VV7_PROTO_OUT} ${Protobuf_INCLUDE_DIRS})
target_link_libraries(verivovarov7_proto PUBLIC protobuf::libprotobuf)
# Generated code is not ours to keep warning-clean.
set_source_files_properties(${VV7_PROTO_SRCS} PROPERTIES COMPILE_OPTIONS "-w")

set(VV7_LAYER_TARGETS)
foreach(layer ${VV7_LAYERS})
  file(GLOB_RECURSE layer_srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${layer}/*.cpp)
  add_library(vv7_${layer} OBJECT ${layer_srcs})
  vv7_layer_include_dir(${layer} layer_dir)
  target_include_directories(vv7_${layer} PUBLIC ${layer_dir})
  target_link_libraries(vv7_${layer} PUBLIC vv7_base)
  foreach(dep ${VV7_LAYER_DEPS_${layer}})
    target_link_libraries(vv7_${layer} PUBLIC vv7_${dep})
  endforeach()
  list(APPEND VV7_LAYER_TARGETS vv7_${layer})
endforeach()
target_link_libraries(vv7_protocol PUBLIC verivovarov7_proto)
target_link_libraries(vv7_capi PUBLIC vv7_transport vv7_protocol)

# The static library verivovarov7_core (tests, examples, benchmarks, the
# simulator's tests) holds every layer; through vv7_capi, which it links, its
# users see every layer's headers.
set(VV7_ALL_OBJECTS $<TARGET_OBJECTS:verivovarov7_proto>)
foreach(target ${VV7_LAYER_TARGETS})
  list(APPEND VV7_ALL_OBJECTS $<TARGET_OBJECTS:${target}>)
endforeach()
set(VV7_CORE_OBJECTS ${VV7_ALL_OBJECTS})
list(REMOVE_ITEM VV7_CORE_OBJECTS $<TARGET_OBJECTS:vv7_capi>)
add_library(verivovarov7_core STATIC ${VV7_CORE_OBJECTS})
# Linking vv7_capi adds its objects and, transitively, every layer's headers.
target_link_libraries(verivovarov7_core PUBLIC vv7_capi)
