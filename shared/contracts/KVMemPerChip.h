#pragma once
// The per-chip module: what a plug-in tells the host that writes data of
// its own into each chip's image (a serial number). The host never patches
// the loaded program file: it hands the plug-in a copy with the chip's
// bytes in it, and the plug-in, which knows its image format, makes what
// that format derives from those bytes (a checksum word) anew, so that each
// chip's image is whole. A plug-in without this module, or one that says
// it cannot, gets no per-chip data: the host refuses it.
//
// Fetched with IKVMemProgram::GetModule(KV_MODULE_PER_CHIP); the order of
// the virtual operations below is binding.

#include <cstdint>

#include "shared/KVMemProgram.h"

#define KV_MODULE_PER_CHIP "KVMemPerChipModule"

// Bytes the plug-in wants written into the patched copy (a checksum word).
struct __SKVImageSeal {
    uint32_t address;     // image address of the first byte
    uint32_t length;      // 1 to 16
    uint8_t bytes[16];
};

enum : int {
    KV_MP_MAX_IMAGE_SEALS = 8,  // room the host gives SealImage
};

static_assert(sizeof(__SKVImageSeal) == 24);

class KV_INTERFACE IKVMemPerChipModule : public IKVMemProgramModuleBase {
public:
    int IsModule(const char* name) override { return KVSameName(name, KV_MODULE_PER_CHIP); }
    // Whether bytes [address, address + length) of the image may differ
    // from chip to chip: 0 when they may, else a failure code with the
    // reason as the error message. Touches no chip.
    virtual int CanPatch(uint32_t /*address*/, uint32_t /*length*/) { return KV_BB_NOT_IMPLEMENTED; }
    // `image` is a copy of the loaded program file with [address, address +
    // length) patched. Fills up to `capacity` seals with what the image's
    // format derives from its bytes, anew, and answers how many (0: none is
    // needed), or a failure code with the reason as the error message. The
    // host writes the seals into the copy; they never overlap the patch.
    // Touches no chip.
    virtual int SealImage(ProgramFile* /*image*/, uint32_t /*address*/, uint32_t /*length*/,
                          __SKVImageSeal* /*seals*/, int /*capacity*/) {
        return KV_BB_NOT_IMPLEMENTED;
    }
    // Reads from the chip the bytes that image addresses [address, address +
    // length) went to, as Verify finds the image there: Verify reads a
    // chip's own data back with it before it compares.
    virtual int ReadBack(uint32_t /*address*/, uint32_t /*length*/, uint8_t* /*buffer*/) {
        return KV_BB_NOT_IMPLEMENTED;
    }
};
