# Model loading and the recognition loop, on the real library with the generated test models.
sonavert_add_test(tst_voskthread LIBS speech Qt5::Core TIMEOUT 300)
sonavert_add_test(tst_voskmodelcontext LIBS speech Qt5::Core TIMEOUT 120)
# The generator gives the same bytes on every run (runs it once more, ~45 s on an idle machine).
sonavert_add_test(tst_testmodel LIBS Qt5::Core TIMEOUT 600 ENV SONAVERT_PYTHON=${SONAVERT_PYTHON})
foreach(t tst_voskthread tst_voskmodelcontext tst_testmodel)
  if(TARGET ${t})
    add_dependencies(${t} testmodel)
  endif()
endforeach()
if(TARGET tst_testmodel)
  target_compile_definitions(tst_testmodel PRIVATE SONAVERT_SHIPPED_SPEAKER_MODEL="${SONAVERT_SHIPPED_SPEAKER_MODEL}")
endif()
