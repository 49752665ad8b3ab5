/*
 * Requests single GPIO lines through the kernel's character devices and drives, releases or reads
 * them. CGpioChips opens each chip node once and keeps its descriptor; Request asks the chip for a
 * line and wraps the separate descriptor it gets in a CGpioLine, which closes it when destroyed.
 * The ioctl calls go through Control: line methods return its errno, while chip methods turn it
 * into a reason text.
 */
#include "i2cdev/GpioLines.h"

#include <fcntl.h>
#include <linux/gpio.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "i2cdev/ErrnoResult.h"

namespace i2cdev {
namespace {

// Answers 0 or the errno itself, taken at once so that a later call such as close cannot overwrite
// it. A call interrupted by a signal is repeated.
int Control(int fd, unsigned long request, void* argument) {
    int result;
    do {
        result = ::ioctl(fd, request, argument);
    } while (result < 0 && errno == EINTR);
    return result < 0 ? errno : 0;
}

void CopyText(char* target, size_t size, const std::string& text) {
    // The zero fill and the limit of size - 1 leave the field terminated; a 40-character text in a
    // 32-byte field keeps 31. `size` must be at least 1.
    std::memset(target, 0, size);
    std::memcpy(target, text.data(), std::min(text.size(), size - 1));
}

// strnlen stops at the end of the field even when no terminator is in it.
std::string Text(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

}  // namespace

CGpioLine::~CGpioLine() {
    if (m_fd >= 0) ::close(m_fd);
}

// Direction and level travel in one request, so the line becomes an output at `level` without
// first showing another one. Bit 0 of values and mask means the first line of the request, and
// each request here has just one.
int CGpioLine::Drive(int level) {
    gpio_v2_line_config config{};
    config.flags = GPIO_V2_LINE_FLAG_OUTPUT;
    config.num_attrs = 1;
    config.attrs[0].attr.id = GPIO_V2_LINE_ATTR_ID_OUTPUT_VALUES;
    config.attrs[0].attr.values = level ? 1 : 0;
    config.attrs[0].mask = 1;
    return Control(m_fd, GPIO_V2_LINE_SET_CONFIG_IOCTL, &config);
}

// The descriptor stays open, so the line remains reserved while it is an input.
int CGpioLine::Release() {
    gpio_v2_line_config config{};
    config.flags = GPIO_V2_LINE_FLAG_INPUT;
    return Control(m_fd, GPIO_V2_LINE_SET_CONFIG_IOCTL, &config);
}

int CGpioLine::Set(int level) {
    gpio_v2_line_values values{static_cast<__u64>(level ? 1 : 0), 1};
    return Control(m_fd, GPIO_V2_LINE_SET_VALUES_IOCTL, &values);
}

int CGpioLine::Get(int& level) {
    gpio_v2_line_values values{0, 1};
    const int error = Control(m_fd, GPIO_V2_LINE_GET_VALUES_IOCTL, &values);
    // On an error `level` keeps what the caller had in it.
    if (!error) level = static_cast<int>(values.bits & 1);
    return error;
}

CGpioChips::~CGpioChips() {
    for (const SChip& chip : m_chips) ::close(chip.fd);
}

CGpioChips::SChip* CGpioChips::Open(const std::string& node, std::string& reason) {
    for (SChip& chip : m_chips)
        if (chip.node == node) return &chip;
    const int fd = ::open(node.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        // Saved before the texts are built, since those operations may change errno.
        const int error = errno;
        if (error == ENOENT)
            reason = node + " does not exist: no such GPIO chip (gpiodetect lists them)";
        else if (error == EACCES || error == EPERM)
            reason = node + ": permission denied: give your user the GPIO character devices (a udev rule "
                            "for SUBSYSTEM==\"gpio\", see the I2cdev README)";
        else
            reason = node + " cannot be opened: " + ErrnoText(error);
        return nullptr;
    }
    gpiochip_info info{};
    // A node can open without being a GPIO chip; this query tells. On failure the descriptor is
    // closed here because no m_chips entry owns it yet.
    if (const int error = Control(fd, GPIO_GET_CHIPINFO_IOCTL, &info)) {
        ::close(fd);
        reason = node + " does not answer as a GPIO chip: " + ErrnoText(error);
        return nullptr;
    }
    m_chips.push_back({node, fd, Text(info.name, sizeof info.name), info.lines});
    return &m_chips.back();
}

// Who holds a line, for the message when it is in use.
std::string CGpioChips::Holder(const SChip& chip, unsigned offset) {
    gpio_v2_line_info info{};
    info.offset = offset;
    // The holder may have let go since the request failed, or the query itself may fail; Request
    // words an empty answer as "another consumer".
    if (Control(chip.fd, GPIO_V2_GET_LINEINFO_IOCTL, &info) != 0 || !(info.flags & GPIO_V2_LINE_FLAG_USED))
        return {};
    const std::string consumer = Text(info.consumer, sizeof info.consumer);
    return consumer.empty() ? "another consumer" : "'" + consumer + "'";
}

std::unique_ptr<CGpioLine> CGpioChips::Request(const std::string& node, unsigned offset, const std::string& consumer,
                                               std::string& reason) {
    SChip* chip = Open(node, reason);
    if (!chip) return nullptr;
    const std::string name = chip->name + " line " + std::to_string(offset);
    // Checked before asking the kernel, so the message can name the range: a chip with 54 lines
    // takes 0 to 53.
    if (offset >= chip->lines) {
        reason = node + " (" + chip->name + ") has lines 0 to " + std::to_string(chip->lines - 1) + ", not " +
                 std::to_string(offset);
        return nullptr;
    }
    gpio_v2_line_request request{};
    request.offsets[0] = offset;
    request.num_lines = 1;
    CopyText(request.consumer, sizeof request.consumer, consumer);
    // Starting as an input means that requesting a line drives nothing on the board.
    request.config.flags = GPIO_V2_LINE_FLAG_INPUT;
    if (const int error = Control(chip->fd, GPIO_V2_GET_LINE_IOCTL, &request)) {
        if (error == EBUSY) {
            const std::string holder = Holder(*chip, offset);
            reason = name + " is in use by " + (holder.empty() ? std::string("another consumer") : holder);
        } else {
            reason = name + " cannot be requested: " + ErrnoText(error);
        }
        return nullptr;
    }
    // The new object takes over request.fd and closes it in its destructor.
    return std::unique_ptr<CGpioLine>(new CGpioLine(request.fd));
}

}  // namespace i2cdev
