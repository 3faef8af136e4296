# The optimised build's layout of the application library. A running program keeps resident every
# page of the library it touched and, as the kernel maps file-backed code in whole large folios,
# the neighbours of each; the code that start-up and a download run lies scattered through 20-odd
# MiB of text. So in the optimised build only (the Dev build stays tuned for compile speed):
# - every function and datum in a section of its own, so the linker can drop what nothing reaches
#   and place the rest in the order below;
# - the functions that a start (through its first frame to its quit) and a first download run,
#   listed in release_layout.order (made by scripts/make-release-layout-order from a profile of the
#   optimised program), placed first and together, so the pages they touch are few and dense;
# - inline member functions not exported (no code compares their addresses across libraries), and
#   calls within the library bound inside it: a far smaller symbol table to load and look up in;
# - of the rest, only what the programs and modules that link the library in this build name
#   exported (below): the loader then reads, hashes and relocates against a few thousand names
#   instead of every one, and the linker drops the code that only the export kept.
# - the relative relocations packed (DT_RELR: a bitmap instead of 24 bytes each): .rela.dyn, read
#   whole at load and resident after, goes from 1.2 to 0.7 MiB. lld 14 packs them but leaves out
#   the GLIBC_ABI_DT_RELR dependency without which glibc refuses to load the library, so a source
#   of its own names that version (relative_relocation_dependency.cpp).
# Measured at start and left out:
# - binding at load (-z now): 2,100 more symbol lookups at start and 1.3 MiB more resident;
# - -Bsymbolic for data too: 1,000 fewer lookups of 22,600 and no resident change, but an object
#   that a program defines as well (an inline function's static, a template's static member) or
#   copies into itself (a copy relocation) would then be two;
# - the linker's string tail merging (-O2): 11 KiB less read-only data, nothing less resident.
set(TARVO_RELEASE_LAYOUT_ORDER ${CMAKE_CURRENT_LIST_DIR}/release_layout.order)
if(TARVO_FUZZ OR NOT TARVO_LLD)
  return()
endif()
set(optimised "$<CONFIG:Release,RelWithDebInfo,MinSizeRel>")
target_compile_options(app PRIVATE
  "$<${optimised}:-ffunction-sections;-fdata-sections;-fvisibility-inlines-hidden>")
target_link_options(app PRIVATE
  "$<${optimised}:LINKER:--gc-sections,-Bsymbolic-functions,-z,keep-text-section-prefix>"
  "$<${optimised}:LINKER:--symbol-ordering-file=${TARVO_RELEASE_LAYOUT_ORDER},--no-warn-symbol-ordering>"
  "$<${optimised}:LINKER:--pack-dyn-relocs=relr>")
if(CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
  target_sources(app PRIVATE ${CMAKE_CURRENT_LIST_DIR}/relative_relocation_dependency.cpp)
  set_property(SOURCE ${CMAKE_CURRENT_LIST_DIR}/relative_relocation_dependency.cpp PROPERTY SKIP_UNITY_BUILD_INCLUSION ON)
endif()
set_property(TARGET app APPEND PROPERTY LINK_DEPENDS ${TARVO_RELEASE_LAYOUT_ORDER})

# The exported names are read at build time from the objects of every target that links the
# library (directly or through a static library), so the library links after their objects and they
# link after it: a name a program needs and the library no longer exports fails that program's link,
# not its start. A module links with undefined names allowed, so the same reading is what keeps the
# web engine's names exported. The consumers' automatic moc no longer waits for the library's link
# (it would close a loop): nothing it reads is generated there.
if(NOT CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
  return()
endif()
function(tarvo_release_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    tarvo_release_targets(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()
# The targets that <target> links, through the static and object libraries it links (their own
# objects go into it).
function(tarvo_release_linked target out)
  set(linked "")
  set(pending ${target})
  while(pending)
    list(POP_FRONT pending current)
    get_target_property(libs ${current} LINK_LIBRARIES)
    if(NOT current STREQUAL target)
      get_target_property(interface ${current} INTERFACE_LINK_LIBRARIES)
      list(APPEND libs ${interface})
    endif()
    foreach(lib ${libs})
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" lib "${lib}")
      if(NOT TARGET ${lib} OR lib IN_LIST linked)
        continue()
      endif()
      get_target_property(alias ${lib} ALIASED_TARGET)
      if(alias)
        set(lib ${alias})
      endif()
      # Found packages' targets hold no objects of this build.
      get_target_property(imported ${lib} IMPORTED)
      if(imported)
        continue()
      endif()
      list(APPEND linked ${lib})
      get_target_property(type ${lib} TYPE)
      if(type MATCHES "^(STATIC|OBJECT|INTERFACE)_LIBRARY$")
        list(APPEND pending ${lib})
      endif()
    endforeach()
  endwhile()
  set(${out} ${linked} PARENT_SCOPE)
endfunction()
function(tarvo_release_exports)
  tarvo_release_targets(${PROJECT_SOURCE_DIR} targets)
  set(objects "")
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    get_target_property(excluded ${target} EXCLUDE_FROM_ALL)
    if(target STREQUAL "app" OR excluded OR NOT type MATCHES "^(EXECUTABLE|MODULE_LIBRARY|SHARED_LIBRARY)$")
      continue()
    endif()
    tarvo_release_linked(${target} linked)
    if(NOT "app" IN_LIST linked)
      continue()
    endif()
    list(APPEND objects "$<TARGET_OBJECTS:${target}>")
    set_property(TARGET ${target} PROPERTY AUTOGEN_ORIGIN_DEPENDS OFF)
    foreach(lib ${linked})
      get_target_property(lib_type ${lib} TYPE)
      if(lib_type MATCHES "^(STATIC|OBJECT)_LIBRARY$")
        list(APPEND objects "$<TARGET_OBJECTS:${lib}>")
        set_property(TARGET ${lib} PROPERTY AUTOGEN_ORIGIN_DEPENDS OFF)
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES objects)
  set(dir ${CMAKE_BINARY_DIR}/app)
  file(GENERATE OUTPUT ${dir}/release_exports_library.txt CONTENT "$<TARGET_OBJECTS:app>")
  file(GENERATE OUTPUT ${dir}/release_exports_consumers.txt CONTENT "${objects}")
  set(script ${PROJECT_SOURCE_DIR}/app/release_exports.sh)
  add_custom_command(OUTPUT ${dir}/release_exports.map
    COMMAND sh ${script} ${CMAKE_NM} ${dir}/release_exports.map
            ${dir}/release_exports_library.txt ${dir}/release_exports_consumers.txt
    DEPENDS ${script} ${dir}/release_exports_library.txt ${dir}/release_exports_consumers.txt
            "$<TARGET_OBJECTS:app>" ${objects}
    COMMENT "Listing the application library's exports" VERBATIM)
  add_custom_target(app_release_exports DEPENDS ${dir}/release_exports.map)
  target_link_options(app PRIVATE "LINKER:--version-script=${dir}/release_exports.map")
  set_property(TARGET app APPEND PROPERTY LINK_DEPENDS ${dir}/release_exports.map)
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL tarvo_release_exports)
