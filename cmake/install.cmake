# What `cmake --install` (and `make install PREFIX=...`) puts in the prefix:
# the public headers, libkolvatwmv.so with its SONAME, the CMake package
# (target kolvatwmv::kolvatwmv), kolvatwmv.pc and the system profile file.
# The command and the Python module add their own rules.
include(CMakePackageConfigHelpers)

install(TARGETS kolvatwmv_shared EXPORT kolvatwmvTargets
  LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT runtime NAMELINK_COMPONENT devel
  INCLUDES DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}")
install(DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}/include/kolvatwmv" "${KOLVAT_GENERATED_INCLUDE_DIR}/kolvatwmv"
  DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}" COMPONENT devel FILES_MATCHING PATTERN "*.h")
install(FILES "${CMAKE_CURRENT_SOURCE_DIR}/data/WMSysPr9.prx"
  DESTINATION "${KOLVAT_INSTALL_DATADIR}" COMPONENT data)

install(EXPORT kolvatwmvTargets NAMESPACE kolvatwmv:: FILE kolvatwmvTargets.cmake
  DESTINATION "${KOLVAT_INSTALL_CMAKEDIR}" COMPONENT devel)
configure_package_config_file("${CMAKE_CURRENT_SOURCE_DIR}/cmake/kolvatwmvConfig.cmake.in"
  "${CMAKE_CURRENT_BINARY_DIR}/kolvatwmvConfig.cmake"
  INSTALL_DESTINATION "${KOLVAT_INSTALL_CMAKEDIR}" PATH_VARS CMAKE_INSTALL_INCLUDEDIR)
write_basic_package_version_file("${CMAKE_CURRENT_BINARY_DIR}/kolvatwmvConfigVersion.cmake"
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES "${CMAKE_CURRENT_BINARY_DIR}/kolvatwmvConfig.cmake" "${CMAKE_CURRENT_BINARY_DIR}/kolvatwmvConfigVersion.cmake"
  DESTINATION "${KOLVAT_INSTALL_CMAKEDIR}" COMPONENT devel)

# pkg-config: the prefix is found from the .pc file's own folder, so a moved
# prefix still resolves.
set(kolvat_pc_dir "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
file(RELATIVE_PATH KOLVAT_PC_TO_PREFIX "/kolvat-prefix/${kolvat_pc_dir}" "/kolvat-prefix")
string(REGEX REPLACE "/$" "" KOLVAT_PC_TO_PREFIX "${KOLVAT_PC_TO_PREFIX}")
configure_file("${CMAKE_CURRENT_SOURCE_DIR}/cmake/kolvatwmv.pc.in" "${CMAKE_CURRENT_BINARY_DIR}/kolvatwmv.pc" @ONLY)
install(FILES "${CMAKE_CURRENT_BINARY_DIR}/kolvatwmv.pc" DESTINATION "${kolvat_pc_dir}" COMPONENT devel)
