# The Debian package of robot-gateway, verivovarov7-gateway: the program and its manual page, a
# systemd unit (installed, never enabled: it also waits for
# /etc/verivovarov7/robot-gateway.conf), a commented example configuration and
# the fleet page with its MQTT library. Included by DebianPackages.cmake before
# CPack; nothing happens in a tree without the gateway (no libmosquitto-dev).
if(NOT TARGET robot-gateway)
  return()
endif()

set(VV7_DEB_GATEWAY verivovarov7-gateway)
set(gateway_src ${CMAKE_SOURCE_DIR}/gateway)
install(TARGETS robot-gateway RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT gateway)
install(FILES ${gateway_src}/robot-gateway.service DESTINATION lib/systemd/system COMPONENT gateway)
install(FILES ${gateway_src}/robot-gateway.conf.example RENAME robot-gateway.conf
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${VV7_DEB_GATEWAY}/examples COMPONENT gateway)
set(gateway_web ${CMAKE_INSTALL_DATADIR}/${VV7_DEB_GATEWAY}/web)
install(DIRECTORY ${gateway_src}/web/page DESTINATION ${gateway_web} COMPONENT gateway)
install(FILES ${gateway_src}/web/node_modules/mqtt/dist/mqtt.min.js
  DESTINATION ${gateway_web}/node_modules/mqtt/dist COMPONENT gateway)
install(FILES ${gateway_src}/web/node_modules/mqtt/LICENSE.md
  DESTINATION ${gateway_web}/node_modules/mqtt COMPONENT gateway)
set(gateway_man ${CMAKE_BINARY_DIR}/package-docs/robot-gateway.1)
configure_file(${gateway_src}/robot-gateway.1 ${gateway_man} COPYONLY)
vv7_gzip(${gateway_man})
install(FILES ${gateway_man}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT gateway)
vv7_package_docs(gateway ${VV7_DEB_GATEWAY} copyright-gateway-web)

list(APPEND CPACK_COMPONENTS_ALL gateway)
set(CPACK_DEBIAN_GATEWAY_PACKAGE_NAME ${VV7_DEB_GATEWAY})
set(CPACK_DEBIAN_GATEWAY_PACKAGE_SECTION net)
set(CPACK_DEBIAN_GATEWAY_PACKAGE_SUGGESTS "mosquitto, mosquitto-clients")
set(CPACK_COMPONENT_GATEWAY_DESCRIPTION "publishes the robot arms of a cell to an MQTT broker
robot-gateway logs in to each six-axis arm of a cell and publishes its online
flag, state, joints and events to an MQTT broker, read-only unless a robot
is configured to take stop commands. A systemd unit (not enabled) and a
static fleet page for MQTT over WebSockets come with it.")
