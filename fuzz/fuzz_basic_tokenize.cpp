// BASIC listings on arbitrary text: a refused listing names a line and a
// column inside the text; an accepted one gives a complete program that
// lists back to text BASIC takes again; the program's bytes, and the
// input's own bytes taken as a program, list without reading past them.
#include <algorithm>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/basic_listing.h"

using namespace quibel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<uint8_t> program;
    const BasicProblem p = basic_tokenize(text, program);
    if (p.error != BasicError::none) {
        const long breaks =
            std::count(text.begin(), text.end(), '\n') + std::count(text.begin(), text.end(), '\r');
        if (p.line < 1 || p.line > breaks + 1 || p.column < 1 || size_t(p.column) > size ||
            basic_error_text(p.error)[0] == '?')
            std::abort();
    } else {
        if (program.size() < 2 || program[program.size() - 1] != 0 ||
            program[program.size() - 2] != 0)
            std::abort();
        bool complete = false;
        const std::string listed = basic_detokenize(program, &complete);
        if (!complete)
            std::abort();
        std::vector<uint8_t> again;
        if (basic_tokenize(listed, again).error != BasicError::none)
            std::abort();
    }
    basic_detokenize(std::span<const uint8_t>(data, size));
    basic_crunch(std::span<const uint8_t>(data, size));
    return 0;
}
