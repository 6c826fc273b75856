# The release a user carries to the host's PC, one zip made by CPack:
#
#   Tamaro-1-08-VERSION-win32/
#     README-Windows.txt   the readme for the host's PC (docs/README-Windows.txt)
#     host/                what goes into the host's folder: the plug-in and
#                          the C++ runtime it shares with the host
#     tools/               the probe, the simulated card, the tracer and what
#                          they need:
#                          our build of the host's two libraries and the runtime
#
# VERSION is the one every file's version resource carries (TAMA_VERSION).
# Nothing else is installed: no test program, benchmark or import library.

set(TAMA_RELEASE_NAME Tamaro${TAMA_FRAMEWORK_SUFFIX}-${TAMA_VERSION}-win32)

install(FILES $<TARGET_FILE:${TAMA_PLUGIN}> ${TAMA_RUNTIME_FILES} DESTINATION host)
install(FILES $<TARGET_FILE:tamaro-probe> $<TARGET_FILE:TamaroSimCard> $<TARGET_FILE:TamaroTrace>
              $<TARGET_FILE:KCGen${TAMA_FRAMEWORK_SUFFIX}>
              $<TARGET_FILE:KCVs${TAMA_FRAMEWORK_SUFFIX}> ${TAMA_RUNTIME_FILES}
        DESTINATION tools)

# The readme written for the host's PC, with its version, in Windows line ends.
file(READ ${PROJECT_SOURCE_DIR}/docs/README-Windows.txt readme)
string(CONFIGURE "${readme}" readme @ONLY)
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/release/README-Windows.txt CONTENT "${readme}" NEWLINE_STYLE CRLF)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/README-Windows.txt)
install(FILES ${CMAKE_BINARY_DIR}/release/README-Windows.txt DESTINATION .)

# The installed files without their debugging information, which is most of
# their size.
install(CODE "
    file(GLOB installed \"\${CMAKE_INSTALL_PREFIX}/host/*\" \"\${CMAKE_INSTALL_PREFIX}/tools/*\")
    foreach(file IN LISTS installed)
        execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-debug \"\${file}\" COMMAND_ERROR_IS_FATAL ANY)
    endforeach()")

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME Tamaro${TAMA_FRAMEWORK_SUFFIX})
set(CPACK_PACKAGE_VERSION ${TAMA_VERSION})
set(CPACK_PACKAGE_FILE_NAME ${TAMA_RELEASE_NAME})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
include(CPack)
