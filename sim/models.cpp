/*
 * Holds the fixed table of simulated models with their digital input, digital output, analog input
 * and analog output counts and average-channel flag. It looks a model up by the start of a text
 * and builds the version text a module reports.
 */
#include "models.h"

namespace sim {

const std::vector<ModelInfo>& allModels() {
    // A function-local static is built once, on first call, in a thread-safe way, so the
    // references and pointers handed out stay valid for the rest of the program.
    static const std::vector<ModelInfo> models = {
        {"KVL-P7132S", 16, 0, 0, 0, false},
        {"KVL-P7134S", 0, 16, 0, 0, false},
        {"KVL-P7136S", 12, 6, 0, 0, false},
        {"KVL-P7137S", 2, 8, 0, 0, false},
        {"KVL-P7138S", 0, 8, 0, 0, false},
        {"KVL-P7141S", 8, 8, 0, 0, false},
        {"KVL-P7142S", 8, 8, 0, 0, false},
        {"KVL-P7145S", 6, 6, 0, 0, false},
        {"KVL-P7146S", 6, 6, 0, 0, false},
        {"KVL-P7157S", 0, 2, 8, 0, true},
        {"KVL-P7166S", 0, 0, 6, 0, true},
        {"KVL-P7174S", 0, 0, 4, 0, true},
        {"KVL-P7174R", 0, 0, 4, 0, true},
        {"KVL-P7176S", 0, 6, 8, 0, true},
        {"KVL-P7178S", 0, 2, 8, 0, true},
        {"KVL-P7199S", 2, 2, 6, 2, true},
    };
    return models;
}

const ModelInfo* findModel(const std::string& name) {
    // Compares at most the first 10 characters of the text with the whole table name, so a longer
    // text such as a version text still matches. A shorter or different text does not match. The
    // first match in table order wins.
    for (const auto& m : allModels())
        if (name.compare(0, 10, m.name) == 0) return &m;
    return nullptr;
}

std::string versionText(const std::string& model) {
    // Model name, a blank, the firmware version; padded with blanks to 28.
    std::string name = model.substr(0, 10);
    name.resize(10, ' ');
    std::string v = name + " V2.06 20240815";
    // The name plus suffix comes to 25 characters, so this adds three blanks.
    v.resize(28, ' ');
    return v;
}

}  // namespace sim
