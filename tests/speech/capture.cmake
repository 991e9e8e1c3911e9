# Capture reads from SDL's disk driver; the "microphone" hears espeak-ng speech
# made at build time as raw 16 kHz mono signed 16-bit little-endian.
find_program(SONAVERT_ESPEAK espeak-ng)
find_program(SONAVERT_SOX sox)
set(capture_speech ${CMAKE_CURRENT_BINARY_DIR}/capture_speech.raw)
if(SONAVERT_ESPEAK AND SONAVERT_SOX)
  add_custom_command(OUTPUT ${capture_speech}
    COMMAND ${SONAVERT_ESPEAK} -v en -s 150 -w ${CMAKE_CURRENT_BINARY_DIR}/capture_speech.wav
      "The quick brown fox jumps over the lazy dog. Every period of this sentence is captured and put into the ring."
    COMMAND ${SONAVERT_SOX} ${CMAKE_CURRENT_BINARY_DIR}/capture_speech.wav
      -t raw -r 16000 -e signed-integer -b 16 -c 1 -L ${capture_speech}
    VERBATIM)
  add_custom_target(capture_speech_sample DEPENDS ${capture_speech})
else()
  add_custom_target(capture_speech_sample) # the test skips without its sample
endif()

sonavert_add_test(tst_maloopbackdevice LIBS speech Qt5::Core ASAN TIMEOUT 120
  ENV SDL_AUDIODRIVER=disk)
sonavert_add_test(tst_devslooper LIBS speech Qt5::Core ASAN TIMEOUT 60
  ENV SDL_AUDIODRIVER=disk)
if(TARGET tst_maloopbackdevice)
  add_dependencies(tst_maloopbackdevice capture_speech_sample)
  target_compile_definitions(tst_maloopbackdevice PRIVATE CAPTURE_SPEECH_RAW="${capture_speech}")
endif()
