#pragma once
// The file that stands for a board's device node. Connecting plugs the
// board in (the file is created when missing) and holds it locked, so a
// second connection is refused; unplugging (a fault or `benchsim unplug`)
// removes it, the way a USB device node disappears, and the connected
// board notices at its next call. Disconnecting leaves it in place.

#include <string>

namespace benchsim {

class CDeviceFile {
public:
    CDeviceFile() = default;
    ~CDeviceFile();
    CDeviceFile(const CDeviceFile&) = delete;
    CDeviceFile& operator=(const CDeviceFile&) = delete;

    // False with `error` when the file cannot be made or another
    // connection holds it.
    bool Plug(const std::string& path, std::string& error);
    // Whether the file this connection holds is still in place.
    bool Present() const;
    // Removes the file, if it is still the one this connection holds.
    void Unplug();

    // Whether `path` is a device file of this bench: a regular file that is
    // empty or holds a process id. Nothing else is ever written or removed.
    static bool IsDeviceFile(const std::string& path);
    // The process that holds the board at `path` connected: 0 when none
    // does, -1 when one does but its id cannot be read.
    static long Holder(const std::string& path);

private:
    std::string m_path;
    int m_fd = -1;
};

}  // namespace benchsim
