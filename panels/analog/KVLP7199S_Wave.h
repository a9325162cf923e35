// The KVL-P7199S's waveform dialog as the AI page's "波形显示" opens it.
#pragma once

class CKVLP7199S_AI;

// Runs the module's waveform dialog modally over the page, with a copy of
// the page's device record; returns when it is closed.
void RunKVLP7199SWaveDialog(CKVLP7199S_AI& page);
