# Capture reads from SDL's disk driver; the "microphone" hears espeak-ng speech.
sonavert_add_test(tst_maloopbackdevice LIBS speech Qt5::Core ASAN TIMEOUT 120
  ENV SDL_AUDIODRIVER=disk)
sonavert_add_test(tst_devslooper LIBS speech Qt5::Core ASAN TIMEOUT 60
  ENV SDL_AUDIODRIVER=disk)
