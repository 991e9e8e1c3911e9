# The quit road: termination signals, storing the edits and leaving the project.
sonavert_add_test(tst_appquit LIBS appcore GUI)
