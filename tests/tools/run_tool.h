// Runs quibel-headless as a child process and collects what it says.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace quibel::test {

struct ToolRun {
    int status = -1; // exit status, -1 when it did not exit normally
    std::string out; // standard output
    std::string err; // standard error
};

// Runs the tool with `args` in the folder `cwd`.
ToolRun run_tool(const std::vector<std::string>& args, const std::filesystem::path& cwd);

} // namespace quibel::test
