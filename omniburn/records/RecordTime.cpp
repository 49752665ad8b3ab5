/*
 * Converts between times as text and milliseconds since 1970 in UTC. The parser takes either a
 * span back from now, such as 90m, or a date with an optional time and offset, and checks the
 * ranges before the calendar conversion. The text written, with milliseconds and Z, can be parsed
 * again for the years 1970 to 9999. The caller passes now in, so a result depends on the arguments
 * alone.
 */
#include "omniburn/records/RecordTime.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace {

// Wants exactly count digits. A failure may leave value half built, so it counts only after true.
bool Digits(const std::string& text, size_t at, size_t count, int& value) {
    if (at + count > text.size()) return false;
    value = 0;
    for (size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

bool ValidDate(int year, int month, int day) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Checked here because timegm would carry 31 February over into March without complaint.
    if (year < 1970 || month < 1 || month > 12 || day < 1) return false;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

bool Relative(const std::string& text, int64_t nowMs, int64_t& ms) {
    // At most nine digits come before the unit, so even in days the product stays below 8.64 *
    // 10^16 and fits int64_t.
    if (text.size() < 2 || text.size() > 10) return false;
    int64_t count = 0;
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        count = count * 10 + (text[i] - '0');
    }
    int64_t unit = 0;
    switch (text.back()) {
    case 'm': unit = 60'000; break;
    case 'h': unit = 3'600'000; break;
    case 'd': unit = 86'400'000; break;
    default: return false;
    }
    // 90m at a now of 10'000'000 gives 10'000'000 - 5'400'000 = 4'600'000.
    ms = nowMs - count * unit;
    return true;
}

}  // namespace

int64_t KVUtcNowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::string KVUtcTimeText(int64_t ms) {
    // Rounds down before 1970 too, which keeps millis within 0 to 999: -1 gives (-1 - 999) / 1000
    // = -1 and millis 999.
    const int64_t seconds = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
    const int millis = static_cast<int>(ms - seconds * 1000);
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm utc{};
    gmtime_r(&t, &utc);
    char text[80];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, millis);
    return text;
}

bool KVParseRecordTime(const std::string& text, int64_t nowMs, int64_t& ms) {
    if (Relative(text, nowMs, ms)) return true;
    int year, month, day, hour = 0, minute = 0, second = 0, millis = 0;
    if (!Digits(text, 0, 4, year) || text.size() < 10 || text[4] != '-' || !Digits(text, 5, 2, month) ||
        text[7] != '-' || !Digits(text, 8, 2, day) || !ValidDate(year, month, day))
        return false;
    // The position moves from 10 behind the date to 16 behind the minutes, 19 behind the seconds
    // and 23 behind the milliseconds. A date alone means midnight.
    size_t at = 10;
    if (at < text.size() && (text[at] == 'T' || text[at] == ' ')) {
        if (!Digits(text, at + 1, 2, hour) || at + 3 >= text.size() || text[at + 3] != ':' ||
            !Digits(text, at + 4, 2, minute))
            return false;
        at += 6;
        if (at < text.size() && text[at] == ':') {
            if (!Digits(text, at + 1, 2, second)) return false;
            at += 3;
            if (at < text.size() && text[at] == '.') {
                if (!Digits(text, at + 1, 3, millis)) return false;
                at += 4;
            }
        }
        if (hour > 23 || minute > 59 || second > 59) return false;
    }
    int offsetMinutes = 0;
    // Whatever is left must be Z or a full offset such as +02:00; with nothing left the time
    // counts as UTC.
    if (at < text.size()) {
        if (text[at] == 'Z' && at + 1 == text.size()) {
            ++at;
        } else if ((text[at] == '+' || text[at] == '-') && text.size() == at + 6 && text[at + 3] == ':') {
            int oh, om;
            if (!Digits(text, at + 1, 2, oh) || !Digits(text, at + 4, 2, om) || oh > 23 || om > 59) return false;
            offsetMinutes = (oh * 60 + om) * (text[at] == '+' ? 1 : -1);
            at = text.size();
        } else {
            return false;
        }
    }
    std::tm utc{};
    utc.tm_year = year - 1900;
    utc.tm_mon = month - 1;
    utc.tm_mday = day;
    utc.tm_hour = hour;
    utc.tm_min = minute;
    utc.tm_sec = second;
    // Local time with a positive offset is ahead of UTC, so the offset is subtracted: 12:00+02:00
    // is 10:00 UTC. timegm ignores the machine's time zone, which mktime would apply.
    const int64_t seconds = static_cast<int64_t>(timegm(&utc)) - offsetMinutes * 60;
    ms = seconds * 1000 + millis;
    return true;
}
