# System libraries the engine links. One interface target carries them all.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(OpenGL REQUIRED)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
find_package(ZLIB REQUIRED)
find_package(PNG REQUIRED)
find_package(BZip2 REQUIRED)
find_package(JPEG REQUIRED)
find_package(GIF REQUIRED)
pkg_check_modules(JSONC REQUIRED IMPORTED_TARGET json-c)
pkg_check_modules(UUID REQUIRED IMPORTED_TARGET uuid)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
# Game shaders: Direct3D bytecode to SPIR-V, then SPIR-V to GLSL.
pkg_check_modules(VKD3D_SHADER REQUIRED IMPORTED_TARGET libvkd3d-shader)
pkg_check_modules(SPIRV_CROSS REQUIRED IMPORTED_TARGET spirv-cross-c-shared)
find_package(OpenSSL REQUIRED)
# Rigid-body physics: worlds, bodies, fixtures, joints and contacts.
find_path(BOX2D_INCLUDE_DIR box2d/box2d.h REQUIRED)
find_library(BOX2D_LIBRARY box2d REQUIRED)

add_library(runner_deps INTERFACE)
# The HTTP library and the shader translators are opened when a request or a shader first needs
# them (platform/library/Platform_Library.h): only their headers are used at build time.
target_include_directories(runner_deps INTERFACE ${BOX2D_INCLUDE_DIR} ${CURL_INCLUDE_DIRS} ${VKD3D_SHADER_INCLUDE_DIRS} ${SPIRV_CROSS_INCLUDE_DIRS})
target_link_libraries(runner_deps INTERFACE
  PkgConfig::SDL2 PkgConfig::JSONC PkgConfig::UUID PkgConfig::FREETYPE PkgConfig::LIBZIP OpenSSL::Crypto OpenGL::GL ${BOX2D_LIBRARY} ZLIB::ZLIB PNG::PNG BZip2::BZip2 JPEG::JPEG GIF::GIF Threads::Threads ${CMAKE_DL_LIBS})
