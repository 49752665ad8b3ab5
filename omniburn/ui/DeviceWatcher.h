#pragma once
// Tells when a device goes away: udev removals of USB devices, disks, HID
// devices, network adapters and I2C adapters' i2c-dev nodes, and the
// removal of one watched path (the connected board's device file, such as
// the simulated bench's, or an Android board's adb serial, which the adb
// server stops listing). Arrivals are not reported. Events arrive on the
// thread that owns the watcher.

#include <QObject>
#include <QSocketNotifier>
#include <QString>

#include <memory>

struct udev;
struct udev_monitor;
class CKVAdbDeviceTracker;

class CKVDeviceWatcher : public QObject {
    Q_OBJECT
public:
    explicit CKVDeviceWatcher(QObject* parent = nullptr);
    ~CKVDeviceWatcher() override;

    // Starts the notifications; false, with the system's reason in `error`,
    // at the first part that cannot be set up (the parts before it still work).
    bool Start(QString& error);

    // Watches `path` instead of the previous one: a file's removal, or when
    // it names no file, the adb device of that serial; an empty path
    // watches nothing.
    void WatchPath(const QString& path);

signals:
    // A device with this node, system path or file path was removed.
    void DeviceRemoved(const QString& path);

private:
    void ReadUdev();
    void ReadInotify();

    struct udev* m_udev = nullptr;
    struct udev_monitor* m_monitor = nullptr;
    std::unique_ptr<QSocketNotifier> m_udevNotifier;
    int m_inotify = -1;
    int m_watch = -1;
    std::unique_ptr<QSocketNotifier> m_inotifyNotifier;
    QString m_path;
    QString m_name;  // the file name of m_path inside its watched folder
    CKVAdbDeviceTracker* m_adb = nullptr;
};
