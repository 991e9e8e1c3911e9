#pragma once
// The C functions of libvosk that the program calls. The library ships no header of its own.

#ifdef __cplusplus
extern "C" {
#endif

typedef struct VoskModel VoskModel;
typedef struct VoskSpkModel VoskSpkModel;
typedef struct VoskRecognizer VoskRecognizer;

VoskModel* vosk_model_new(const char* model_path);
void vosk_model_free(VoskModel* model);

VoskSpkModel* vosk_spk_model_new(const char* model_path);
void vosk_spk_model_free(VoskSpkModel* model);

VoskRecognizer* vosk_recognizer_new(VoskModel* model, float sample_rate);
VoskRecognizer* vosk_recognizer_new_spk(VoskModel* model, float sample_rate, VoskSpkModel* spk_model);
void vosk_recognizer_reset(VoskRecognizer* recognizer);
void vosk_recognizer_set_words(VoskRecognizer* recognizer, int words);
void vosk_recognizer_set_partial_words(VoskRecognizer* recognizer, int partial_words);
// Returns 1 when silence ended an utterance (a result is ready), 0 when decoding goes on, -1 on error.
int vosk_recognizer_accept_waveform(VoskRecognizer* recognizer, const char* data, int length);
const char* vosk_recognizer_result(VoskRecognizer* recognizer);
const char* vosk_recognizer_partial_result(VoskRecognizer* recognizer);
const char* vosk_recognizer_final_result(VoskRecognizer* recognizer);
void vosk_recognizer_free(VoskRecognizer* recognizer);

void vosk_set_log_level(int log_level);

#ifdef __cplusplus
}
#endif
