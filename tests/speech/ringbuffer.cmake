sonavert_add_test(tst_ringbuffer LIBS speech Qt5::Core ASAN TIMEOUT 240)
