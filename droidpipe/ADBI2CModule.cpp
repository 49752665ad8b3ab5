/*
 * Carries out I2C register reads and writes as shell lines of `echo` and `cat` on one folder per
 * chip, and takes the outcome from what the shell prints. Construction brings the shell into the
 * driver's folder, learns the device identity and names the inter-process lock after it.
 * ScanSlaveDevices has to run before transfers, since Transfer looks up the chip's folder in the
 * map that the scan fills. Reads and writes share Transfer, which takes the module's mutex first
 * and the device lock second.
 */
#include "droidpipe/ADBI2CModule.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "droidpipe/DeviceIdentity.h"
#include "droidpipe/ReplyText.h"
#include "droidpipe/ResultText.h"
#include "droidpipe/ShellQuote.h"
#include "shared/common/TextConvert.h"

namespace droidpipe {

namespace {

constexpr size_t MAX_DATA = sizeof(__I2CTRANSACTION::data);

// Folder names come from the device's own listing, so the joined path is quoted as a whole before
// it enters a command line.
std::wstring Path(const std::wstring& directory, const wchar_t* file) {
    return QuoteForDeviceShell(directory + L"/" + file);
}

// The value goes out in decimal and the path must already be quoted: 0x1F into P gives `echo 31 >
// P`.
std::wstring EchoInto(unsigned long value, const std::wstring& path) {
    return L"echo " + std::to_wstring(value) + L" > " + path;
}

// Two hexadecimal digits (fewer when the text runs out; none gives 0).
uint8_t HexByte(const std::wstring& text, size_t at) {
    // substr throws when its start lies past the end, so a reply shorter than the requested length
    // has to be caught here.
    if (at >= text.size()) return 0;
    const std::string digits = KVToNarrow(text.substr(at, 2));
    return static_cast<uint8_t>(strtoul(digits.c_str(), nullptr, 16));
}

}  // namespace

// The steps depend on each other from left to right, and the first failure skips the rest. The
// identity starts as the adb serial and the lock is made even after a failure, so the lock always
// has a name and Transfer never meets a null pointer.
CADBI2CModule::CADBI2CModule(const wchar_t* serial) : CADBModule(serial), m_identity(Serial()) {
    if (IS_LOG) CreateLogFile(L"I2C");
    if (!RunADB() || !CheckADBStatus() || !ChangeDir() || !LearnIdentity()) SetADBError();
    m_deviceLock = std::make_unique<CDeviceLock>(m_identity);
    m_present = {};
}

bool CADBI2CModule::LearnIdentity() {
    std::wstring values[2];
    const wchar_t* const properties[2] = {L"ro.serialno", L"ro.boot.serialno"};
    for (int i = 0; i < 2; ++i) {
        const std::wstring command = std::wstring(L"getprop ") + properties[i];
        std::wstring reply;
        const int result = Exchange(command, "GetIdentity", reply);
        if (result != KV_BB_SUCCESS) {
            Fail(result == KV_BB_DEVICE_NOT_RUNNING ? L" The device went away" : L" Command \"getprop\" is not responding");
            return false;
        }
        // The echoed command is cut off first, or the typed `getprop` line could be taken for the
        // value. The second property is asked for only when the first one came back empty.
        const std::vector<std::wstring> lines = CompleteLines(WithoutEcho(reply, command));
        values[i] = lines.empty() ? std::wstring() : lines.front();
        if (!values[i].empty()) break;
    }
    m_identity = DeviceIdentity(values[0], values[1], Serial());
    LogMsg(L" Device identity " + Escaped(m_identity), false);
    return true;
}

// Members are destroyed before the base class, so the lock object is gone by the time ~CADBModule
// types its `exit` lines.
CADBI2CModule::~CADBI2CModule() = default;

void CADBI2CModule::LogTransfer(const std::string& resultText, bool write, const __I2CTRANSACTION& t) {
    char head[128];
    // A rejected length is still printed as given, but no data bytes are, which keeps the loop
    // inside the array.
    const unsigned length = t.dataLen <= MAX_DATA ? t.dataLen : 0;
    snprintf(head, sizeof head, "%11s => SlaveAddr: 0x%02X, RegAddr: 0x%04X, Length: %d, Value: 0x",
             write ? "WriteToI2C" : "ReadFromI2C", t.slaveAddr, t.regAddr & 0xff, static_cast<int>(t.dataLen));
    std::string operation = head;
    for (unsigned i = 0; i < length; ++i) {
        char byte[4];
        snprintf(byte, sizeof byte, "%02x", t.data[i]);
        operation += byte;
    }
    // The text alone decides how the entry is logged, so a failure text passed in here must not
    // contain the word SUCCESS.
    const bool success = resultText.find("SUCCESS") != std::string::npos;
    LogResult(success, resultText, operation);
}

int CADBI2CModule::Transfer(bool write, __I2CTRANSACTION* t) {
    std::lock_guard<std::mutex> lock(m_transferLock);
    if (!t) return KV_BB_BAD_PARAMETER;
    if (ChannelEnded()) m_alive = 0;
    if (!m_alive) return KV_BB_DEVICE_NOT_RUNNING;
    // The record carries at most 256 bytes, and an empty transfer is no transfer.
    if (t->dataLen == 0 || t->dataLen > MAX_DATA) {
        LogTransfer(ResultName(KV_BB_BAD_PARAMETER), write, *t);
        return KV_BB_BAD_PARAMETER;
    }
    // The folder is looked up before the device lock is requested, so an unknown address costs no
    // waiting.
    std::wstring directory;
    if (!FindSlaveDirectory(t->slaveAddr, directory)) {
        LogTransfer("KV_BB_SLAVE_DEVICE_NOT_FOUND", write, *t);
        return KV_BB_SLAVE_DEVICE_NOT_FOUND;
    }
    // One transfer at a time on the device, over all processes.
    switch (m_deviceLock->Acquire(LOCK_WAIT_TIME.load())) {
    // Only this case goes on. The others return before `unlock` exists, so a lock that was not
    // obtained is not released.
    case CDeviceLock::Result::Held:
        break;
    case CDeviceLock::Result::Busy:
        LogTransfer("KV_BB_BUS_BUSY: " +
                        (m_deviceLock->Holder().empty() ? std::string("another process") : m_deviceLock->Holder()) +
                        " held the device for " + std::to_string(LOCK_WAIT_TIME.load()) + " ms",
                    write, *t);
        return KV_BB_BUS_BUSY;
    case CDeviceLock::Result::Unavailable:
        LogTransfer("KV_BB_DEVICE_OPEN_FAILED: the device's lock " + m_deviceLock->Name() + " cannot be had", write, *t);
        return KV_BB_DEVICE_OPEN_FAILED;
    }
    // The lock stays taken while a late reply is out: its command may still be at the driver's files.
    struct Unlock {
        CADBI2CModule& module;
        // Runs on each return below. After a timeout the lock stays held; the next Transfer drains
        // the late reply with ClrOutput, which clears the timeout flag, and its own Unlock then
        // releases.
        ~Unlock() {
            if (!module.IsTimeout()) module.m_deviceLock->Release();
        }
    } unlock{*this};
    // Without this drain, the late reply to an earlier command could be read as the answer to this
    // one.
    if (IsTimeout() && !ClrOutput()) return KV_BB_NO_RESPONSE;

    // All parts are joined with `;` into one line, so the shell prompts once and GetRetString sees
    // one reply. Two bytes at register 0x10 start with `echo 16` into reg_addr and `echo 2` into
    // size.
    std::wstring command = EchoInto(t->regAddr, Path(directory, L"reg_addr")) + L"; " +
                           EchoInto(t->dataLen, Path(directory, L"size")) + L"; ";
    if (write) {
        // The prefix appears once and commas separate the bytes: 0x0A and 0xFF become `echo
        // 0x0A,FF`. Each piece is at most three characters plus the terminator, which fills `byte`
        // exactly.
        command += L"echo 0x";
        for (unsigned i = 0; i < t->dataLen; ++i) {
            wchar_t byte[4];
            swprintf(byte, 4, i + 1 < t->dataLen ? L"%02X," : L"%02X", t->data[i]);
            command += byte;
        }
        command += L" > " + Path(directory, L"data") + L"; cat " + Path(directory, L"Error") + L"; " +
                   EchoInto(1, Path(directory, L"Error")) + L"\n";
    } else {
        command += L"cat " + Path(directory, L"data") + L"\n";
    }
    std::wstring reply;
    // RunCmd would refuse such a line too, but its 0 would be reported as a device that is not
    // running.
    if (!IsTypable(command)) {
        LogTransfer(ResultName(KV_BB_BAD_PARAMETER) + ": the folder name holds a control character", write, *t);
        return KV_BB_BAD_PARAMETER;
    }
    const int result = RunCmd(command) ? GetRetString(reply) : KV_BB_DEVICE_NOT_RUNNING;
    if (result != KV_BB_SUCCESS) {
        LogTransfer(ResultName(result), write, *t);
        return result;
    }
    // The echo of the line names the folder; only what the device printed counts.
    const std::wstring output = WithoutEcho(reply, command);
    if (write) {
        if (output.find(L"No Error") != std::wstring::npos) {
            LogTransfer("KV_BB_SUCCESS", true, *t);
            return KV_BB_SUCCESS;
        }
        // When the marker text is missing, the whole output goes into the log instead.
        const size_t report = output.find(L"Error Message");
        std::string extract;
        for (const std::wstring& line : CompleteLines(report == std::wstring::npos ? output : output.substr(report)))
            extract += KVToNarrow(line) + "\n";
        LogTransfer("KV_BB_SLAVE_OPENNING_FOR_WRITE_FAILED\n" + extract, true, *t);
        return KV_BB_SLAVE_OPENNING_FOR_WRITE_FAILED;
    }
    // Byte i starts at 3 * i, so in `0a 1b 2c` the third byte is read at position 6.
    std::wstring digits;
    if (!HexLine(output, digits)) {
        LogTransfer("KV_BB_SLAVE_OPENNING_FOR_READ_FAILED", false, *t);
        return KV_BB_SLAVE_OPENNING_FOR_READ_FAILED;
    }
    // Two digits per byte and one separator between bytes.
    for (unsigned i = 0; i < t->dataLen; ++i) t->data[i] = HexByte(digits, 3 * i);
    LogTransfer("KV_BB_SUCCESS", false, *t);
    return KV_BB_SUCCESS;
}

int CADBI2CModule::OnHLWrite(int, __I2CTRANSACTION* t) { return Transfer(true, t); }

int CADBI2CModule::OnHLRead(int, __I2CTRANSACTION* t) { return Transfer(false, t); }

int CADBI2CModule::OnPutByte(int, unsigned char, unsigned char) { return KV_BB_FUNCTION_UNAVAILABLE; }

int CADBI2CModule::OnGetByte(int, unsigned char) { return KV_BB_FUNCTION_UNAVAILABLE; }

// Reports a fixed 400 kHz without asking the device.
int CADBI2CModule::OnGetCurrentFrequency(int, __EKVI2CFrequency* kind, unsigned int* kHz) {
    if (!kind || !kHz) return KV_BB_BAD_PARAMETER;
    *kind = KV_I2C_FREQUENCY_KHZ;
    *kHz = 400;
    return KV_BB_SUCCESS;
}

int CADBI2CModule::OnGetFrequencyCapability(int, unsigned long* kinds, unsigned int* maxKHz) {
    if (!kinds || !maxKHz) return KV_BB_BAD_PARAMETER;
    *kinds = 1;
    *maxKHz = 400;
    return KV_BB_NOT_IMPLEMENTED;
}

int CADBI2CModule::OnSetFrequency(int, __EKVI2CFrequency, unsigned int) { return KV_BB_NOT_IMPLEMENTED; }

// Hands out the map collected by ScanSlaveDevices and sends nothing to the device, so it is empty
// until a scan has run.
int CADBI2CModule::OnScanSlaveDevice(int, __I2CSLAVEADDR* map) {
    if (!IsRunning()) return KV_BB_DEVICE_NOT_RUNNING;
    if (!map) return KV_BB_BAD_PARAMETER;
    *map = m_present;
    return KV_BB_SUCCESS;
}

int CADBI2CModule::OnGetBusCount() { return 1; }

// Nothing is cleared at the start, so a repeated scan adds to the earlier entries, and a scan that
// fails midway keeps what it found until then.
int CADBI2CModule::ScanSlaveDevices() {
    std::wstring reply;
    const std::wstring list = L"ls -1";
    int result = RunCmd(list) ? GetRetString(reply) : KV_BB_DEVICE_NOT_RUNNING;
    if (result != KV_BB_SUCCESS) {
        Fail(L" Scan slave device failed (" + KVToWide(ResultName(result)) + L")");
        return result;
    }
    for (const std::wstring& directory : ListedNames(reply, list)) {
        if (!IsTypable(directory)) {
            LogMsg(L" Scan slave device: skipped folder \"" + Escaped(directory) + L"\": its name holds a control character",
                   false);
            continue;
        }
        const std::wstring command = L"cat " + Path(directory, L"slave_addr");
        result = RunCmd(command) ? GetRetString(reply) : KV_BB_DEVICE_NOT_RUNNING;
        if (result != KV_BB_SUCCESS) {
            Fail(L" Scan slave device failed (" + KVToWide(ResultName(result)) + L")");
            return result;
        }
        std::wstring digits;
        const std::string hex = HexLine(WithoutEcho(reply, command), digits) ? KVToNarrow(digits) : std::string();
        char* end = nullptr;
        // 128 stands for "no number found" and fails the range check below. strtoul accepts the
        // "0x" prefix itself, so `0x1a` gives 26.
        const unsigned long address = hex.empty() ? 128 : strtoul(hex.c_str(), &end, 16);
        if (hex.empty() || end == hex.c_str() || address > 127) {
            Fail(L" Scan slave device failed: " + directory + L"/slave_addr holds no 7-bit address");
            return KV_BB_BAD_PARAMETER;
        }
        // The address is marked present in the same step that stores its folder, so that Transfer
        // can reach what the scan reports.
        KVSetSlavePresent(m_present, static_cast<unsigned>(address));
        SetSlaveDirectory(static_cast<unsigned char>(address), directory);
    }
    return KV_BB_SUCCESS;
}

}  // namespace droidpipe
