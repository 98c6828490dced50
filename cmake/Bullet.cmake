# Bullet: from the sources in third_party/bullet as static archives, or Debian's shared
# libraries. The archives spare every start the loading and binding of three shared
# libraries (about 2 ms a process); the sanitizer build keeps the shared ones.
# The default of every library built from third_party (cmake/Recast.cmake too).
if(PR_SANITIZE)
  set(pr_vendored_default OFF)
else()
  set(pr_vendored_default ON)
endif()
option(PR_VENDORED_BULLET "Link Bullet statically from third_party/bullet" ${pr_vendored_default})
if(PR_VENDORED_BULLET)
  add_subdirectory(${CMAKE_SOURCE_DIR}/third_party/bullet ${CMAKE_BINARY_DIR}/third_party/bullet)
  set(BULLET_LIBRARIES pr_bullet_BulletDynamics pr_bullet_BulletCollision pr_bullet_LinearMath)
  set(BULLET_INCLUDE_DIRS ${CMAKE_SOURCE_DIR}/third_party/bullet/src)
else()
  find_package(Bullet REQUIRED)
endif()
