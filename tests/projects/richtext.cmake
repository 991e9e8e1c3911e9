# The rich-text owner: filter, highlight anchors, picture links and stored pictures.
sonavert_add_test(tst_richtext LIBS projects ZLIB::ZLIB ASAN ENV QT_QPA_PLATFORM=offscreen)
