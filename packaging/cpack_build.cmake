# Run by cpack before it installs the files to package (CPACK_INSTALL_SCRIPTS):
# builds what the packages hold and nothing more, where the install target
# would build `all`, every test, benchmark and fuzz target with it.
execute_process(COMMAND "${CPACK_KROMATIX_CMAKE}" --build "${CPACK_KROMATIX_BUILD_FOLDER}"
                        --target ${CPACK_KROMATIX_TARGETS}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "building ${CPACK_KROMATIX_TARGETS} for the package failed: ${status}")
endif()
