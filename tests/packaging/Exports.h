#pragma once
// What a library exports, as `nm -D` lists it, against its contract: its C
// entry points and the type information of the contract's interface
// classes (the classes shared/contracts declares KV_INTERFACE).

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/packaging/InstalledTree.h"

// The interface classes of the contract headers.
inline std::set<std::string> ContractInterfaces() {
    std::set<std::string> names;
    const std::regex declaration(R"(\bclass\s+KV_INTERFACE\s+(\w+))");
    for (const auto& entry : std::filesystem::directory_iterator(OMNIBURN_SOURCE_DIR "/shared/contracts")) {
        if (entry.path().extension() != ".h") continue;
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        const std::string content = text.str();
        for (std::sregex_iterator it(content.begin(), content.end(), declaration), end; it != end; ++it)
            names.insert((*it)[1]);
    }
    return names;
}

// The defined dynamic symbols of a library (mangled), without the three the
// linker adds to every one.
inline std::vector<std::string> DynamicSymbols(const std::string& library) {
    const RunResult nm = RunProgram({"nm", "-D", "--defined-only", "--format=posix", library}, InheritedEnvironment());
    std::vector<std::string> symbols;
    if (nm.status != 0) return {"(nm failed: " + nm.err + ")"};
    std::istringstream lines(nm.out);
    for (std::string line; std::getline(lines, line);) {
        const std::string name = line.substr(0, line.find(' '));
        if (name == "_edata" || name == "_end" || name == "__bss_start") continue;
        symbols.push_back(name);
    }
    return symbols;
}

// A class the library exports on purpose, "namespace::Class".
struct SExportedClass {
    std::string space, name;
    // Its mangled nested name: N9droidpipe9CADBBoard.
    std::string Nested() const {
        return "N" + std::to_string(space.size()) + space + std::to_string(name.size()) + name;
    }
};

// The symbols of `library` beyond `entryPoints`, the `optional` ones, the
// interfaces' type information (typeinfo _ZTI, its name _ZTS, the virtual
// table _ZTV) and the members and type information of `classes`, and the
// entry points and classes it lacks, each prefixed "missing ".
inline std::vector<std::string> ExportsBeyondContract(const std::string& library,
                                                       const std::vector<std::string>& entryPoints,
                                                       const std::vector<std::string>& optional = {},
                                                       const std::vector<SExportedClass>& classes = {}) {
    std::set<std::string> allowed(entryPoints.begin(), entryPoints.end());
    allowed.insert(optional.begin(), optional.end());
    for (const std::string& name : ContractInterfaces())
        for (const char* kind : {"_ZTI", "_ZTS", "_ZTV"}) allowed.insert(kind + std::to_string(name.size()) + name);
    for (const SExportedClass& c : classes)
        for (const char* kind : {"_ZTI", "_ZTS", "_ZTV"}) allowed.insert(kind + c.Nested() + "E");
    // _ZN, the member's qualifiers (const: K, ...), then the class's names.
    const auto member = [&](const std::string& symbol) {
        if (symbol.rfind("_ZN", 0) != 0) return false;
        const size_t names = symbol.find_first_not_of("rVKRO", 3);
        for (const SExportedClass& c : classes)
            if (names != std::string::npos && symbol.compare(names, c.Nested().size() - 1, c.Nested(), 1) == 0)
                return true;
        return false;
    };
    std::vector<std::string> wrong;
    const std::vector<std::string> symbols = DynamicSymbols(library);
    for (const std::string& symbol : symbols)
        if (!allowed.count(symbol) && !member(symbol)) wrong.push_back(symbol);
    for (const std::string& entry : entryPoints)
        if (std::find(symbols.begin(), symbols.end(), entry) == symbols.end()) wrong.push_back("missing " + entry);
    for (const SExportedClass& c : classes)
        if (std::find(symbols.begin(), symbols.end(), "_ZTI" + c.Nested() + "E") == symbols.end())
            wrong.push_back("missing " + c.space + "::" + c.name);
    return wrong;
}
