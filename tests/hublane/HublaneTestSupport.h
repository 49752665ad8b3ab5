#pragma once
// A Hublane.ini of the test's own, found through HUBLANE_CONFIG, listing
// board libraries of tests/fixtures/testboards, with a log file beside it.

#include <dlfcn.h>
#include <gmock/gmock.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/HublaneLibrary.h"
#include "tests/support/TempDir.h"

class HublaneTest : public ::testing::Test {
protected:
    // A copy of the fixture library of this test's own: Hublane keeps a library
    // loaded for the whole process, and a copy is a library the process has
    // never loaded, so each test starts from a fresh load and an empty journal.
    std::string Fixture(const std::string& name) const {
        const std::string file = "lib" + name + ".so";
        const std::string copy = m_folder.File(file);
        std::error_code ignored;
        std::filesystem::copy_file(std::string(OMNIBURN_TEST_BIN_DIR) + "/fixtures/" + file, copy,
                                   std::filesystem::copy_options::skip_existing, ignored);
        return copy;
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
    std::string Journal(const std::string& name) const {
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
