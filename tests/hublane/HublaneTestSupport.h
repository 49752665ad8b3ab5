#pragma once
// A Hublane.ini of the test's own, found through HUBLANE_CONFIG, listing
// board libraries of tests/fixtures/testboards, with a log file beside it.

#include <dlfcn.h>
#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "tests/support/HublaneLibrary.h"
#include "tests/support/TempDir.h"

class HublaneTest : public ::testing::Test {
protected:
    static std::string Fixture(const std::string& name) {
        return std::string(OMNIBURN_TEST_BIN_DIR) + "/fixtures/lib" + name + ".so";
    }

    // Writes the list and points Hublane at it; the next call reads it.
    void UseLibraries(const std::vector<std::string>& paths) {
        std::string list;
        for (const std::string& path : paths) list += (list.empty() ? "" : ";") + path;
        const std::string file = m_folder.Write("Hublane.ini", "[Main]\nBoardLibraries=" + list + "\nLog=hublane.log\n");
        setenv("HUBLANE_CONFIG", file.c_str(), 1);
    }

    std::string Log() const { return TempDir::Read(m_folder.File("hublane.log")); }

    // The calls a fixture library received, or "not loaded" when Hublane never loaded it.
    static std::string Journal(const std::string& name) {
        void* handle = dlopen(Fixture(name).c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (!handle) return "not loaded";
        auto journal = reinterpret_cast<const char* (*)()>(dlsym(handle, "TestBoardsJournal"));
        const std::string text = journal ? journal() : "no journal";
        dlclose(handle);
        return text;
    }

    CHublaneLibrary& m_hublane = CHublaneLibrary::Get();
    TempDir m_folder;
};
