// The tests' host: records every event the core reports.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/host.h"

namespace quibel::test {

class RecordingHost : public Host {
  public:
    void frame_ready() override { ++refreshes; }
    void status_changed() override { ++status_changes; }
    void media_changed(Media media) override { media_changes.push_back(media); }
    void machine_configured() override { ++configurations; }
    void tape_recorded() override { ++tapes_recorded; }
    void warning(Warning what, std::string_view detail, const FileOutcome& why) override {
        warnings.push_back(what);
        details.emplace_back(detail);
        reasons.push_back(why);
    }
    // Warnings of the kind received so far.
    int count(Warning what) const {
        int n = 0;
        for (Warning w : warnings)
            n += w == what;
        return n;
    }

    int refreshes = 0; // frames finished
    int status_changes = 0;
    int configurations = 0;
    int tapes_recorded = 0;
    std::vector<Media> media_changes;
    std::vector<Warning> warnings;
    std::vector<std::string> details; // one per warning
    std::vector<FileOutcome> reasons; // one per warning
};

} // namespace quibel::test
