/*
 * Routes each public pin call through Guard to a hook that carries the slot's name without its
 * GPIO prefix. The frame keeps no state and checks no argument: pin numbers and pointers reach the
 * board as the caller gave them.
 */
#pragma once
// The base of a board's GPIO module: every slot under the entry guard,
// the board's answers in the On... hooks.

#include "boardframe/EntryGuard.h"
#include "shared/KVBridgeBoard.h"

// The guard is a protected base, so callers of the interface cannot reach it, and its
// OnEntryFailed stays for the derived class to supply.
class KV_BOARD_FRAME_CLASS CKVGPIOModuleFrame : public IKVGPIOModule, protected CKVEntryGuard {
public:
    int GPIOGetPinCount() final {
        return Guard("GPIOGetPinCount", [&] { return OnGetPinCount(); });
    }
    int GPIOGetDirection(int pin, int* direction) final {
        return Guard("GPIOGetDirection", [&] { return OnGetDirection(pin, direction); });
    }
    int GPIOGetLevel(int pin, int* level) final {
        return Guard("GPIOGetLevel", [&] { return OnGetLevel(pin, level); });
    }
    int GPIOReleaseAll() final {
        return Guard("GPIOReleaseAll", [&] { return OnReleaseAll(); });
    }
    int GPIOSetDirection(int pin, int direction) final {
        return Guard("GPIOSetDirection", [&] { return OnSetDirection(pin, direction); });
    }
    int GPIOSetLevel(int pin, int level) final {
        return Guard("GPIOSetLevel", [&] { return OnSetLevel(pin, level); });
    }

protected:
    virtual int OnGetPinCount() = 0;
    virtual int OnGetDirection(int pin, int* direction) = 0;
    virtual int OnGetLevel(int pin, int* level) = 0;
    virtual int OnReleaseAll() = 0;
    virtual int OnSetDirection(int pin, int direction) = 0;
    virtual int OnSetLevel(int pin, int level) = 0;
};
