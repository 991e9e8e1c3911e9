sonavert_add_test(tst_audioffmpegdecodethread LIBS speech Qt5::Core ASAN TIMEOUT 240)
