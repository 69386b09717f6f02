# workbench_link_static_cairo(TARGET [LIBRARIES...]): links TARGET publicly to LIBRARIES, then to
# cairo's static library and what its image surfaces need (pixman, the font libraries, libpng).
# Static, because the distribution's shared cairo pulls in libX11 for its window surfaces, and
# evolve draws charts and games on compute nodes that have no window libraries.
function(workbench_link_static_cairo target)
  pkg_check_modules(STATIC_CAIRO REQUIRED cairo)
  pkg_check_modules(STATIC_CAIRO_IMAGE_DEPS REQUIRED IMPORTED_TARGET pixman-1 fontconfig freetype2 libpng zlib)
  find_library(CAIRO_STATIC_LIBRARY NAMES libcairo.a REQUIRED)
  target_include_directories(${target} PUBLIC ${STATIC_CAIRO_INCLUDE_DIRS})
  target_link_libraries(${target} PUBLIC ${ARGN} ${CAIRO_STATIC_LIBRARY} PkgConfig::STATIC_CAIRO_IMAGE_DEPS
                        Threads::Threads)
endfunction()
