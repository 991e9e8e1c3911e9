sonavert_add_test(tst_exporttxt LIBS export ASAN ENV QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy)
sonavert_add_test(tst_exportutil LIBS export ASAN ENV QT_QPA_PLATFORM=offscreen)
sonavert_add_test(tst_exporthtml LIBS export sonavert_export_testres ASAN ENV QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy)
sonavert_add_test(tst_exportfile LIBS export ASAN ENV QT_QPA_PLATFORM=offscreen)
