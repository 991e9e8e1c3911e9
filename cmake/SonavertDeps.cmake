find_package(Qt5 5.15 REQUIRED COMPONENTS Core Gui Widgets PrintSupport Qml Quick QuickControls2 Xml Svg DBus Test QuickTest LinguistTools)
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(CURL REQUIRED)
find_package(ZLIB REQUIRED)

pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat>=59 libavcodec>=59 libavutil>=57 libswresample>=4)
# libavutil alone, for headers that name its types (speech's decoder).
pkg_check_modules(AVUTIL REQUIRED IMPORTED_TARGET libavutil>=57)
pkg_check_modules(SQLCIPHER REQUIRED IMPORTED_TARGET sqlcipher)
# SQLCipher's and libcurl's crypto library, whose per-thread state the workers release.
pkg_check_modules(LIBCRYPTO REQUIRED IMPORTED_TARGET libcrypto)
pkg_check_modules(LIBARCHIVE REQUIRED IMPORTED_TARGET libarchive)
pkg_check_modules(PUGIXML REQUIRED IMPORTED_TARGET pugixml)
pkg_check_modules(MINIZIP REQUIRED IMPORTED_TARGET minizip)
pkg_check_modules(OPENCC REQUIRED IMPORTED_TARGET opencc)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)

# libvosk comes from scripts/setup; it ships no header, the project declares what it calls.
set(SONAVERT_VOSK_DIR ${PROJECT_SOURCE_DIR}/third_party/vosk CACHE PATH "Folder holding lib/libvosk.so")
find_library(VOSK_LIBRARY NAMES vosk PATHS ${SONAVERT_VOSK_DIR}/lib NO_DEFAULT_PATH REQUIRED)
add_library(vosk SHARED IMPORTED GLOBAL)
set_target_properties(vosk PROPERTIES IMPORTED_LOCATION ${VOSK_LIBRARY} IMPORTED_NO_SONAME FALSE)
get_filename_component(VOSK_LIBRARY_DIR ${VOSK_LIBRARY} DIRECTORY)
set(CMAKE_BUILD_RPATH ${VOSK_LIBRARY_DIR})

# sonavert_layer(<name> [PUBLIC_LIBS ...] [PRIVATE_LIBS ...] [RESOURCES ...] [EXCLUDE file ...])
# One static library per layer folder, made of every source file in it but those in EXCLUDE.
function(sonavert_layer name)
  cmake_parse_arguments(L "" "" "PUBLIC_LIBS;PRIVATE_LIBS;RESOURCES;EXCLUDE" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  foreach(x IN LISTS L_EXCLUDE)
    list(REMOVE_ITEM srcs ${CMAKE_CURRENT_SOURCE_DIR}/${x})
  endforeach()
  if(NOT srcs)
    set(stub ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${stub} "namespace { [[maybe_unused]] int ${name}Empty = 0; }\n")
    set(srcs ${stub})
  endif()
  add_library(${name} STATIC ${srcs} ${L_RESOURCES})
  target_link_libraries(${name} PUBLIC sonavert_flags ${L_PUBLIC_LIBS} PRIVATE ${L_PRIVATE_LIBS})
endfunction()
