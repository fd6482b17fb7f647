/*
 * Runs the headless tool in a forked child whose two output streams go to files in the working
 * folder. The parent waits for the child, reads both files back and deletes them. The file names
 * are fixed, so two runs at the same time need different folders.
 */
#include "run_tool.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/test_env.h"

namespace quibel::test {

ToolRun run_tool(const std::vector<std::string>& args, const std::filesystem::path& cwd) {
    ToolRun run;
    const std::filesystem::path out = cwd / ".tool-stdout";
    const std::filesystem::path err = cwd / ".tool-stderr";
    std::vector<std::string> argv_text{QUIBEL_HEADLESS_PATH};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers aim into the strings of argv_text, which must not change from here until execv.
    for (std::string& a : argv_text)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_t pid = ::fork();
    if (pid == 0) {
        // Both files are opened before chdir, so a relative cwd still resolves against the
        // parent's folder.
        int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // _exit skips the exit handlers and stream buffers copied from the parent. The caller sees
        // 127 as the exit status.
        if (o < 0 || e < 0 || ::chdir(cwd.c_str()) != 0)
            ::_exit(127);
        ::dup2(o, 1);
        ::dup2(e, 2);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int wstatus = 0;
    // A failed fork or a child ended by a signal leaves the status at -1.
    if (pid > 0 && ::waitpid(pid, &wstatus, 0) == pid && WIFEXITED(wstatus))
        run.status = WEXITSTATUS(wstatus);
    auto text = [](const std::filesystem::path& p) {
        std::vector<uint8_t> bytes = read_file(p);
        return std::string(bytes.begin(), bytes.end());
    };
    run.out = text(out);
    run.err = text(err);
    std::error_code ec;
    std::filesystem::remove(out, ec);
    std::filesystem::remove(err, ec);
    return run;
}

} // namespace quibel::test
