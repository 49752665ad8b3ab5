/*
 * Checks the handle, then lets the block walk copy the bytes piece by piece.
 */
#include "plugins/frame/ProgramFileRead.h"

#include <cstring>

int KVProgramFileRead(ProgramFile* file, uint32_t address, uint32_t count, uint8_t* destination,
                      const KVProgramFileReadCodes& codes) {
    if (!KVIsProgramFile(file)) return codes.invalidHandle;
    // Comes before the destination test, so an empty read may pass null.
    if (count == 0) return 0;
    if (!destination) return codes.badParameter;
    const bool covered = KVWalkProgramFile(
        address, count, [file](uint32_t at) { return KVFirstBlockHolding(file, at); },
        [destination](const __SKVProgramBlock& block, size_t offset, size_t done, size_t n) {
            // `offset` counts within the block, `done` within the whole read, so pieces from
            // several blocks join up without gaps.
            std::memcpy(destination + done, block.data + offset, n);
        });
    return covered ? 0 : codes.uncoveredAddress;
}
