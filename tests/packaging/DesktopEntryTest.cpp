// The menu entry: a valid desktop file whose Exec line, run as a desktop
// runs it, opens the Omniburn window (under Xvfb), with its icon installed.
#include <filesystem>
#include <fstream>

#include "tests/packaging/InstalledTree.h"

namespace fs = std::filesystem;

namespace {

// The value of `key` in the [Desktop Entry] group.
std::string DesktopValue(const std::string& file, const std::string& key) {
    std::ifstream in(file);
    bool inEntry = false;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line[0] == '[') inEntry = line == "[Desktop Entry]";
        else if (inEntry && line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
    }
    return {};
}

TEST_F(InstalledTree, DesktopEntryIsValidAndItsIconInstalled) {
    const std::string entry = prefix + "/share/applications/omniburn.desktop";
    const RunResult validate = RunProgram({"desktop-file-validate", entry}, InheritedEnvironment());
    EXPECT_EQ(validate.status, 0) << validate.out << validate.err;
    EXPECT_EQ(validate.out + validate.err, "");
    EXPECT_TRUE(fs::is_regular_file(prefix + "/share/icons/hicolor/128x128/apps/" + DesktopValue(entry, "Icon") + ".png"));
}

TEST_F(InstalledTree, TheMenuEntryStartsTheWindow) {
    const std::string exec = DesktopValue(prefix + "/share/applications/omniburn.desktop", "Exec");
    ASSERT_FALSE(exec.empty());
    // Only the simulated bench: the window lists every library's boards.
    UserSettings("Hublane.ini", "[Main]\nBoardLibraries=libBenchsim.so\nLog=hublane.log\n");
    const std::string script =
        // The Exec line as a desktop runs it (no field codes here), then the
        // window's name on the display, at most 20 s.
        "(" + exec + ") & app=$!; "
        "for i in $(seq 100); do "
        "  if ! kill -0 $app 2>/dev/null; then echo 'ended early'; exit 1; fi; "
        "  if xwininfo -root -tree | grep -q '\"Omniburn\"'; then kill $app; wait $app; exit 0; fi; "
        "  sleep 0.2; "
        "done; kill $app; echo 'no window'; exit 1";
    Environment env = UserEnvironment();
    env["XDG_RUNTIME_DIR"] = dir.File("runtime");
    fs::create_directories(env["XDG_RUNTIME_DIR"]);
    fs::permissions(env["XDG_RUNTIME_DIR"], fs::perms::owner_all);
    const RunResult run =
        RunProgram({"xvfb-run", "-a", "-s", "-screen 0 1280x900x24", "/bin/sh", "-c", script}, env, home);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    // The window ran as the installed program: the user's workspace exists.
    EXPECT_TRUE(fs::is_directory(DataFolder() + "/workspace/ProductList"));
}

}  // namespace
