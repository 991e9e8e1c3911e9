# The speech models the tests run on, generated from tools/make-test-model (never downloaded):
#   ${SONAVERT_TESTMODEL_DIR}/en-s   language model: English digits, "hello", "world"
#   ${SONAVERT_TESTMODEL_DIR}/zh-s   language model: six Mandarin syllables (simplified characters)
#   ${SONAVERT_TESTMODEL_DIR}/spkm   speaker model
# The speaker model is also the bundle's "Resources/models/spkm" that the program loads.
# Needs espeak-ng, sox, fstcompile/fstarcsort and a Python 3 with numpy; re-runs only when the
# generator changes. Targets that read the models depend on `testmodel`.

function(sonavert_python_has_numpy result candidate)
  execute_process(COMMAND ${candidate} -c "import numpy"
    RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
  if(NOT rc EQUAL 0)
    set(${result} FALSE PARENT_SCOPE)
  endif()
endfunction()
find_program(SONAVERT_PYTHON NAMES python3 PATHS /usr/bin
  VALIDATOR sonavert_python_has_numpy REQUIRED
  DOC "Python 3 with numpy, runs the test-model generator")
foreach(tool espeak-ng sox fstcompile fstarcsort)
  find_program(SONAVERT_HAVE_${tool} ${tool} REQUIRED)
endforeach()

set(SONAVERT_TESTMODEL_ASR ${SONAVERT_TESTMODEL_DIR}/en-s)
set(SONAVERT_TESTMODEL_SPK ${SONAVERT_TESTMODEL_DIR}/spkm)
set(testmodel_generator ${CMAKE_CURRENT_SOURCE_DIR}/make-test-model)
set(testmodel_asr_files
  ${SONAVERT_TESTMODEL_ASR}/README
  ${SONAVERT_TESTMODEL_ASR}/am/final.mdl
  ${SONAVERT_TESTMODEL_ASR}/conf/mfcc.conf
  ${SONAVERT_TESTMODEL_ASR}/conf/model.conf
  ${SONAVERT_TESTMODEL_ASR}/graph/HCLG.fst
  ${SONAVERT_TESTMODEL_ASR}/graph/words.txt
  ${SONAVERT_TESTMODEL_ASR}/graph/phones/word_boundary.int)
set(SONAVERT_TESTMODEL_ZH ${SONAVERT_TESTMODEL_DIR}/zh-s)
set(testmodel_zh_files
  ${SONAVERT_TESTMODEL_ZH}/README
  ${SONAVERT_TESTMODEL_ZH}/am/final.mdl
  ${SONAVERT_TESTMODEL_ZH}/conf/mfcc.conf
  ${SONAVERT_TESTMODEL_ZH}/conf/model.conf
  ${SONAVERT_TESTMODEL_ZH}/graph/HCLG.fst
  ${SONAVERT_TESTMODEL_ZH}/graph/words.txt
  ${SONAVERT_TESTMODEL_ZH}/graph/phones/word_boundary.int)
set(testmodel_spk_files
  ${SONAVERT_TESTMODEL_SPK}/mfcc.conf
  ${SONAVERT_TESTMODEL_SPK}/final.ext.raw
  ${SONAVERT_TESTMODEL_SPK}/mean.vec
  ${SONAVERT_TESTMODEL_SPK}/transform.mat)

add_custom_command(OUTPUT ${testmodel_asr_files} ${testmodel_spk_files} ${testmodel_zh_files}
  COMMAND ${SONAVERT_PYTHON} ${testmodel_generator}
    --asr ${SONAVERT_TESTMODEL_ASR} --spk ${SONAVERT_TESTMODEL_SPK} --zh ${SONAVERT_TESTMODEL_ZH} --jobs 4
  DEPENDS ${testmodel_generator}
  COMMENT "Generating the speech test models in ${SONAVERT_TESTMODEL_DIR}"
  VERBATIM)

set(testmodel_bundle_stamp ${CMAKE_CURRENT_BINARY_DIR}/testmodel-bundle.stamp)
add_custom_command(OUTPUT ${testmodel_bundle_stamp}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${SONAVERT_RESOURCES_DIR}/models/spkm
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${SONAVERT_TESTMODEL_SPK} ${SONAVERT_RESOURCES_DIR}/models/spkm
  COMMAND ${CMAKE_COMMAND} -E touch ${testmodel_bundle_stamp}
  DEPENDS ${testmodel_spk_files}
  COMMENT "Copying the speaker model into the bundle"
  VERBATIM)

add_custom_target(testmodel ALL DEPENDS ${testmodel_asr_files} ${testmodel_spk_files} ${testmodel_zh_files}
  ${testmodel_bundle_stamp})
