# Read by cpack once per package it makes (CPACK_PROJECT_CONFIG_FILE):
# picks the components that go into that package.
if(CPACK_GENERATOR STREQUAL "DEB")
  # Debian keeps the licence in its own copyright file, beside the changelog.
  set(CPACK_COMPONENTS_ALL Unspecified debian)
  set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY OFF)

  # The changelog is written by hand; a release whose version it does not
  # name would ship a changelog that says nothing about it.
  file(STRINGS "${CPACK_HOTKEY_LISTER_CHANGELOG}" changelog_top LIMIT_COUNT 1)
  if(NOT changelog_top MATCHES "^hotkey-lister \\(${CPACK_PACKAGE_VERSION}\\) ")
    message(FATAL_ERROR "packaging/changelog does not begin with version "
      "${CPACK_PACKAGE_VERSION}: add an entry for it")
  endif()
else()
  set(CPACK_COMPONENTS_ALL Unspecified archive)
  # Unpacked, an archive makes one folder named after it, as without
  # components.
  set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
endif()
