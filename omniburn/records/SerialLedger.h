#pragma once
// Serial numbers in a station's records file. A numbered Program takes its
// serial in the transaction that stores its running row, so that a serial
// is given exactly once, whatever the Program then comes to (passed,
// failed, or its process killed: the row stays and says so). The next
// serial of a product follows the highest one its Programs took.
//
// A station's pool is the product's whole range; a line's pool is the
// blocks of it this station reserved from the line's records server
// (omniburn/recordserver/SerialBlocks.h), kept here so that the station
// goes on within them while the server is away.

#include <cstdint>
#include <string>

#include "omniburn/records/ProductionRecord.h"

// Where a numbered Program's serial comes from.
struct SerialDraw {
    std::string product;
    bool line = false;  // from the blocks this station holds, else from the range itself
    int64_t first = 0;
    int64_t last = 0;
    int64_t step = 1;
};

// A block of serials this station holds from its line's records server.
struct SerialBlock {
    int64_t id = 0;  // in this file
    std::string product;
    int64_t first = 0;
    int64_t last = 0;
    int64_t step = 1;
    std::string server;    // the server as shown (no password)
    std::string instance;  // of the server's records
    int64_t serverId = 0;  // the block's id on the server
    std::string reserved;  // when, UTC
    bool spent = false;    // every serial of it is taken
};

// A serial a Program took, and how that Program ended.
struct SerialUse {
    int64_t serial = 0;
    RecordState state = RecordState::Done;
    int result = 0;
    std::string uid;
};

// What is left to take.
struct SerialsLeft {
    int64_t next = -1;  // the serial the next numbered Program takes; -1: none is left
    int64_t left = 0;   // how many are left
};
