#pragma once
// Blocks of a line's serial numbers on its records server. A station whose
// product draws its serials from the line (Pool=line) reserves a block at a
// time and hands serials out of it on its own, so that it goes on while the
// server is away. Two stations never get blocks that share a serial: a
// reservation takes the product's lock on the server and starts after the
// highest serial of every block given before, in one transaction.

#include <cstdint>
#include <string>
#include <vector>

#include "omniburn/recordserver/PgSession.h"

// A block as the server keeps it (omniburn.serial_blocks).
struct ServerSerialBlock {
    int64_t id = 0;
    std::string product;
    int64_t first = 0;
    int64_t last = 0;
    int64_t step = 1;
    std::string station;   // its host name
    std::string owner;     // the station's records file, by its identity
    std::string reserved;  // UTC
};

// What a reservation asks for: the product's range from its settings and
// the block's size, for the station `station` whose file is `owner`.
struct SerialBlockRequest {
    std::string product;
    int64_t first = 0;
    int64_t last = 0;
    int64_t step = 1;
    int64_t size = 100;
    std::string station;
    std::string owner;
};

// Reserves the next block; false with `error` ("every serial of 1-1000 of
// product P is in a station's block", or the server's reason).
bool KVReserveSerialBlock(PgSession& session, const SerialBlockRequest& request, ServerSerialBlock& block,
                          std::string& error);
// The blocks of `product` (every product when empty), or only those of
// `owner` when it is given, oldest first.
bool KVServerSerialBlocks(PgSession& session, const std::string& product, const std::string& owner,
                          std::vector<ServerSerialBlock>& blocks);
// Whether the server's records have a Program of `product` that took `serial`.
bool KVServerSerialGiven(PgSession& session, const std::string& product, int64_t serial, bool& given);
