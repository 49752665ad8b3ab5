/*
 * Fills one settings struct from three sections of the product profile. Each SetSection call
 * governs the GetInt calls after it, so moving a read across one looks its key up in another
 * section.
 */
#include "plugins/fusemill/OtpSettings.h"

#include "shared/common/PrivateProfile.h"

SKVOtpSettings SKVOtpSettings::Read(CPrivateProfile& profile) {
    SKVOtpSettings s;
    profile.SetSection(L"BlankCheck");
    // The member's initial value serves as the fallback, so an absent key keeps it.
    s.blankStart = profile.GetInt(L"StartAddr", s.blankStart);
    s.blankLength = profile.GetInt(L"Length", s.blankLength);
    profile.SetSection(L"Config");
    s.block = profile.GetInt(L"Block", s.block);
    s.readEnable = profile.GetInt(L"ReadEnable", 0) != 0;
    s.skipCrc8 = profile.GetInt(L"SkipCrc8", 0) != 0;
    s.writeDelay = profile.GetInt(L"WriteDelay", s.writeDelay);
    s.writeRetry = profile.GetInt(L"WriteRetry", s.writeRetry);
    profile.SetSection(L"MemoryMap");
    s.crc32ByteAddr = static_cast<uint32_t>(profile.GetInt(L"CRC32ByteAddr", 0));
    s.readVerifyAddr = static_cast<uint32_t>(profile.GetInt(L"ReadVerifyAddr", 0));
    s.readVerifySize = static_cast<uint32_t>(profile.GetInt(L"ReadVerifySize", 0));
    return s;
}
