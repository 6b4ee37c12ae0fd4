# Configures the project against a made-up bullet.pc of another version (found first through
# PKG_CONFIG_PATH, with the real library's paths) and expects the configure step to refuse it,
# naming the version found and the one supported.
#   cmake -DSOURCE_DIR=... -DWORK_DIR=... -DREAL_PREFIX=... -P BulletVersionCheck.cmake
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR}/pkgconfig)
file(WRITE ${WORK_DIR}/pkgconfig/bullet.pc "prefix=${REAL_PREFIX}
includedir=\${prefix}/include/bullet
Name: bullet
Description: Bullet of another release
Version: 3.17
Libs: -lBulletDynamics -lBulletCollision -lLinearMath
Cflags: -I\${includedir}
")
set(ENV{PKG_CONFIG_PATH} ${WORK_DIR}/pkgconfig)
execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/build -DVORKATT_TESTS=OFF -DVORKATT_BENCH=OFF
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
file(REMOVE_RECURSE ${WORK_DIR})
if(result EQUAL 0)
    message(FATAL_ERROR "the project configured against Bullet 3.17:\n${output}")
endif()
string(REGEX REPLACE "[ \t\r\n]+" " " flat "${output}")
if(NOT flat MATCHES "Bullet 3\\.17 found" OR NOT flat MATCHES "written against Bullet 3\\.24 only")
    message(FATAL_ERROR "the refusal does not name the versions:\n${output}")
endif()
