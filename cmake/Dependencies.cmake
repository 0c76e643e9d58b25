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
# The integer Ogg Vorbis decoder. It exports the same vorbis_* names as the floating-point library
# that the video codecs bring into the process, and calls them through the PLT: linked as a shared
# library behind that one, its own calls land in the other and decoding yields nothing. Its static
# archive goes ahead of everything with its symbols kept out of the dynamic table.
pkg_check_modules(OGG REQUIRED IMPORTED_TARGET ogg)
pkg_check_modules(VORBISIDEC REQUIRED vorbisidec)
find_library(VORBISIDEC_ARCHIVE NAMES libvorbisidec.a REQUIRED)
# Video playback and sound files for the multimedia commands: demuxing, decoding, frame and
# sample conversion.
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libavutil libswscale libswresample)
# Rigid-body physics: worlds, bodies, fixtures, joints and contacts.
find_path(BOX2D_INCLUDE_DIR box2d/box2d.h REQUIRED)
find_library(BOX2D_LIBRARY box2d REQUIRED)

add_library(runner_deps INTERFACE)
# The HTTP library and the shader translators are opened when a request or a shader first needs
# them (platform/library/Platform_Library.h): only their headers are used at build time.
target_include_directories(runner_deps INTERFACE ${VORBISIDEC_INCLUDE_DIRS} ${BOX2D_INCLUDE_DIR} ${CURL_INCLUDE_DIRS} ${VKD3D_SHADER_INCLUDE_DIRS} ${SPIRV_CROSS_INCLUDE_DIRS})
target_link_libraries(runner_deps INTERFACE
  ${VORBISIDEC_ARCHIVE} PkgConfig::OGG PkgConfig::FFMPEG PkgConfig::SDL2 PkgConfig::JSONC PkgConfig::UUID PkgConfig::FREETYPE PkgConfig::LIBZIP OpenSSL::SSL OpenSSL::Crypto OpenGL::GL ${BOX2D_LIBRARY} ZLIB::ZLIB PNG::PNG BZip2::BZip2 JPEG::JPEG GIF::GIF Threads::Threads ${CMAKE_DL_LIBS})
target_link_options(runner_deps INTERFACE "LINKER:--exclude-libs,libvorbisidec.a")
