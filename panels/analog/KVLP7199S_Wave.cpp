#include "KVLP7199S_Wave.h"

#include "KVLP7199S_AI.h"

void RunKVLP7199SWaveDialog(CKVLP7199S_AI& page) {
    // The waveform dialog of this model is not part of the program yet.
    (void)page;
}
