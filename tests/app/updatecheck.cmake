sonavert_add_test(tst_updatecheck LIBS appcore sonavert_qml_testres Qt5::Quick GUI TIMEOUT 120)
