/*
 * Loads the board library once per process and resolves its exports into public function pointers
 * that tests call directly. Two helpers wrap the exports that come in pairs, connect with
 * disconnect and get with release, so a test cannot forget the second half. A failed load or a
 * missing export is recorded as a test failure, not thrown.
 */
#pragma once
// libI2cdev.so loaded by path, as Hublane loads it, for tests that call its
// exports directly. One per test process.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "shared/common/DynamicLibrary.h"
#include "shared/KVBoardLibrary.h"

class CI2cdevLibrary {
public:
    // The first call loads the library, so a failure to load is reported in whichever test asks
    // first.
    static CI2cdevLibrary& Get() {
        static CI2cdevLibrary library;
        return library;
    }

    PFN_GetBoardCount Count = nullptr;
    PFN_GetBridgeInfo Info = nullptr;
    PFN_ReleaseBridgeInfo ReleaseInfo = nullptr;
    PFN_ConnectBridgeBoard Connect = nullptr;
    PFN_DisconnectBridgeBoard Disconnect = nullptr;
    PFN_GetBridgeboardDllVer Version = nullptr;
    PFN_GetPrivateSymbol Private = nullptr;
    PFN_GetLastBridgeError LastError = nullptr;
    PFN_GetListingProblems Problems = nullptr;

    // Board `index`, disconnected when the last owner lets go; null when it does not connect.
    std::shared_ptr<IKVBridgeBoard> ConnectShared(int index) {
        // A shared_ptr built from a null pointer with a deleter still runs that deleter, hence the
        // check before Disconnect.
        return std::shared_ptr<IKVBridgeBoard>(Connect(index), [this](IKVBridgeBoard* board) {
            if (board) Disconnect(board);
        });
    }
    // The description of board `index` as texts, released at once.
    struct SInfo {
        bool exists = false;
        std::string boardName, libraryName, devicePath, description;
        int index = -1;
    };
    SInfo Describe(int index) {
        SInfo result;
        BRIDGEDEVICEINFO* info = Info(index);
        // With no description the result keeps its defaults: exists is false and index is -1.
        if (!info) return result;
        // The texts are copied into strings before ReleaseInfo, since info must not be read after
        // it.
        result = {true, info->boardName, info->libraryName, info->devicePath, info->description, info->index};
        ReleaseInfo(info);
        return result;
    }

private:
    CI2cdevLibrary() {
        if (!m_library.Open(std::string(OMNIBURN_BIN_DIR) + "/libI2cdev.so")) {
            ADD_FAILURE() << m_library.Error();
            // Returning here leaves every export pointer null.
            return;
        }
        Count = m_library.Function<PFN_GetBoardCount>(KV_EXPORT_GET_BOARD_COUNT);
        Info = m_library.Function<PFN_GetBridgeInfo>(KV_EXPORT_GET_BRIDGE_INFO);
        ReleaseInfo = m_library.Function<PFN_ReleaseBridgeInfo>(KV_EXPORT_RELEASE_BRIDGE_INFO);
        Connect = m_library.Function<PFN_ConnectBridgeBoard>(KV_EXPORT_CONNECT_BRIDGE_BOARD);
        Disconnect = m_library.Function<PFN_DisconnectBridgeBoard>(KV_EXPORT_DISCONNECT_BRIDGE_BOARD);
        Version = m_library.Function<PFN_GetBridgeboardDllVer>(KV_EXPORT_GET_BRIDGEBOARD_DLL_VER);
        Private = m_library.Function<PFN_GetPrivateSymbol>(KV_EXPORT_GET_PRIVATE_SYMBOL);
        LastError = m_library.Function<PFN_GetLastBridgeError>(KV_EXPORT_GET_LAST_BRIDGE_ERROR);
        Problems = m_library.Function<PFN_GetListingProblems>(KV_EXPORT_GET_LISTING_PROBLEMS);
        if (!Count || !Info || !ReleaseInfo || !Connect || !Disconnect || !Version || !Private || !LastError ||
            !Problems)
            ADD_FAILURE() << m_library.Error();
    }

    // The pointers above lead into this library, so it is held for as long as they are.
    KVDynamicLibrary m_library;
};
