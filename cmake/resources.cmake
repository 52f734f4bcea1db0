# Packs the four data blocks of resources/ into one generated C++ source that is
# compiled into the library, and writes the generated frame column header
# (tags/frame_columns.h under generated/). resgen is a host tool built first; it
# reruns when it or any source changes and fails the build on a malformed source.
set(TAGWELL_RESOURCE_INPUTS
  ${CMAKE_SOURCE_DIR}/resources/messages.txt
  ${CMAKE_SOURCE_DIR}/resources/genres.txt
  ${CMAKE_SOURCE_DIR}/resources/catalogue.txt
  ${CMAKE_SOURCE_DIR}/resources/ribbon.xml)
set(TAGWELL_RESOURCE_OUTPUT ${CMAKE_BINARY_DIR}/generated/packed_resource_data.cpp)
set(TAGWELL_GENERATED_INCLUDE_DIR ${CMAKE_BINARY_DIR}/generated)
set(TAGWELL_FRAME_COLUMNS_HEADER ${TAGWELL_GENERATED_INCLUDE_DIR}/tags/frame_columns.h)

add_executable(tagwell_resgen ${CMAKE_SOURCE_DIR}/resources/resgen.cpp)
target_include_directories(tagwell_resgen PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_compile_options(tagwell_resgen PRIVATE ${TAGWELL_WARNINGS})
target_link_libraries(tagwell_resgen PRIVATE ZLIB::ZLIB)

file(MAKE_DIRECTORY ${TAGWELL_GENERATED_INCLUDE_DIR}/tags)
add_custom_command(
  OUTPUT ${TAGWELL_RESOURCE_OUTPUT} ${TAGWELL_FRAME_COLUMNS_HEADER}
  COMMAND tagwell_resgen ${TAGWELL_RESOURCE_INPUTS} ${TAGWELL_RESOURCE_OUTPUT} ${TAGWELL_FRAME_COLUMNS_HEADER}
  DEPENDS tagwell_resgen ${TAGWELL_RESOURCE_INPUTS}
  COMMENT "Packing the data blocks of resources/"
  VERBATIM)

set(TAGWELL_RESOURCE_SOURCES ${TAGWELL_RESOURCE_OUTPUT} ${TAGWELL_FRAME_COLUMNS_HEADER})
# The generated files as a target of their own, so that every target compiling
# against the generated header can wait for it.
add_custom_target(tagwell_generated DEPENDS ${TAGWELL_RESOURCE_OUTPUT} ${TAGWELL_FRAME_COLUMNS_HEADER})
