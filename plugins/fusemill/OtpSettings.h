#pragma once
// The product settings Fusemill reads from the product INI file at
// construction ([BlankCheck], [Config], [MemoryMap]).

#include <cstdint>

class CPrivateProfile;

struct SKVOtpSettings {
    int blankStart = 0;          // [BlankCheck] StartAddr: Blank Check start when the block is fixed
    int blankLength = -1;        // [BlankCheck] Length: every range blank test
    int block = -1;              // [Config] Block: 0 or 1 fixed, negative automatic
    bool readEnable = false;     // [Config] ReadEnable
    bool skipCrc8 = false;       // [Config] SkipCrc8: leave out the middle margin verify
    int writeDelay = -1;         // [Config] WriteDelay: ms after a page program, negative from the data
    int writeRetry = 3;          // [Config] WriteRetry: status polls after a page program
    uint32_t crc32ByteAddr = 0;  // [MemoryMap] CRC32ByteAddr
    uint32_t readVerifyAddr = 0; // [MemoryMap] ReadVerifyAddr
    uint32_t readVerifySize = 0; // [MemoryMap] ReadVerifySize

    bool Automatic() const { return block < 0; }
    // A range blank test needs at least one word besides the CRC'd ones.
    bool BlankLengthValid() const { return blankLength >= 4; }

    static SKVOtpSettings Read(CPrivateProfile& profile);
};
