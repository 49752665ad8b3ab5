#pragma once
// Tells when an Android device leaves the adb server's list of usable
// devices (unplugged, `adb disconnect`, rebooted), or the server itself
// goes: "host:track-devices" on the server's socket (shared/common/AdbServer.h),
// which sends the whole list again at every change. Only a serial the
// server has listed in state "device" since Watch is ever reported gone, so
// the device path of any other kind of board may be given as well.

#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <QTimer>

#include <memory>
#include <string>

class CKVAdbDeviceTracker : public QObject {
    Q_OBJECT
public:
    static constexpr int RETRY_MS = 1000;

    explicit CKVAdbDeviceTracker(QObject* parent = nullptr);
    ~CKVAdbDeviceTracker() override;

    // Watches this serial instead of the previous one; empty: none.
    void Watch(const QString& serial);

signals:
    // The watched device is gone; it is watched no longer.
    void DeviceGone(const QString& serial);

private:
    void Open();
    void Drop();
    void Read();
    void Listed(const std::string& devices);
    void Gone();

    int m_socket = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QTimer m_retry;
    QString m_serial;
    bool m_seen = false;  // the server listed the serial as "device"
    std::string m_pending;
};
