# Read by cpack once for each generator it runs. The Debian package alone
# holds the lintian override: its install component `debian`, which a plain
# `cmake --install` leaves out, is installed after the project's own entry
# "BUILD;kromatix;ALL;/" for the DEB generator only.
list(SUBLIST CPACK_INSTALL_CMAKE_PROJECTS 0 4 kromatix_install_entry)
list(GET kromatix_install_entry 0 kromatix_build_folder)
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_INSTALL_CMAKE_PROJECTS ${kromatix_install_entry} "${kromatix_build_folder}" kromatix debian /)
else()
  set(CPACK_INSTALL_CMAKE_PROJECTS ${kromatix_install_entry})
endif()
