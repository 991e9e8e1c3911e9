# Playback goes to SDL's disk driver: no sound card, and the played bytes can be read back.
sonavert_add_test(tst_voskplaybackmgr LIBS speech Qt5::Core ASAN TIMEOUT 120
  ENV SDL_AUDIODRIVER=disk)
