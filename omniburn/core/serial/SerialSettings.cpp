/*
 * Turns the [Serial] section of a product's settings file into checked SerialSettings, and tests
 * the field it describes against a memory map and a program file. KVReadSerialSettings stops at
 * the first wrong key with a message in error. Its order matters: address and length come before
 * the format, the format before prefix and width, and all of these before the range, because the
 * largest serial that fits depends on them. The helpers before it look up keys through one Reader
 * and word the messages. The two KVSerialOutside functions expect settings that were read without
 * an error, so a length of at least 1.
 */
#include "omniburn/core/serial/SerialSettings.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <optional>
#include <vector>

#include "omniburn/core/image/ProgramFile.h"
#include "shared/KVProgramFile.h"
#include "shared/common/IniFile.h"
#include "shared/common/NumberText.h"
#include "shared/common/TextConvert.h"

namespace {

// Compared without regard to case. A key added to KVReadSerialSettings has to be added here too,
// and to the message there that lists the settings, or Unknown makes the reader refuse the
// section.
const char* const kKeys[] = {"Address", "Length", "Format", "Width", "Prefix",
                             "First",   "Last",   "Step",   "Pool",  "Block"};

std::string Lower(std::string text) {
    // tolower is undefined for a negative value other than EOF, and a plain char above 0x7F may be
    // negative, hence the cast first.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool IsAscii(SerialFormat format) { return format == SerialFormat::AsciiDecimal || format == SerialFormat::AsciiHex; }

// The largest value `count` digits of `base` hold, KV_SERIAL_MAX at most.
uint64_t MostOf(uint64_t base, uint32_t count) {
    uint64_t most = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // Tests before multiplying, so the product can't overflow. With base 10 and count 3 the
        // value goes 9, 99, 999; with base 256 the eighth byte would pass 63 bits, so 8 bytes and
        // more give KV_SERIAL_MAX.
        if (most > (KV_SERIAL_MAX - (base - 1)) / base) return KV_SERIAL_MAX;
        most = most * base + (base - 1);
    }
    return most;
}

// The largest serial the field holds.
uint64_t Capacity(const SerialSettings& s) {
    switch (s.format) {
    case SerialFormat::LittleEndian:
    case SerialFormat::BigEndian: return MostOf(256, s.length);
    // Two digits a byte: Length=2 holds up to 9999, and from 10 bytes on the answer is
    // KV_SERIAL_MAX.
    case SerialFormat::Bcd: return MostOf(10, 2 * s.length);
    case SerialFormat::AsciiDecimal: return MostOf(10, s.width);
    case SerialFormat::AsciiHex: return MostOf(16, s.width);
    }
    return 0;
}

class Reader {
public:
    explicit Reader(const std::wstring& path) : m_file(path.c_str()) {}

    // Has to be asked before Unknown, which dereferences the same KeyNames result without testing
    // it for null.
    bool Present() const { return m_file.KeyNames("Serial") != nullptr; }

    // The value of `key` with its text for messages; nullopt when it is missing or empty.
    std::optional<std::string> Text(const char* key) const {
        const std::optional<std::string>* value = m_file.Value("Serial", key);
        // A key with nothing after the equals sign counts as missing: an empty Step takes the
        // default, an empty First is reported as missing.
        if (!value || !*value || (*value)->empty()) return std::nullopt;
        return **value;
    }

    // The first key of the section this Omniburn does not know.
    std::optional<std::string> Unknown() const {
        for (const std::string& name : *m_file.KeyNames("Serial")) {
            const std::string lower = Lower(name);
            if (std::none_of(std::begin(kKeys), std::end(kKeys), [&](const char* k) { return Lower(k) == lower; }))
                return name;
        }
        return std::nullopt;
    }

private:
    kvini::CSnapshot m_file;
};

std::string Problem(const char* key, const std::string& value, const std::string& why) {
    return "[Serial] " + std::string(key) + "=" + value + ": " + why;
}

std::string Missing(const char* key, const std::string& what) {
    return "[Serial] " + std::string(key) + ": missing; " + what;
}

// A number key: false with `error` set when it is not a number up to `max`.
bool Number(const Reader& r, const char* key, uint64_t max, const std::string& range, std::optional<uint64_t>& value,
            std::string& error) {
    // A missing key is no error here: value stays empty and the result is true, so the caller
    // decides between a default and a Missing message. Zero also passes, as just the upper limit
    // is tested; callers that need at least 1 check that themselves.
    value.reset();
    const std::optional<std::string> text = r.Text(key);
    if (!text) return true;
    uint64_t n = 0;
    if (!KVParseNumber(*text, max, n)) {
        error = Problem(key, *text, range);
        return false;
    }
    value = n;
    return true;
}

std::string Hex(uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
    return text;
}

std::string FieldText(const SerialSettings& s) {
    // Address 0x1F00 with length 4 reads "(0x1F00-0x1F03)". The last address is computed in 64
    // bits and needs a length of at least 1.
    return "[Serial] Address=" + Hex(s.address) + " Length=" + std::to_string(s.length) + " (" + Hex(s.address) +
           "-" + Hex(uint64_t(s.address) + s.length - 1) + ")";
}

}  // namespace

// These are the spellings KVReadSerialSettings accepts for Format, and its message about a serial
// that does not fit shows them, so both places must change together.
const char* KVSerialFormatName(SerialFormat format) {
    switch (format) {
    case SerialFormat::LittleEndian: return "le";
    case SerialFormat::BigEndian: return "be";
    case SerialFormat::Bcd: return "bcd";
    case SerialFormat::AsciiDecimal: return "ascii-dec";
    case SerialFormat::AsciiHex: return "ascii-hex";
    }
    return "";
}

const char* KVSerialPoolName(SerialPool pool) { return pool == SerialPool::Line ? "line" : "station"; }

SerialSettingsRead KVReadSerialSettings(const std::wstring& productIniPath) {
    SerialSettingsRead read;
    const Reader r(productIniPath);
    if (!r.Present()) return read;
    SerialSettings& s = read.settings;
    // Set before the checks, so it is also true when a key turns out wrong and the other fields
    // are half filled: look at error first. Without the section, numbered stays false and error
    // empty.
    s.numbered = true;
    std::string& error = read.error;
    const std::string serialMax = std::to_string(KV_SERIAL_MAX);
    const std::string countsTo = "a serial is a whole number from 0 to " + serialMax + " (decimal, or hexadecimal after 0x)";

    if (const std::optional<std::string> unknown = r.Unknown()) {
        error = "[Serial] " + *unknown +
                ": no such setting (Address, Length, Format, Width, Prefix, First, Last, Step, Pool, Block)";
        return read;
    }
    std::optional<uint64_t> address, length, width, first, last, step, block;
    if (!Number(r, "Address", UINT32_MAX, "an image address from 0 to 0xFFFFFFFF", address, error)) return read;
    if (!address) {
        error = Missing("Address", "the image address of the serial's first byte");
        return read;
    }
    if (!Number(r, "Length", UINT32_MAX, "a serial has 1 to 16 bytes", length, error)) return read;
    if (!length) {
        error = Missing("Length", "the serial's bytes, 1 to 16");
        return read;
    }
    if (*length < 1 || *length > 16) {
        error = Problem("Length", *r.Text("Length"), "a serial has 1 to 16 bytes");
        return read;
    }
    s.address = static_cast<uint32_t>(*address);
    s.length = static_cast<uint32_t>(*length);
    // Added in 64 bits: 0xFFFFFFFE plus 4 is 0x100000002, which in 32 bits would wrap round to 2.
    if (uint64_t(s.address) + s.length > KV_PF_ADDRESS_SPACE) {
        error = Problem("Address", *r.Text("Address"), "the serial's " + std::to_string(s.length) +
                                                           " bytes reach past the image's last address 0xFFFFFFFF");
        return read;
    }

    const std::optional<std::string> format = r.Text("Format");
    if (!format) {
        error = Missing("Format", "le, be, bcd, ascii-dec or ascii-hex");
        return read;
    }
    const std::string f = Lower(*format);
    if (f == "le") s.format = SerialFormat::LittleEndian;
    else if (f == "be") s.format = SerialFormat::BigEndian;
    else if (f == "bcd") s.format = SerialFormat::Bcd;
    else if (f == "ascii-dec") s.format = SerialFormat::AsciiDecimal;
    else if (f == "ascii-hex") s.format = SerialFormat::AsciiHex;
    else {
        error = Problem("Format", *format, "not le, be, bcd, ascii-dec or ascii-hex");
        return read;
    }

    const std::optional<std::string> prefix = r.Text("Prefix");
    if (!Number(r, "Width", 16, "an ASCII serial has 1 to 16 digits", width, error)) return read;
    // Refused rather than ignored, so that a Width or Prefix left beside Format=le does not seem
    // to have an effect. An empty Prefix counts as missing and passes.
    if (!IsAscii(s.format) && (prefix || width)) {
        error = "[Serial] " + std::string(prefix ? "Prefix" : "Width") + ": only an ASCII serial (ascii-dec, " +
                "ascii-hex) has it, not Format=" + *format;
        return read;
    }
    if (IsAscii(s.format)) {
        s.prefix = prefix.value_or("");
        // Bytes above 0x7E are caught whether char is signed or not: as negative values they are
        // below 0x20, otherwise above 0x7E.
        for (char c : s.prefix)
            if (c < 0x20 || c > 0x7E) {
                error = Problem("Prefix", s.prefix, "only printable ASCII characters go into the chip");
                return read;
            }
        // At least one byte must remain for a digit; this also keeps the subtraction for the
        // default width from wrapping.
        if (s.prefix.size() >= s.length) {
            error = Problem("Prefix", s.prefix,
                            "its " + std::to_string(s.prefix.size()) + " characters leave no room for a digit in Length=" +
                                std::to_string(s.length));
            return read;
        }
        // With Length=8 and Prefix=SN the default width is 6. A default always adds up to Length,
        // so the check that follows fails only for a Width the file gives, and its message can
        // dereference that key's text. Width=5 would make 7 bytes and is refused, as is Width=0.
        s.width = width ? static_cast<uint32_t>(*width) : s.length - static_cast<uint32_t>(s.prefix.size());
        if (s.width < 1 || s.prefix.size() + s.width != s.length) {
            error = Problem("Width", *r.Text("Width"),
                            "the prefix's " + std::to_string(s.prefix.size()) + " characters and " +
                                std::to_string(s.width) + " digits make " +
                                std::to_string(s.prefix.size() + s.width) + " bytes, Length is " +
                                std::to_string(s.length));
            return read;
        }
    }

    if (!Number(r, "First", KV_SERIAL_MAX, countsTo, first, error) ||
        !Number(r, "Last", KV_SERIAL_MAX, countsTo, last, error))
        return read;
    if (!first) {
        error = Missing("First", "the first serial");
        return read;
    }
    if (!last) {
        error = Missing("Last", "the last serial");
        return read;
    }
    // Equal values are allowed and make a range of one serial. A smaller Last would make the
    // unsigned subtraction in Count wrap.
    if (*last < *first) {
        error = Problem("Last", *r.Text("Last"), "below First=" + *r.Text("First"));
        return read;
    }
    s.first = *first;
    s.last = *last;
    const uint64_t capacity = Capacity(s);
    for (const char* key : {"First", "Last"}) {
        // First is tried before Last, so when neither fits, the message names First. For bcd with
        // Length=2 the capacity is 9999, and Last=10000 is refused.
        const uint64_t value = key[0] == 'F' ? s.first : s.last;
        if (value > capacity) {
            error = Problem(key, *r.Text(key),
                            "does not fit the field (" + std::string(KVSerialFormatName(s.format)) + ", " +
                                (IsAscii(s.format) ? std::to_string(s.width) + " digits" : std::to_string(s.length) + " bytes") +
                                ": at most " + std::to_string(capacity) + ")");
            return read;
        }
    }
    if (!Number(r, "Step", KV_SERIAL_MAX, "a step from 1 to " + serialMax, step, error)) return read;
    // Count and InRange divide by the step, so zero must not get through. Last need not fall on a
    // step: First=1, Last=10, Step=4 gives 1, 5 and 9.
    if (step && *step == 0) {
        error = Problem("Step", *r.Text("Step"), "a step from 1 to " + serialMax);
        return read;
    }
    s.step = step.value_or(1);

    if (const std::optional<std::string> pool = r.Text("Pool")) {
        const std::string p = Lower(*pool);
        if (p == "station") s.pool = SerialPool::Station;
        else if (p == "line") s.pool = SerialPool::Line;
        else {
            error = Problem("Pool", *pool, "not station (this station's records) or line (the line's records server)");
            return read;
        }
    }
    if (!Number(r, "Block", KV_SERIAL_MAX, "a block of 1 to " + serialMax + " serials", block, error)) return read;
    if (block && *block == 0) {
        error = Problem("Block", *r.Text("Block"), "a block of 1 to " + serialMax + " serials");
        return read;
    }
    // Needs the pool decided first. A missing Pool means station, so Block without Pool=line is
    // refused here as well.
    if (block && s.pool != SerialPool::Line) {
        error = "[Serial] Block: only a line's pool (Pool=line) reserves blocks";
        return read;
    }
    s.block = block.value_or(100);
    return read;
}

// Follows the field from its first byte, jumping to the end of whichever region holds the current
// one, so a field may span adjoining regions. The map ends at an entry with no name, start 0 and
// length 0.
std::string KVSerialOutsideMap(const SerialSettings& s, const __SKVMemoryMapEntry* map) {
    if (!map) return "";  // a plug-in without a map is not checked (as the dry run does)
    uint64_t at = s.address;
    const uint64_t end = uint64_t(s.address) + s.length;
    // The regions may come in any order: take whichever holds the next byte.
    while (at < end) {
        bool held = false;
        for (int i = 0; map[i].name[0] || map[i].start || map[i].length; ++i) {
            const uint64_t start = map[i].start, stop = uint64_t(map[i].start) + map[i].length;
            if (at >= start && at < stop) {
                // Moves forward by at least one byte, so the outer loop ends. For a field at
                // 0x1FFE of 4 bytes and regions 0x2000-0x2FFF and 0x1000-0x1FFF, listed in that
                // order, the first pass stops at 0x2000 and the second at 0x2002, the field's end.
                at = std::min(stop, end);
                held = true;
                break;
            }
        }
        if (!held)
            return FieldText(s) + ": " + Hex(at) + " is in no region of the chip's memory map";
    }
    return "";
}

std::string KVSerialOutsideImage(const SerialSettings& s, ProgramFile* file) {
    std::vector<uint8_t> bytes(s.length);
    // The bytes read are thrown away; what counts is whether the read of the whole field succeeds.
    if (PF_Read(file, s.address, s.length, bytes.data()) == KV_PF_SUCCESS) return "";
    return FieldText(s) + ": the program file holds no bytes there, so it has no room for the serial";
}
