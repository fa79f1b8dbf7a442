# Layers: which source folder may use which. Each folder is declared once, with the folders it
# depends on; the declaration links the folder's target and is what the include check
# (tools/check_layers.py) reads, so the build and the check cannot disagree. Declare a folder
# after everything it depends on: naming an undeclared folder or a missing target is a
# configure error, never a dependency silently left out.

# zelk_layer(<folder> TARGET <target> [DEPENDS <folder>...] [LIBS <target>...])
# <folder> is relative to the source root (ku, platform, bridge/link, python, ...). DEPENDS
# names declared folders; LIBS names outside targets (packages), which the check ignores.
function(zelk_layer folder)
  cmake_parse_arguments(ARG "" "TARGET" "DEPENDS;LIBS" ${ARGN})
  if(NOT TARGET ${ARG_TARGET})
    message(FATAL_ERROR "layer ${folder}: target '${ARG_TARGET}' does not exist")
  endif()
  get_property(declared GLOBAL PROPERTY ZELK_LAYERS)
  if(folder IN_LIST declared)
    message(FATAL_ERROR "layer ${folder} is declared twice")
  endif()
  get_target_property(type ${ARG_TARGET} TYPE)
  if(type STREQUAL "STATIC_LIBRARY")
    set(scope PUBLIC)
  elseif(type STREQUAL "INTERFACE_LIBRARY")
    set(scope INTERFACE)
  else()
    set(scope PRIVATE)
  endif()
  foreach(dep ${ARG_DEPENDS})
    if(NOT dep IN_LIST declared)
      message(FATAL_ERROR "layer ${folder} depends on '${dep}', which is not declared (yet)")
    endif()
    get_property(dep_target GLOBAL PROPERTY ZELK_LAYER_TARGET_${dep})
    target_link_libraries(${ARG_TARGET} ${scope} ${dep_target})
  endforeach()
  foreach(lib ${ARG_LIBS})
    if(NOT TARGET ${lib})
      message(FATAL_ERROR "layer ${folder}: library target '${lib}' does not exist")
    endif()
    target_link_libraries(${ARG_TARGET} ${scope} ${lib})
  endforeach()
  set_property(GLOBAL APPEND PROPERTY ZELK_LAYERS ${folder})
  set_property(GLOBAL PROPERTY ZELK_LAYER_TARGET_${folder} ${ARG_TARGET})
  # One "folder=dep,dep" entry per layer: the check's argument list.
  string(REPLACE ";" "," deps "${ARG_DEPENDS}")
  set_property(GLOBAL APPEND PROPERTY ZELK_LAYER_DECLARATIONS "${folder}=${deps}")
endfunction()

# zelk_folder_layer(<parent> <name> TARGET <target> [DEPENDS <name>...] [LIBS <target>...])
# The static library <target> of every source in <parent>/<name>/, declared as that folder's
# layer. DEPENDS names sibling folders of <parent> by their short name, or any other declared
# folder by its full name (platform, ku, kv, kv/client).
function(zelk_folder_layer parent name)
  cmake_parse_arguments(ARG "" "TARGET" "DEPENDS;LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${parent}/${name}/*.cpp
       ${PROJECT_SOURCE_DIR}/${parent}/${name}/*.h)
  add_library(${ARG_TARGET} STATIC ${sources})
  set_target_properties(${ARG_TARGET} PROPERTIES LINKER_LANGUAGE CXX)
  target_include_directories(${ARG_TARGET} PUBLIC ${PROJECT_SOURCE_DIR})
  set(deps)
  foreach(dep ${ARG_DEPENDS})
    if(IS_DIRECTORY ${PROJECT_SOURCE_DIR}/${parent}/${dep})
      list(APPEND deps ${parent}/${dep})
    else()
      list(APPEND deps ${dep})
    endif()
  endforeach()
  zelk_layer(${parent}/${name} TARGET ${ARG_TARGET} DEPENDS ${deps} LIBS ${ARG_LIBS})
  # ZELK_BRIDGE_LAYERS, ZELK_KV_LAYERS: the folders declared so far, for a name over them all.
  string(TOUPPER ${parent} upper)
  set_property(GLOBAL APPEND PROPERTY ZELK_${upper}_LAYERS ${parent}/${name})
endfunction()

# zelk_bridge_layer(<name> [DEPENDS <name>...] [LIBS <target>...]): bridge/<name> as the
# library zelk_bridge_<name>.
function(zelk_bridge_layer name)
  zelk_folder_layer(bridge ${name} TARGET zelk_bridge_${name} ${ARGN})
endfunction()

# zelk_kv_layer(<name> [DEPENDS <name>...] [LIBS <target>...]): kv/<name> as the library
# kv_<name>.
function(zelk_kv_layer name)
  zelk_folder_layer(kv ${name} TARGET kv_${name} ${ARGN})
endfunction()

# zelk_add_layer_check(FOLDERS <folder>... [MAP <file>]): the ctest test "layering", run over
# the layers declared so far (call it after every folder has joined the build). Each of FOLDERS
# that exists must be declared, itself or in sub-folders, so that no source folder escapes the
# check. MAP (relative to the source root) is the map of the folders whose tables and
# dependency lines must agree with the declarations.
function(zelk_add_layer_check)
  cmake_parse_arguments(ARG "" "MAP" "FOLDERS" ${ARGN})
  get_property(declared GLOBAL PROPERTY ZELK_LAYERS)
  foreach(folder ${ARG_FOLDERS})
    if(NOT EXISTS ${PROJECT_SOURCE_DIR}/${folder})
      continue()
    endif()
    set(found OFF)
    foreach(layer ${declared})
      if(layer STREQUAL folder OR layer MATCHES "^${folder}/")
        set(found ON)
      endif()
    endforeach()
    if(NOT found)
      message(FATAL_ERROR "source folder ${folder} declares no layer (zelk_layer)")
    endif()
  endforeach()
  get_property(declarations GLOBAL PROPERTY ZELK_LAYER_DECLARATIONS)
  set(map)
  if(ARG_MAP)
    set(map --map ${PROJECT_SOURCE_DIR}/${ARG_MAP})
  endif()
  add_test(NAME layering
           COMMAND ${ZELK_PYTHON} ${PROJECT_SOURCE_DIR}/tools/check_layers.py ${map}
                   ${PROJECT_SOURCE_DIR} ${declarations})
  set_tests_properties(layering PROPERTIES LABELS layering)
endfunction()
