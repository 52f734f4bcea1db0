# Packs the four data blocks of resources/ into one generated C++ source that is
# compiled into the library. resgen is a host tool built first; it reruns when
# it or any source changes and fails the build on a malformed source.
set(TAGWELL_RESOURCE_INPUTS
  ${CMAKE_SOURCE_DIR}/resources/messages.txt
  ${CMAKE_SOURCE_DIR}/resources/genres.txt
  ${CMAKE_SOURCE_DIR}/resources/catalogue.txt
  ${CMAKE_SOURCE_DIR}/resources/ribbon.xml)
set(TAGWELL_RESOURCE_OUTPUT ${CMAKE_BINARY_DIR}/generated/packed_resource_data.cpp)

add_executable(tagwell_resgen ${CMAKE_SOURCE_DIR}/resources/resgen.cpp)
target_include_directories(tagwell_resgen PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_compile_options(tagwell_resgen PRIVATE ${TAGWELL_WARNINGS})
target_link_libraries(tagwell_resgen PRIVATE ZLIB::ZLIB)

file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/generated)
add_custom_command(
  OUTPUT ${TAGWELL_RESOURCE_OUTPUT}
  COMMAND tagwell_resgen ${TAGWELL_RESOURCE_INPUTS} ${TAGWELL_RESOURCE_OUTPUT}
  DEPENDS tagwell_resgen ${TAGWELL_RESOURCE_INPUTS}
  COMMENT "Packing the data blocks of resources/"
  VERBATIM)

set(TAGWELL_RESOURCE_SOURCES ${TAGWELL_RESOURCE_OUTPUT})
