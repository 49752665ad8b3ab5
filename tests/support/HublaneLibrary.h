/*
 * Opens the core library once, on the first call of Get(), and looks up its exported functions by
 * name into typed pointers that tests call. A failed load or lookup is recorded as a failure of
 * the running test without throwing, so Get() still returns the object, with null in the pointers
 * that were not filled.
 */
#pragma once
// libHublane.so loaded by path, the way a front end meets it, for tests
// that reach boards through the real core library. One per test process.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "shared/common/DynamicLibrary.h"
#include "shared/Hublane.h"

class CHublaneLibrary {
public:
    static CHublaneLibrary& Get() {
        static CHublaneLibrary library;
        return library;
    }

    // decltype takes each signature from Hublane.h without calling the function, so the test
    // program needs no link to it.
    decltype(&ConnectToBridge) Connect = nullptr;
    decltype(&DisconnectBridge) Disconnect = nullptr;
    decltype(&Result2String) ResultName = nullptr;
    decltype(&GetBridgeCount) Count = nullptr;
    decltype(&GetBridgeDescription) Describe = nullptr;
    decltype(&GetLastBridgeError) LastError = nullptr;
    decltype(&GetBridgeDescriptions) DescribeAll = nullptr;

    // Board `index` released through DisconnectBridge when the last owner lets go.
    std::shared_ptr<IKVBridgeBoard> ConnectShared(int index) {
        // A shared_ptr built with a deleter runs it even for a null pointer, hence the check when
        // Connect returned no board. The deleter reads Disconnect through this object, so owners
        // must let go before it is destroyed at exit.
        return std::shared_ptr<IKVBridgeBoard>(Connect(index), [this](IKVBridgeBoard* board) {
            if (board) Disconnect(board);
        });
    }

private:
    CHublaneLibrary() {
        // Returning here leaves every pointer null.
        if (!m_library.Open(OMNIBURN_BIN_DIR "/libHublane.so")) {
            ADD_FAILURE() << m_library.Error();
            return;
        }
        Connect = m_library.Function<decltype(&ConnectToBridge)>("ConnectToBridge");
        Disconnect = m_library.Function<decltype(&DisconnectBridge)>("DisconnectBridge");
        ResultName = m_library.Function<decltype(&Result2String)>("Result2String");
        Count = m_library.Function<decltype(&GetBridgeCount)>("GetBridgeCount");
        Describe = m_library.Function<decltype(&GetBridgeDescription)>("GetBridgeDescription");
        LastError = m_library.Function<decltype(&GetLastBridgeError)>("GetLastBridgeError");
        DescribeAll = m_library.Function<decltype(&GetBridgeDescriptions)>("GetBridgeDescriptions");
        if (!Connect || !Disconnect || !ResultName || !Count || !Describe || !LastError || !DescribeAll)
            ADD_FAILURE() << m_library.Error();
    }

    // The function pointers lead into this library, so it must stay open while they are in use.
    KVDynamicLibrary m_library;
};
