// The models of the family and their channel counts, as the simulator plays
// them.
#pragma once

#include <string>
#include <vector>

namespace sim {

struct ModelInfo {
    const char* name;  // 10 characters, as at the start of the version text
    int di;            // digital inputs
    int dout;          // digital outputs
    int ai;            // analog inputs (without the average channel)
    int ao;            // analog outputs
    bool average;      // has the computed average channel
};

// Every model of the family, in catalogue order.
const std::vector<ModelInfo>& allModels();
// The model whose name starts the given text, or nullptr.
const ModelInfo* findModel(const std::string& name);
// The 28-character version text the module reports (file 0, record 0).
std::string versionText(const std::string& model);

}  // namespace sim
