# The optimised build's layout of the application library. A running program keeps resident every
# page of the library it touched and, as the kernel maps file-backed code in whole large folios,
# the neighbours of each; the code that start-up and a download run lies scattered through 20-odd
# MiB of text. So in the optimised build only (the Dev build stays tuned for compile speed):
# - every function and datum in a section of its own, so the linker can drop what nothing reaches
#   and place the rest in the order below;
# - the functions that start-up and a first download run, listed in release_layout.order (made by
#   scripts/make-release-layout-order from a profile of the optimised program), placed first and
#   together, so the pages they touch are few and dense;
# - inline member functions not exported (no code compares their addresses across libraries), and
#   calls within the library bound inside it: a far smaller symbol table to load and look up in.
# (Packed relative relocations would need lld 15: lld 14 leaves out the GLIBC_ABI_DT_RELR
# dependency without which glibc refuses to load the library.)
set(TARVO_RELEASE_LAYOUT_ORDER ${CMAKE_CURRENT_LIST_DIR}/release_layout.order)
if(TARVO_FUZZ OR NOT TARVO_LLD)
  return()
endif()
set(optimised "$<CONFIG:Release,RelWithDebInfo,MinSizeRel>")
target_compile_options(app PRIVATE
  "$<${optimised}:-ffunction-sections;-fdata-sections;-fvisibility-inlines-hidden>")
target_link_options(app PRIVATE
  "$<${optimised}:LINKER:--gc-sections,-Bsymbolic-functions,-z,keep-text-section-prefix>"
  "$<${optimised}:LINKER:--symbol-ordering-file=${TARVO_RELEASE_LAYOUT_ORDER},--no-warn-symbol-ordering>")
set_property(TARGET app APPEND PROPERTY LINK_DEPENDS ${TARVO_RELEASE_LAYOUT_ORDER})
