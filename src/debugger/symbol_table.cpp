// Symbol files: line formats of z88dk, pasmo, sjasmplus and plain address
// lists, merged into one table sorted by name with an index by address.
#include "debugger/symbol_table.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <limits>

#include "debugger/debug_expr.h"

namespace quibel {
namespace {

// No '\r' here: symbols_load strips the one that ends a line.
bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\f' || c == '\v';
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_space(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && is_space(s.back()))
        s.remove_suffix(1);
    return s;
}

// Names start with a letter, '_' or '.', and digits may follow. The casts matter because the
// <cctype> functions are undefined for negative char values.
bool name_valid(std::string_view n) {
    if (n.empty())
        return false;
    auto start = [](char c) {
        return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '.';
    };
    if (!start(n[0]))
        return false;
    for (char c : n)
        if (!start(c) && !std::isdigit(static_cast<unsigned char>(c)))
            return false;
    return true;
}

// `name` is a view into the loaded text, so it must be copied before that text goes away;
// symbols_load does so when it builds the Symbol.
struct Definition {
    std::string_view name;
    int64_t value = 0;
    bool label = true;
    bool local = false;
};

// One line without its comment; `comment` is the text after ';'. Empty
// `why` and true for a definition.
bool line_parse(std::string_view body, std::string_view comment, Definition& def,
                std::string& why) {
    // The first word also ends at ':' or '=', so "NAME=$10" needs no spaces. "start: EQU 0x8000"
    // gives `first` "start" and, past the colon, `rest` "EQU 0x8000".
    std::size_t i = 0;
    while (i < body.size() && !is_space(body[i]) && body[i] != ':' && body[i] != '=')
        ++i;
    std::string_view first = body.substr(0, i);
    std::string_view rest = trim(body.substr(i));
    bool colon = !rest.empty() && rest.front() == ':';
    if (colon)
        rest = trim(rest.substr(1));
    std::string_view value_text;
    bool plain = false;
    if (!rest.empty() && rest.front() == '=') {
        value_text = trim(rest.substr(1));
        // Older z80asm maps: "NAME = $NNNN, G: module".
        std::size_t comma = value_text.find(',');
        // "main = $8000, L: mod" yields the value text "$8000" and marks the symbol local; any
        // other scope letter leaves it global.
        if (comma != std::string_view::npos) {
            std::string_view scope = trim(value_text.substr(comma + 1));
            def.local =
                scope.size() >= 2 && (scope[0] == 'L' || scope[0] == 'l') && scope[1] == ':';
            value_text = trim(value_text.substr(0, comma));
        }
    } else if (rest.size() > 3 && debug_same_letters(rest.substr(0, 3), "EQU") &&
               is_space(rest[3])) {
        // The space required after EQU keeps a longer word that merely starts with those letters
        // from being taken for the keyword.
        value_text = trim(rest.substr(3));
    } else if (!colon) {
        // With no colon, '=' or EQU, only the "NNNN NAME" form is left, where the first word is
        // the value and the rest the name.
        plain = true;
    } else {
        why = "not a symbol definition";
        return false;
    }
    uint64_t v = 0;
    if (plain) {
        // The `true` selects bare-hex reading: "8000 start" defines start as 0x8000. A lone word
        // leaves `rest` empty and is refused.
        if (!debug_number_parse(first, true, v) || rest.empty() || !name_valid(rest)) {
            why = "not a symbol definition";
            return false;
        }
        def.name = rest;
    } else {
        if (!name_valid(first)) {
            why = "bad name '" + std::string(first) + "'";
            return false;
        }
        if (!debug_number_parse(value_text, false, v)) {
            why = "bad value '" + std::string(value_text) + "'";
            return false;
        }
        def.name = first;
    }
    // The parser delivers an unsigned 64-bit number but symbols hold a signed one; without this
    // check a large value would turn negative.
    if (v > uint64_t(std::numeric_limits<int64_t>::max())) {
        why = "value out of range";
        return false;
    }
    def.value = int64_t(v);
    // z88dk: "; type, scope, ..." with type const, addr or comput.
    std::size_t comma = comment.find(',');
    // When there is no comma, substr takes the whole comment, so "; const" alone is recognised as
    // well.
    std::string_view kind = trim(comment.substr(0, comma));
    // A value that does not fit 16 bits cannot name an address, so it stays usable in expressions
    // but is left out of the address index.
    def.label = v <= 0xFFFF && !debug_same_letters(kind, "const");
    if (comma != std::string_view::npos) {
        std::string_view scope = comment.substr(comma + 1);
        if (debug_same_letters(trim(scope.substr(0, scope.find(','))), "local"))
            def.local = true;
    }
    return true;
}

std::string value_text(int64_t v) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "$%04llX", static_cast<unsigned long long>(v));
    return buf;
}

// The "__" prefix only ranks a label lower at its address; lookup by name is unaffected.
bool internal_name(const Symbol& s) {
    return s.name.size() >= 2 && s.name[0] == '_' && s.name[1] == '_';
}

// by_value holds positions in `symbols`, so it must be rebuilt whenever that vector is reordered
// or replaced. The definition order breaks the last ties, which makes the preferred name at an
// address repeatable.
void index_rebuild(SymbolTable& table) {
    table.by_value.clear();
    for (std::size_t i = 0; i < table.symbols.size(); ++i)
        if (table.symbols[i].label)
            table.by_value.push_back(uint32_t(i));
    const std::vector<Symbol>& s = table.symbols;
    std::sort(table.by_value.begin(), table.by_value.end(), [&s](uint32_t a, uint32_t b) {
        if (s[a].value != s[b].value)
            return s[a].value < s[b].value;
        if (internal_name(s[a]) != internal_name(s[b]))
            return !internal_name(s[a]);
        return s[a].order < s[b].order;
    });
}

// First position in by_value whose value is not below `value`.
std::size_t value_lower_bound(const SymbolTable& table, int64_t value) {
    auto it =
        std::lower_bound(table.by_value.begin(), table.by_value.end(), value,
                         [&table](uint32_t i, int64_t v) { return table.symbols[i].value < v; });
    return std::size_t(it - table.by_value.begin());
}

} // namespace

int32_t symbols_load(SymbolTable& table, std::string_view source, std::string_view text,
                     std::vector<SymbolProblem>& problems) {
    // Taken before the name is added, so it is the index that the new name gets.
    const int32_t file = int32_t(table.files.size());
    table.files.emplace_back(source);
    // Numbering goes on after the highest order in the table: if that is 7, this file's first
    // definition gets 8 and so ranks behind the earlier ones.
    uint32_t order = 0;
    for (const Symbol& s : table.symbols)
        order = std::max(order, s.order + 1);
    const std::size_t old_count = table.symbols.size();
    // Problems already in the list belong to earlier work and must keep their places in the final
    // sort.
    const std::size_t first_problem = problems.size();

    int32_t line_no = 0;
    std::size_t pos = text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0; // a UTF-8 byte order mark
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        ++line_no;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        std::size_t semi = line.find(';');
        std::string_view comment =
            semi == std::string_view::npos ? std::string_view{} : line.substr(semi + 1);
        std::string_view body = trim(line.substr(0, semi));
        if (body.empty() || body.front() == '#' || body.substr(0, 2) == "//")
            continue;
        Definition def;
        std::string why;
        if (!line_parse(body, comment, def, why)) {
            // A bad line is recorded and skipped; the rest of the file still loads.
            problems.push_back({file, line_no, why});
            continue;
        }
        Symbol s;
        s.name = std::string(def.name);
        s.value = def.value;
        s.label = def.label;
        s.local = def.local;
        s.file = file;
        s.line = line_no;
        s.order = order++;
        // From here until the merge the table is unsorted, so neither the lookup by name nor the
        // index may be used.
        table.symbols.push_back(std::move(s));
    }

    // Merge: the table's earlier definitions and this file's first ones win,
    // a global one over module-local ones. Local names of several modules
    // (a compiler's own labels) all stay, for the disassembly, and are no
    // collision; the first of a name is the one found by name.
    std::stable_sort(table.symbols.begin(), table.symbols.end(),
                     [](const Symbol& a, const Symbol& b) {
                         if (a.name != b.name)
                             return a.name < b.name;
                         // Globals sort first within a name, so a global definition wins even over
                         // a local one that was loaded earlier.
                         return a.local != b.local ? !a.local : a.order < b.order;
                     });
    std::vector<Symbol> kept;
    kept.reserve(table.symbols.size());
    std::size_t group = 0; // first kept symbol of the current name
    for (Symbol& s : table.symbols) {
        // kept[group] is the definition that symbol_find will return for this name; the entries
        // after it are local variants with other values.
        if (kept.empty() || kept[group].name != s.name) {
            group = kept.size();
            kept.push_back(std::move(s));
            continue;
        }
        const Symbol& first = kept[group];
        // A repeat of a value already kept for this name is dropped without a problem, which lets
        // the same map be loaded twice.
        bool same = false;
        for (std::size_t i = group; i < kept.size(); ++i)
            same = same || kept[i].value == s.value;
        if (same)
            continue;
        if (s.local || first.local) {
            kept.push_back(std::move(s));
            continue;
        }
        problems.push_back({s.file, s.line,
                            "'" + s.name + "' defined again as " + value_text(s.value) +
                                ", first as " + value_text(first.value) + " in " +
                                table.files[std::size_t(first.file)] + " line " +
                                std::to_string(first.line)});
    }
    table.symbols = std::move(kept);
    // Redefinitions were found in name order, after all the bad lines; this puts the problems of
    // this load in line order.
    std::stable_sort(
        problems.begin() + std::ptrdiff_t(first_problem), problems.end(),
        [](const SymbolProblem& a, const SymbolProblem& b) { return a.line < b.line; });
    index_rebuild(table);
    // This is the net growth of the table, so dropped repeats and refused redefinitions do not
    // count.
    return int32_t(table.symbols.size() - old_count);
}

// Binary search, valid only while `symbols` is sorted by name. It lands on the first of equal
// names, the one the merge put in front. The pointer is good only until the next load replaces the
// vector.
const Symbol* symbol_find(const SymbolTable& table, std::string_view name) {
    auto it = std::lower_bound(table.symbols.begin(), table.symbols.end(), name,
                               [](const Symbol& s, std::string_view n) { return s.name < n; });
    return it != table.symbols.end() && it->name == name ? &*it : nullptr;
}

const Symbol* symbol_at(const SymbolTable& table, uint16_t address) {
    // The lower bound is the first entry with this value, which index_rebuild has made the
    // preferred name.
    std::size_t i = value_lower_bound(table, address);
    if (i < table.by_value.size() && table.symbols[table.by_value[i]].value == address)
        return &table.symbols[table.by_value[i]];
    return nullptr;
}

SymbolLabel symbol_label(const SymbolTable& table, uint16_t address, uint16_t max_offset) {
    // Searching for address + 1 finds the first label above, so the entry before it is the nearest
    // at or below. The sum is made in 64 bits so that 0xFFFF does not wrap to 0.
    std::size_t i = value_lower_bound(table, int64_t(address) + 1);
    // Every label lies above the address, or there are none.
    if (i == 0)
        return {};
    int64_t base = table.symbols[table.by_value[i - 1]].value;
    // The limit is inclusive: with a reach of 0x100, a label at 0x8000 still names 0x8100 but not
    // 0x8101.
    if (address - base > max_offset)
        return {};
    // Position i - 1 is the last label at that value, thus the least preferred. With "start" and
    // "__x" both at 0x8000, address 0x8003 first meets "__x"; this second search returns to
    // "start", offset 3.
    const Symbol& best = table.symbols[table.by_value[value_lower_bound(table, base)]];
    return {&best, uint16_t(address - base)};
}

std::string symbol_label_text(const SymbolTable& table, uint16_t address, uint16_t max_offset) {
    SymbolLabel l = symbol_label(table, address, max_offset);
    if (l.symbol == nullptr)
        return {};
    return l.offset == 0 ? l.symbol->name : l.symbol->name + "+" + std::to_string(l.offset);
}

// `table` must point to a SymbolTable, as the cast cannot check it. Constants are found as well as
// labels, and `value` is left alone when the name is unknown.
bool symbol_table_lookup(const void* table, std::string_view name, int64_t& value) {
    const Symbol* s = symbol_find(*static_cast<const SymbolTable*>(table), name);
    if (s == nullptr)
        return false;
    value = s->value;
    return true;
}

} // namespace quibel
