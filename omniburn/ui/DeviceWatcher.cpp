/*
 * Reports removed devices through one signal, DeviceRemoved, fed from three sources: udev events,
 * an inotify watch on the folder of one chosen file, and the adb tracker for a path that is no
 * file. Start opens the first two, and WatchPath then chooses what the other two look at. Qt's
 * notifiers call the read functions from the event loop. The same removal can arrive through both
 * udev and inotify, so receivers must cope with repeats.
 */
#include "omniburn/ui/DeviceWatcher.h"

#include "omniburn/ui/AdbDeviceTracker.h"

#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <libudev.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

// The Linux counterparts of the four device classes the window listens to,
// and the I2C adapters' nodes (an i2c-dev board's device path is /dev/i2c-N).
constexpr const char* kSubsystems[] = {"usb", "block", "hidraw", "net", "i2c-dev"};

QString SystemText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

}  // namespace

CKVDeviceWatcher::CKVDeviceWatcher(QObject* parent) : QObject(parent), m_adb(new CKVAdbDeviceTracker(this)) {
    connect(m_adb, &CKVAdbDeviceTracker::DeviceGone, this, &CKVDeviceWatcher::DeviceRemoved);
}

// The notifiers go before the descriptors they listen on are closed. Each handle is tested because
// Start may have failed halfway or never have run.
CKVDeviceWatcher::~CKVDeviceWatcher() {
    m_udevNotifier.reset();
    m_inotifyNotifier.reset();
    if (m_monitor) udev_monitor_unref(m_monitor);
    if (m_udev) udev_unref(m_udev);
    if (m_inotify >= 0) ::close(m_inotify);
}

// On failure, what has been opened so far stays in the members, and the destructor releases it.
bool CKVDeviceWatcher::Start(QString& error) {
    m_udev = udev_new();
    if (!m_udev) {
        error = SystemText(errno);
        return false;
    }
    // The source "udev" delivers events after the udev daemon has processed them, not straight
    // from the kernel.
    m_monitor = udev_monitor_new_from_netlink(m_udev, "udev");
    if (!m_monitor) {
        error = SystemText(errno);
        return false;
    }
    // The filters are set before receiving is enabled, so no event from another subsystem gets
    // queued.
    for (const char* subsystem : kSubsystems) {
        const int result = udev_monitor_filter_add_match_subsystem_devtype(m_monitor, subsystem, nullptr);
        if (result < 0) {
            error = SystemText(-result);
            return false;
        }
    }
    if (const int result = udev_monitor_enable_receiving(m_monitor); result < 0) {
        error = SystemText(-result);
        return false;
    }
    m_udevNotifier = std::make_unique<QSocketNotifier>(udev_monitor_get_fd(m_monitor), QSocketNotifier::Read);
    connect(m_udevNotifier.get(), &QSocketNotifier::activated, this, &CKVDeviceWatcher::ReadUdev);

    // Non-blocking, because ReadInotify reads until nothing is left and would otherwise hang the
    // window.
    m_inotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_inotify < 0) {
        error = SystemText(errno);
        return false;
    }
    m_inotifyNotifier = std::make_unique<QSocketNotifier>(m_inotify, QSocketNotifier::Read);
    connect(m_inotifyNotifier.get(), &QSocketNotifier::activated, this, &CKVDeviceWatcher::ReadInotify);
    return true;
}

// Replaces the previous watch; an empty path ends both the inotify and the adb watch.
void CKVDeviceWatcher::WatchPath(const QString& path) {
    if (m_watch >= 0) inotify_rm_watch(m_inotify, m_watch);
    m_watch = -1;
    m_path.clear();
    m_name.clear();
    const QFileInfo file(path);
    // A path that names no file may be an Android board's serial.
    const bool isFile = !path.isEmpty() && file.isAbsolute() && file.exists();
    m_adb->Watch(isFile ? QString() : path);
    if (m_inotify < 0 || !isFile) return;
    // The folder is watched rather than the file: a device node that goes
    // away is unlinked from it, whoever still holds the node open.
    const QByteArray folder = QFile::encodeName(file.absolutePath());
    m_watch = inotify_add_watch(m_inotify, folder.constData(),
                                IN_DELETE | IN_MOVED_FROM | IN_DELETE_SELF | IN_MOVE_SELF);
    // The path and name are stored only once the watch is in place, so they stay empty after a
    // failure.
    if (m_watch < 0) return;
    m_path = path;
    m_name = file.fileName();
}

void CKVDeviceWatcher::ReadUdev() {
    // One activation may stand for several queued events. Each device received is owned here and
    // must be released.
    while (udev_device* device = udev_monitor_receive_device(m_monitor)) {
        const char* action = udev_device_get_action(device);
        if (action && std::strcmp(action, "remove") == 0) {
            // Both names are reported, without comparing them with the watched path; that is left
            // to the receiver.
            if (const char* node = udev_device_get_devnode(device)) emit DeviceRemoved(QString::fromLocal8Bit(node));
            if (const char* sys = udev_device_get_syspath(device)) emit DeviceRemoved(QString::fromLocal8Bit(sys));
        }
        udev_device_unref(device);
    }
}

void CKVDeviceWatcher::ReadInotify() {
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t length = ::read(m_inotify, buffer, sizeof buffer);
        if (length <= 0) return;
        bool removed = false;
        for (ssize_t offset = 0; offset < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            // Events vary in length with the name that follows them. The offset moves on before
            // any continue, or the loop would never end.
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            // Events of an earlier watch may still be in the queue after WatchPath has replaced
            // it.
            if (event->wd != m_watch) continue;
            if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF)) removed = true;
            if ((event->mask & (IN_DELETE | IN_MOVED_FROM)) && event->len > 0 &&
                QFile::decodeName(event->name) == m_name)
                removed = true;
        }
        if (removed) {
            // WatchPath clears m_path, hence the copy. The watch ends before the signal goes out,
            // so a receiver may call WatchPath with a new path and keep it.
            const QString path = m_path;
            WatchPath(QString());
            emit DeviceRemoved(path);
        }
    }
}
