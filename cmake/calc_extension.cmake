# The LibreOffice Calc extension (build/tagwell.oxt): a UNO component on the
# same library, built with the office SDK of the distribution (libreoffice-dev)
# when it is there. Its own UNO types come from src/calc/idl; the C++ headers of
# every UNO type are generated into the build folder by cppumaker.

set(TAGWELL_LO_PROGRAM_DIR /usr/lib/libreoffice/program CACHE PATH "The office's program folder")
set(TAGWELL_LO_SDK_DIR /usr/lib/libreoffice/sdk CACHE PATH "The office SDK folder")
find_program(TAGWELL_CPPUMAKER cppumaker PATHS ${TAGWELL_LO_SDK_DIR}/bin NO_DEFAULT_PATH)
find_program(TAGWELL_UNOIDL_WRITE unoidl-write PATHS ${TAGWELL_LO_SDK_DIR}/bin NO_DEFAULT_PATH)
set(TAGWELL_LO_TYPES ${TAGWELL_LO_PROGRAM_DIR}/types.rdb)
set(TAGWELL_LO_OFFAPI ${TAGWELL_LO_PROGRAM_DIR}/types/offapi.rdb)

# A library built with the sanitizers cannot be loaded into the office.
if(TAGWELL_SANITIZE OR TAGWELL_FUZZ)
  set(TAGWELL_CALC_EXTENSION OFF)
  return()
endif()
if(NOT TAGWELL_CPPUMAKER OR NOT TAGWELL_UNOIDL_WRITE OR NOT EXISTS ${TAGWELL_LO_TYPES}
   OR NOT EXISTS ${TAGWELL_LO_OFFAPI})
  message(STATUS "No office SDK (libreoffice-dev): the Calc extension is not built")
  set(TAGWELL_CALC_EXTENSION OFF)
  return()
endif()
set(TAGWELL_CALC_EXTENSION ON)

set(calc_gen ${CMAKE_BINARY_DIR}/calc-gen)
set(calc_stage ${CMAKE_BINARY_DIR}/oxt)
file(GLOB calc_idl CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/calc/idl/*.idl)

# Our types as a registry, with the office's types as the base they refer to;
# then the C++ headers of all of them.
add_custom_command(
  OUTPUT ${calc_stage}/types/tagwell.rdb ${calc_gen}/headers.stamp
  COMMAND ${CMAKE_COMMAND} -E make_directory ${calc_stage}/types ${calc_gen}/include
  COMMAND ${TAGWELL_UNOIDL_WRITE} ${TAGWELL_LO_TYPES} ${TAGWELL_LO_OFFAPI} ${calc_idl}
          ${calc_stage}/types/tagwell.rdb
  COMMAND ${TAGWELL_CPPUMAKER} -Gc -O${calc_gen}/include ${TAGWELL_LO_TYPES} ${TAGWELL_LO_OFFAPI}
          ${calc_stage}/types/tagwell.rdb
  COMMAND ${CMAKE_COMMAND} -E touch ${calc_gen}/headers.stamp
  DEPENDS ${calc_idl}
  COMMENT "UNO types and their C++ headers"
  VERBATIM)
add_custom_target(tagwell_calc_types DEPENDS ${calc_gen}/headers.stamp)

# The workbook host over UNO is a library of objects of its own: the component
# module and the host's tests both take them.
set(calc_host_names calc_application calc_workbook calc_sheet calc_range calc_range_format calc_names
    calc_comments calc_window uno_values)
set(calc_host_sources)
foreach(name ${calc_host_names})
  list(APPEND calc_host_sources ${CMAKE_SOURCE_DIR}/src/calc/${name}.cpp)
endforeach()
add_library(tagwell_calc_host OBJECT ${calc_host_sources})
add_dependencies(tagwell_calc_host tagwell_calc_types)
set_target_properties(tagwell_calc_host PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_include_directories(tagwell_calc_host SYSTEM PUBLIC ${calc_gen}/include ${TAGWELL_LO_SDK_DIR}/include)
target_compile_definitions(tagwell_calc_host PUBLIC LINUX UNX CPPU_ENV=gcc3)
target_compile_options(tagwell_calc_host PRIVATE ${TAGWELL_WARNINGS} -fvisibility=hidden)
target_link_directories(tagwell_calc_host PUBLIC ${TAGWELL_LO_SDK_DIR}/lib)
target_link_libraries(tagwell_calc_host PUBLIC libtagwell uno_cppu uno_cppuhelpergcc3 uno_sal)

file(GLOB calc_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/calc/*.cpp)
list(REMOVE_ITEM calc_sources ${calc_host_sources})
add_library(tagwell_calc MODULE ${calc_sources})
target_compile_options(tagwell_calc PRIVATE ${TAGWELL_WARNINGS} -fvisibility=hidden)
target_link_libraries(tagwell_calc PRIVATE tagwell_calc_host)
# The component and the library it uses lie side by side in the extension's
# lib/; the office has loaded its own UNO libraries before it loads ours.
set_target_properties(tagwell_calc PROPERTIES PREFIX lib OUTPUT_NAME tagwell_calc
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/calc BUILD_WITH_INSTALL_RPATH ON INSTALL_RPATH "$ORIGIN")

configure_file(${CMAKE_SOURCE_DIR}/src/calc/extension/description.xml.in ${calc_stage}/description.xml @ONLY)
set(calc_plain_files manifest.xml tagwell.components CalcAddIns.xcu ProtocolHandler.xcu)
set(calc_staged)
foreach(name ${calc_plain_files})
  if(name STREQUAL "manifest.xml")
    set(target ${calc_stage}/META-INF/manifest.xml)
  else()
    set(target ${calc_stage}/${name})
  endif()
  add_custom_command(OUTPUT ${target}
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/src/calc/extension/${name} ${target}
    DEPENDS ${CMAKE_SOURCE_DIR}/src/calc/extension/${name} VERBATIM)
  list(APPEND calc_staged ${target})
endforeach()

# The menu and toolbar from the add-in's ribbon definition, with icons of our own.
add_custom_command(
  OUTPUT ${calc_stage}/Addons.xcu ${calc_stage}/icons/kzrTAG0_16.png
  COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/src/calc/extension/make_addons.py
          ${CMAKE_SOURCE_DIR}/resources/ribbon.xml ${calc_stage}/Addons.xcu
  COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/src/calc/extension/make_icons.py ${calc_stage}/icons
  DEPENDS ${CMAKE_SOURCE_DIR}/src/calc/extension/make_addons.py ${CMAKE_SOURCE_DIR}/src/calc/extension/make_icons.py
          ${CMAKE_SOURCE_DIR}/resources/ribbon.xml
  COMMENT "The extension's menu, toolbar and icons"
  VERBATIM)
list(APPEND calc_staged ${calc_stage}/Addons.xcu ${calc_stage}/icons/kzrTAG0_16.png)

# The extension is a zip of the staging folder, with the component and
# libtagwell beside it, both without their debugging sections, and the help
# bundle where the library looks for it: beside itself.
file(GLOB_RECURSE calc_help_pages CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/help/*)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/tagwell.oxt
  COMMAND ${CMAKE_COMMAND} -E make_directory ${calc_stage}/lib
  COMMAND ${CMAKE_OBJCOPY} --strip-debug $<TARGET_FILE:libtagwell> ${calc_stage}/lib/$<TARGET_FILE_NAME:libtagwell>
  COMMAND ${CMAKE_OBJCOPY} --strip-debug $<TARGET_FILE:tagwell_calc> ${calc_stage}/lib/$<TARGET_FILE_NAME:tagwell_calc>
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${calc_stage}/lib/tagwell-help
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/help ${calc_stage}/lib/tagwell-help
  COMMAND ${CMAKE_COMMAND} -E rm -f ${CMAKE_BINARY_DIR}/tagwell.oxt
  COMMAND ${CMAKE_COMMAND} -E chdir ${calc_stage} ${CMAKE_COMMAND} -E tar cf ${CMAKE_BINARY_DIR}/tagwell.oxt
          --format=zip META-INF description.xml tagwell.components CalcAddIns.xcu ProtocolHandler.xcu
          Addons.xcu icons types lib
  DEPENDS tagwell_calc libtagwell ${calc_staged} ${calc_help_pages} ${calc_stage}/description.xml ${calc_stage}/types/tagwell.rdb
  COMMENT "The Calc extension tagwell.oxt"
  VERBATIM)
add_custom_target(tagwell_oxt ALL DEPENDS ${CMAKE_BINARY_DIR}/tagwell.oxt)

# The extension installed into a private profile of a headless office and used
# from cells of a live document.
if(TAGWELL_BUILD_TESTS)
  file(GLOB calc_tests CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/calc/*_in_calc.py)
  foreach(script ${calc_tests})
    get_filename_component(name ${script} NAME_WE)
    add_test(NAME calc_${name} COMMAND /usr/bin/python3 ${script} ${CMAKE_BINARY_DIR}/tagwell.oxt ${CMAKE_SOURCE_DIR})
    set_tests_properties(calc_${name} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300 RESOURCE_LOCK office)
  endforeach()
  # The host contract suite and the host's own mappings on live documents of a
  # headless office that the test program starts.
  file(GLOB calc_host_tests CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/calc/*_test.cpp)
  add_executable(test_calc_host ${calc_host_tests})
  target_include_directories(test_calc_host PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_compile_options(test_calc_host PRIVATE ${TAGWELL_WARNINGS})
  target_link_libraries(test_calc_host PRIVATE tagwell_calc_host GTest::gtest)
  # The office's UNO libraries are found where the office keeps them.
  set_target_properties(test_calc_host PROPERTIES BUILD_RPATH "${CMAKE_BINARY_DIR};${TAGWELL_LO_PROGRAM_DIR}")
  add_test(NAME calc_host_contract COMMAND test_calc_host)
  set_tests_properties(calc_host_contract PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 600 RESOURCE_LOCK office
    ENVIRONMENT "TAGWELL_TEST=1")
endif()
