// A second process for the tests: loads a libDroidpipe.so by path and
// drives its exports with one command per line on standard input,
// answering each with one line on standard output.
//   load PATH     -> "loaded" | "error TEXT"
//   count         -> the board count
//   info N        -> "SERIAL" | "null"
//   connect N     -> "connected" | "null"
//   disconnect    -> DisconnectBridgeBoard of the last board connected
//   unload        -> the library is closed (boards left connected with it)
//   quit          -> ends the process normally
#include <iostream>
#include <string>
#include <vector>

#include "shared/DynamicLibrary.h"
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
            std::cout << library.Function<PFN_GetBoardCount>(KV_EXPORT_GET_BOARD_COUNT)() << "\n";
        } else if (command == "info") {
            BRIDGEDEVICEINFO* info = library.Function<PFN_GetBridgeInfo>(KV_EXPORT_GET_BRIDGE_INFO)(std::stoi(argument));
            std::cout << (info ? info->devicePath : "null") << "\n";
            library.Function<PFN_ReleaseBridgeInfo>(KV_EXPORT_RELEASE_BRIDGE_INFO)(info);
        } else if (command == "connect") {
            IKVBridgeBoard* board =
                library.Function<PFN_ConnectBridgeBoard>(KV_EXPORT_CONNECT_BRIDGE_BOARD)(std::stoi(argument));
            if (board) boards.push_back(board);
            std::cout << (board ? "connected" : "null") << "\n";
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
