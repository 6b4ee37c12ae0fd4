# Every library Vorkatt uses, found through CMake's find modules or pkg-config.
# scripts/install-deps.sh installs the Debian packages behind them.
find_package(PkgConfig REQUIRED)
set(OpenGL_GL_PREFERENCE LEGACY) # fixed-function GL through libGL, as the renderer needs
find_package(OpenGL REQUIRED)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(BULLET REQUIRED IMPORTED_TARGET bullet)
# The physics layer's solver overrides hooks of Bullet's sequential impulse solver and reads
# and writes its internal row pools: it is written against one Bullet release, and another
# may lay those out differently without a compile error.
set(VORKATT_BULLET_VERSIONS 3.24)
if(NOT BULLET_VERSION IN_LIST VORKATT_BULLET_VERSIONS)
    message(FATAL_ERROR "Bullet ${BULLET_VERSION} found (pkg-config bullet, ${BULLET_PREFIX}): "
                        "the physics layer is written against Bullet ${VORKATT_BULLET_VERSIONS} only "
                        "(Debian 12 and 13: libbullet-dev)")
endif()
pkg_check_modules(IMGUI REQUIRED IMPORTED_TARGET imgui)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
find_package(Freetype REQUIRED)
find_package(Fontconfig REQUIRED)
find_package(nlohmann_json 3 REQUIRED)

find_path(SQUISH_INCLUDE_DIR squish.h REQUIRED)
find_library(SQUISH_LIBRARY squish REQUIRED)
add_library(Squish::Squish UNKNOWN IMPORTED)
set_target_properties(Squish::Squish PROPERTIES
    IMPORTED_LOCATION ${SQUISH_LIBRARY}
    INTERFACE_INCLUDE_DIRECTORIES ${SQUISH_INCLUDE_DIR})

if(VORKATT_TESTS AND NOT VORKATT_FUZZ)
    find_package(GTest REQUIRED)
    find_path(GLM_INCLUDE_DIR glm/glm.hpp REQUIRED)
endif()
if(VORKATT_BENCH AND NOT VORKATT_FUZZ AND NOT VORKATT_SANITIZE)
    find_package(benchmark REQUIRED)
endif()
