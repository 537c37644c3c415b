include(CMakePackageConfigHelpers)

install(TARGETS tarvik-sound-jni EXPORT TarvikTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
if(TARGET qorvel)
  install(TARGETS qorvel LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
endif()
if(TARGET mirdek)
  install(TARGETS mirdek RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(DIRECTORY include/tarvik DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

install(EXPORT TarvikTargets NAMESPACE Tarvik:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Tarvik)
configure_package_config_file(cmake/TarvikConfig.cmake.in
  ${PROJECT_BINARY_DIR}/TarvikConfig.cmake INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Tarvik)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/TarvikConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/TarvikConfig.cmake ${PROJECT_BINARY_DIR}/TarvikConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Tarvik)

configure_file(cmake/tarvik-sound-jni.pc.in ${PROJECT_BINARY_DIR}/tarvik-sound-jni.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/tarvik-sound-jni.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
