// A program that links libDroidpipe.so itself, as a caller built with
// droidpipe/'s headers may: it opens the Android device named on its
// command line through the exported board classes alone, writes a register
// of slave 0x40, reads it back and asks the device-control and regmap
// modules one thing each, one answer per line.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "droidpipe/ADBBoard.h"
#include "droidpipe/ADBExtModule.h"
#include "droidpipe/ADBI2CModule.h"
#include "droidpipe/ADBModule.h"
#include "droidpipe/RegmapModule.h"

namespace {

// The record a board is made from, allocated as the library frees it.
BRIDGEDEVICEINFO* Record(const char* serial) {
    auto* info = static_cast<BRIDGEDEVICEINFO*>(std::calloc(1, sizeof(BRIDGEDEVICEINFO)));
    info->vendor = strdup("");
    info->boardName = strdup("");
    info->libraryName = strdup("");
    info->reserved = strdup("");
    info->versionText = strdup("");
    info->devicePath = strdup(serial);
    info->description = strdup("");
    return info;
}

std::string Narrow(const wchar_t* text) {
    std::string narrow;
    for (; text && *text; ++text) narrow += static_cast<char>(*text);
    return narrow;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: droidpipe-linked SERIAL\n");
        return 2;
    }
    droidpipe::CADBModule::RestoreDefaults();
    droidpipe::CADBModule::IS_LOG = 0;
    droidpipe::CADBBoard board(Record(argv[1]));
    if (!board.IsRunning() || board.IsADBError()) {
        std::printf("not connected: %s\n", board.Problem().c_str());
        return 1;
    }
    auto* i2c = dynamic_cast<droidpipe::CADBI2CModule*>(board.GetI2CModule());
    auto* control = dynamic_cast<droidpipe::CADBExtModule*>(board.GetExtendedModule(KV_EXT_ADB_CTRL_MODULE));
    auto* regmap = dynamic_cast<droidpipe::CRegmapModule*>(board.GetExtendedModule(KV_EXT_REGMAP_MODULE));
    if (!i2c || !control || !regmap) {
        std::printf("a module is missing\n");
        return 1;
    }
    std::printf("write %d\n", i2c->I2CPutByteData(0, 0x40, 0x21, 0x5a));
    std::printf("read 0x%02x\n", i2c->I2CGetByteData(0, 0x40, 0x21));
    std::printf("command %d\n", control->RunAdbCmd(L"echo linked"));
    std::printf("result %s", Narrow(control->GetAdbCmdResult()).c_str());
    const int scanned = regmap->ScanCacheMode(0x40);
    std::printf("cache %d %s\n", scanned, Narrow(regmap->GetCacheMode()).c_str());
    return 0;
}
