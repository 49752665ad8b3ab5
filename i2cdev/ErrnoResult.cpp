/*
 * Translates errno values through one table that holds both the name for messages and the result
 * code. TransferResult decides EIO itself and passes the rest to CallResult, so the two agree on
 * all other errors. An errno outside the table still gets an answer: the unknown-error code and
 * its number as text.
 */
#include "i2cdev/ErrnoResult.h"

#include <cerrno>
#include <cstring>

#include "shared/KVResult.h"

namespace i2cdev {
namespace {

// The search stops at the first match, so a second row for the same errno would have no effect.
struct SErrno {
    int error;
    const char* name;
    int result;
};

// Transfers and calls share the table; EIO is the one a direction refines.
const SErrno kErrnos[] = {
    {ENXIO, "ENXIO", KV_BB_ADDRESS_NACK},
    {EREMOTEIO, "EREMOTEIO", KV_BB_ADDRESS_NACK},
    {ETIMEDOUT, "ETIMEDOUT", KV_BB_TIMEOUT},
    {EAGAIN, "EAGAIN", KV_BB_ARBITRATION_LOST},
    {EBUSY, "EBUSY", KV_BB_BUS_BUSY},
    {EACCES, "EACCES", KV_BB_ACCESS_DENIED},
    {EPERM, "EPERM", KV_BB_ACCESS_DENIED},
    {ENODEV, "ENODEV", KV_BB_DEVICE_NOT_RUNNING},
    {ESHUTDOWN, "ESHUTDOWN", KV_BB_DEVICE_NOT_RUNNING},
    {ENOENT, "ENOENT", KV_BB_DEVICE_OPEN_FAILED},
    {EOPNOTSUPP, "EOPNOTSUPP", KV_BB_INVALID_LENGTH},
    {EOVERFLOW, "EOVERFLOW", KV_BB_INVALID_LENGTH},
    {EMSGSIZE, "EMSGSIZE", KV_BB_INVALID_LENGTH},
    {EPROTO, "EPROTO", KV_BB_DATA_NACK},
    {EBADMSG, "EBADMSG", KV_BB_CHECKSUM_ERROR},
    {EINVAL, "EINVAL", KV_BB_BAD_PARAMETER},
    {ENOMEM, "ENOMEM", KV_BB_OUT_OF_MEMORY},
    {EIO, "EIO", KV_BB_UNKNOWN_ERROR},
    {ENOTTY, "ENOTTY", KV_BB_FUNCTION_UNAVAILABLE},
};

const SErrno* Find(int error) {
    for (const SErrno& e : kErrnos)
        if (e.error == error) return &e;
    return nullptr;
}

}  // namespace

int TransferResult(int error, bool read) {
    // The result in the EIO row therefore serves calls that are not transfers.
    if (error == EIO) return read ? KV_BB_READ_FAILED : KV_BB_WRITE_FAILED;
    return CallResult(error);
}

int CallResult(int error) {
    const SErrno* e = Find(error);
    return e ? e->result : KV_BB_UNKNOWN_ERROR;
}

// The same two errnos map to KV_BB_DEVICE_NOT_RUNNING in the table; keep both places in step, or a
// board could give that code without being marked as gone.
bool DeviceGone(int error) { return error == ENODEV || error == ESHUTDOWN; }

std::string ErrnoText(int error) {
    const SErrno* e = Find(error);
    return (e ? std::string(e->name) : "errno " + std::to_string(error)) + " (" + std::strerror(error) + ")";
}

}  // namespace i2cdev
