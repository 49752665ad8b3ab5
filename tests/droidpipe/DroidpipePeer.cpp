// A second process for the tests: loads a libDroidpipe.so by path and
// drives its exports with one command per line on standard input,
// answering each with one line on standard output.
//   load PATH     -> "loaded" | "error TEXT"
//   count         -> the board count
//   count elsewhere -> the board count, asked on a thread of its own (whose
//                    own threads fail to start once "threads fail" is armed)
//   info N        -> "SERIAL" | "null"
//   connect N     -> "connected" | "null"
//   error         -> GetLastBridgeError's text, in brackets
//   hammer R N K  -> K times: writes N bytes (a pattern of this process) at
//                    register R of slave 0x40 of the last board, reads them
//                    back; "FAILURES MISMATCHES"
//   threads fail  -> every thread made from now on off the main thread
//                    fails to start (with libFailingThreads.so preloaded)
//   disconnect    -> DisconnectBridgeBoard of the last board connected
//   unload        -> the library is closed (boards left connected with it)
//   quit          -> ends the process normally
#include <dlfcn.h>
#include <unistd.h>

#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "shared/common/DynamicLibrary.h"
#include "shared/KVBoardLibrary.h"

int main() {
    KVDynamicLibrary library;
    std::vector<IKVBridgeBoard*> boards;
    std::cout.setf(std::ios::unitbuf);
    for (std::string line; std::getline(std::cin, line);) {
        const size_t blank = line.find(' ');
        const std::string command = line.substr(0, blank);
        const std::string argument = blank == std::string::npos ? "" : line.substr(blank + 1);
        if (command == "load") {
            std::cout << (library.Open(argument) ? "loaded" : "error " + library.Error()) << "\n";
        } else if (command == "count") {
            const auto count = library.Function<PFN_GetBoardCount>(KV_EXPORT_GET_BOARD_COUNT);
            int boards = -1;
            if (argument == "elsewhere") std::thread([&] { boards = count(); }).join();
            else boards = count();
            std::cout << boards << "\n";
        } else if (command == "info") {
            BRIDGEDEVICEINFO* info = library.Function<PFN_GetBridgeInfo>(KV_EXPORT_GET_BRIDGE_INFO)(std::stoi(argument));
            std::cout << (info ? info->devicePath : "null") << "\n";
            library.Function<PFN_ReleaseBridgeInfo>(KV_EXPORT_RELEASE_BRIDGE_INFO)(info);
        } else if (command == "connect") {
            IKVBridgeBoard* board =
                library.Function<PFN_ConnectBridgeBoard>(KV_EXPORT_CONNECT_BRIDGE_BOARD)(std::stoi(argument));
            if (board) boards.push_back(board);
            std::cout << (board ? "connected" : "null") << "\n";
        } else if (command == "error") {
            auto error = library.Function<PFN_GetLastBridgeError>(KV_EXPORT_GET_LAST_BRIDGE_ERROR);
            std::cout << "[" << (error ? error() : "no export") << "]\n";
        } else if (command == "hammer") {
            std::istringstream words(argument);
            unsigned reg = 0, length = 0, times = 0;
            words >> reg >> length >> times;
            IKVI2CModule* i2c = boards.empty() ? nullptr : boards.back()->GetI2CModule();
            int failures = 0, mismatches = 0;
            for (unsigned k = 0; i2c && k < times; ++k) {
                __I2CTRANSACTION write{};
                write.slaveAddr = 0x40;
                write.regAddrLen = 1;
                write.regAddr = reg;
                write.dataLen = static_cast<uint16_t>(length);
                for (unsigned i = 0; i < length; ++i) write.data[i] = static_cast<uint8_t>(getpid() + k * 7 + i);
                __I2CTRANSACTION read = write;
                std::memset(read.data, 0, sizeof read.data);
                if (i2c->I2CHLWrite(0, &write) != 0 || i2c->I2CHLRead(0, &read) != 0) ++failures;
                else if (std::memcmp(write.data, read.data, length) != 0) ++mismatches;
            }
            std::cout << (i2c ? failures : -1) << " " << mismatches << "\n";
        } else if (command == "threads") {
            auto fail = reinterpret_cast<void (*)(int)>(dlsym(RTLD_DEFAULT, "FailThreadsOffTheMainThread"));
            if (fail) fail(argument == "fail");
            std::cout << (fail ? "armed" : "not preloaded") << "\n";
        } else if (command == "disconnect") {
            IKVBridgeBoard* board = boards.empty() ? nullptr : boards.back();
            if (!boards.empty()) boards.pop_back();
            std::cout << library.Function<PFN_DisconnectBridgeBoard>(KV_EXPORT_DISCONNECT_BRIDGE_BOARD)(board) << "\n";
        } else if (command == "unload") {
            library.Close();
            boards.clear();
            std::cout << "unloaded\n";
        } else if (command == "quit") {
            std::cout << "bye\n";
            return 0;
        } else {
            std::cout << "unknown " << command << "\n";
        }
    }
    return 0;
}
