#pragma once
// GPIO lines through the kernel's GPIO character device (the v2 line API of
// <linux/gpio.h>): each line the settings name is requested on its own at
// connect, as an input, and held until the board lets it go. A released
// line is an input; a driven one an output at a level.

#include <memory>
#include <string>
#include <vector>

namespace i2cdev {

// One requested line.
class CGpioLine {
public:
    ~CGpioLine();
    CGpioLine(const CGpioLine&) = delete;
    CGpioLine& operator=(const CGpioLine&) = delete;

    // 0 or the errno.
    int Drive(int level);
    int Release();
    int Set(int level);
    int Get(int& level);

private:
    friend class CGpioChips;
    explicit CGpioLine(int fd) : m_fd(fd) {}
    int m_fd;
};

// The GPIO character devices of one board, each opened once.
class CGpioChips {
public:
    CGpioChips() = default;
    ~CGpioChips();
    CGpioChips(const CGpioChips&) = delete;
    CGpioChips& operator=(const CGpioChips&) = delete;

    // Line `offset` of the chip at `node`, requested as an input for
    // `consumer`; null with a reason a user can act on (permissions, a line
    // another consumer holds, an offset the chip does not have).
    std::unique_ptr<CGpioLine> Request(const std::string& node, unsigned offset, const std::string& consumer,
                                       std::string& reason);

private:
    struct SChip {
        std::string node;
        int fd;
        std::string name;
        unsigned lines;
    };
    SChip* Open(const std::string& node, std::string& reason);
    std::string Holder(const SChip& chip, unsigned offset);

    std::vector<SChip> m_chips;
};

}  // namespace i2cdev
