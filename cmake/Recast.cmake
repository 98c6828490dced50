# Recast/Detour: from the sources in third_party/recastnavigation as static archives, or
# Debian's shared libraries (Debian ships no archives of them). The archives spare every
# start the loading and binding of three shared libraries and, with them, of the shared C++
# runtime they need (see src/app/CMakeLists.txt); the sanitizer build keeps the shared ones.
# Its default is Bullet's (cmake/Bullet.cmake, included first).
option(PR_VENDORED_RECAST "Link Recast/Detour statically from third_party/recastnavigation" ${pr_vendored_default})
if(PR_VENDORED_RECAST)
  add_subdirectory(${CMAKE_SOURCE_DIR}/third_party/recastnavigation ${CMAKE_BINARY_DIR}/third_party/recastnavigation)
  foreach(lib Recast Detour DetourCrowd)
    set(RECAST_${lib}_LIBRARY pr_recast_${lib})
  endforeach()
  set(RECAST_INCLUDE_DIR ${CMAKE_SOURCE_DIR}/third_party/recastnavigation/Recast/Include
                         ${CMAKE_SOURCE_DIR}/third_party/recastnavigation/Detour/Include
                         ${CMAKE_SOURCE_DIR}/third_party/recastnavigation/DetourCrowd/Include)
else()
  find_path(RECAST_INCLUDE_DIR Recast.h PATH_SUFFIXES recastnavigation REQUIRED)
  foreach(lib Recast Detour DetourCrowd)
    find_library(RECAST_${lib}_LIBRARY ${lib} REQUIRED)
  endforeach()
endif()
