# The speech models the tests run on, generated from tools/make-test-model (never downloaded):
#   ${SONAVERT_TESTMODEL_DIR}/en-s   language model: English digits, "hello", "world"
#   ${SONAVERT_TESTMODEL_DIR}/zh-s   language model: six Mandarin syllables (simplified characters)
#   ${SONAVERT_TESTMODEL_DIR}/spkm   speaker model
# The generator needs espeak-ng, sox, fstcompile/fstarcsort and a Python 3 with numpy; it re-runs
# only when it changes. Targets that read the models depend on `testmodel`.
#
# The bundle's "Resources/models/spkm", the speaker model the program loads, is the generated one,
# or a copy of SONAVERT_SPEAKER_MODEL_DIR when that is set. A build with neither tests nor
# benchmarks and a speaker-model folder given needs none of the generator's tools.
set(SONAVERT_TESTMODEL_SPK ${SONAVERT_TESTMODEL_DIR}/spkm)
set(speaker_model_files mfcc.conf final.ext.raw mean.vec transform.mat)
list(TRANSFORM speaker_model_files PREPEND ${SONAVERT_SHIPPED_SPEAKER_MODEL}/ OUTPUT_VARIABLE shipped_spk_files)
set(speaker_model_stamp ${CMAKE_CURRENT_BINARY_DIR}/speaker-model-bundle.stamp)
# Rewritten only when the folder changes, so a new folder is copied even if its files are older.
file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/speaker-model-source.txt CONTENT "${SONAVERT_SHIPPED_SPEAKER_MODEL}\n")
add_custom_command(OUTPUT ${speaker_model_stamp}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${SONAVERT_RESOURCES_DIR}/models/spkm
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${SONAVERT_SHIPPED_SPEAKER_MODEL} ${SONAVERT_RESOURCES_DIR}/models/spkm
  COMMAND ${CMAKE_COMMAND} -E touch ${speaker_model_stamp}
  DEPENDS ${shipped_spk_files} ${CMAKE_CURRENT_BINARY_DIR}/speaker-model-source.txt
  COMMENT "Copying the speaker model into the bundle"
  VERBATIM)
# A generated model is copied by `testmodel` itself, so the generator's rule sits in one target only.
if(SONAVERT_SPEAKER_MODEL_DIR)
  add_custom_target(speaker_model ALL DEPENDS ${speaker_model_stamp})
  set(testmodel_bundle_stamp)
else()
  set(testmodel_bundle_stamp ${speaker_model_stamp})
endif()

if(NOT SONAVERT_BUILD_TESTS AND NOT SONAVERT_BUILD_BENCH AND SONAVERT_SPEAKER_MODEL_DIR)
  return()
endif()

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
list(TRANSFORM speaker_model_files PREPEND ${SONAVERT_TESTMODEL_SPK}/ OUTPUT_VARIABLE testmodel_spk_files)

add_custom_command(OUTPUT ${testmodel_asr_files} ${testmodel_spk_files} ${testmodel_zh_files}
  COMMAND ${SONAVERT_PYTHON} ${testmodel_generator}
    --asr ${SONAVERT_TESTMODEL_ASR} --spk ${SONAVERT_TESTMODEL_SPK} --zh ${SONAVERT_TESTMODEL_ZH} --jobs 4
  DEPENDS ${testmodel_generator}
  COMMENT "Generating the speech test models in ${SONAVERT_TESTMODEL_DIR}"
  VERBATIM)

add_custom_target(testmodel ALL DEPENDS ${testmodel_asr_files} ${testmodel_spk_files} ${testmodel_zh_files}
  ${testmodel_bundle_stamp})
if(TARGET speaker_model)
  add_dependencies(testmodel speaker_model)
endif()
