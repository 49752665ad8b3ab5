#pragma once
// A chip model for the bench's own tests (Chip=echo, registered in the test
// program): it writes down every event it sees, answers reads with 0xA0,
// 0xA1, ..., understands customized commands 6 (read data[0] bytes) and 5
// (store up to 4 bytes in its state), and answers each single-wire pattern
// with 0x5A and the pattern's length. Keys: Address (0x2A), RefuseByte
// (index of the written byte it does not acknowledge, -1), PowerPin (-1),
// Throw (create: making the chip throws; start: every I2C start throws).

#include <string>
#include <vector>

namespace benchsim {

// The events since the last clear, e.g. "S2aW", "40", "R3", "P", "power on".
std::vector<std::string>& EchoEvents();

}  // namespace benchsim
