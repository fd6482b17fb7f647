// A Host that records what the storage code tells it.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "machine/host.h"

namespace quibel::test {

class RecordingHost : public Host {
  public:
    void post_warning(int text_index, std::string_view detail = {}) override {
        warnings.push_back(text_index);
        details.emplace_back(detail);
    }
    int choose_file(FileKind kind, char* path) override {
        chosen_kind = kind;
        proposed = path;
        if (answer.empty())
            return -1;
        std::strncpy(path, answer.c_str(), 259);
        path[259] = 0;
        return 0;
    }
    int count(int index) const {
        int n = 0;
        for (int w : warnings)
            n += w == index;
        return n;
    }

    std::vector<int> warnings;
    std::vector<std::string> details;
    std::string answer;   // file the chooser picks; empty: cancel
    std::string proposed; // name the chooser was offered
    FileKind chosen_kind = FileKind::bin;
};

} // namespace quibel::test
