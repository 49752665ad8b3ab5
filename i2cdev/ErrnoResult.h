#pragma once
// What the kernel's I2C and GPIO error numbers mean as bridge-board codes.
// Adapter drivers report an unanswered address as ENXIO (some as
// EREMOTEIO), lost arbitration as EAGAIN, a bus held busy as EBUSY, a
// transfer that took too long as ETIMEDOUT; a device that is gone (an
// unplugged USB adapter) makes every call fail with ENODEV or ESHUTDOWN.

#include <string>

namespace i2cdev {

// The KV_BB_* code for an errno of a transfer (`read` tells a failed read
// from a failed write where the kernel says only EIO).
int TransferResult(int error, bool read);
// The KV_BB_* code for an errno of any other call (open, line requests, ...).
int CallResult(int error);
// Whether the errno says the device has gone away.
bool DeviceGone(int error);
// The errno's name and text: "EACCES (Permission denied)".
std::string ErrnoText(int error);

}  // namespace i2cdev
