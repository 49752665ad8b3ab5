/*
 * Picks the loader from the file name alone; the content is first looked at by the loader chosen.
 * KVProgramFileFormat maps the extension to a format, and KVLoadProgramFile dispatches on it,
 * cleans up after a failure and turns the raw digest into text.
 */
#include "omniburn/core/image/ProgramFileLoading.h"

#include "omniburn/core/image/IntelHex.h"
#include "omniburn/core/image/ProgramFileLoaders.h"
#include "omniburn/core/image/ProgramFileProblem.h"

bool KVFileExtension(const std::string& path, std::string& extension) {
    // Only the file name counts: a folder such as "v1.2" names no format.
    const size_t slash = path.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = path.rfind('.');
    // In "v1.2/rom" the last dot is at 2 and the name starts at 5, so the dot belongs to the
    // folder and there is no extension.
    if (dot == std::string::npos || dot < nameStart) return false;
    // "rom." gives an empty extension and still returns true, which a load answers differently
    // from a name without a dot.
    extension = path.substr(dot + 1);
    return true;
}

ProgramFileFormat KVProgramFileFormat(const std::string& path) {
    std::string extension;
    if (!KVFileExtension(path, extension)) return ProgramFileFormat::None;
    if (extension == "qmf") return ProgramFileFormat::Qmf;
    if (extension == "bin") return ProgramFileFormat::Bin;
    if (extension == "hex") return ProgramFileFormat::Hex;
    return ProgramFileFormat::None;
}

const char* KVProgramFileFormatName(ProgramFileFormat format) {
    switch (format) {
    case ProgramFileFormat::Qmf: return "qmf";
    case ProgramFileFormat::Bin: return "bin";
    case ProgramFileFormat::Hex: return "hex";
    case ProgramFileFormat::None: break;
    }
    return "";
}

int KVLoadProgramFile(const std::string& path, ProgramFile** file, std::string* sha256) {
    *file = nullptr;
    KVClearProgramFileProblem();
    std::string extension;
    if (!KVFileExtension(path, extension)) return KV_PF_LOAD_FAILED;
    uint8_t digest[32];
    // Null tells the loader to skip the digest when the caller did not ask for one.
    uint8_t* const wanted = sha256 ? digest : nullptr;
    int result = 0;
    switch (KVProgramFileFormat(path)) {
    case ProgramFileFormat::Qmf: result = KVLoadQmf(file, path.c_str(), wanted); break;
    case ProgramFileFormat::Bin: result = KVLoadBin(file, path.c_str(), wanted); break;
    case ProgramFileFormat::Hex: {
        HexBlockLimit unlimited;
        result = KVLoadHex(file, path.c_str(), unlimited, wanted);
        break;
    }
    // The result stays 0 and *file null, which the check after the switch turns into
    // KV_PF_INVALID_HANDLE.
    case ProgramFileFormat::None: break;
    }
    if (result != 0) {
        if (*file) PF_Close(*file);
        *file = nullptr;
        return result;
    }
    if (!*file) return KV_PF_INVALID_HANDLE;
    // Reached after a successful load, so digest has been filled; the caller's string is untouched
    // on a failure. A byte 0xA7 becomes "a7".
    if (sha256) {
        static const char kHex[] = "0123456789abcdef";
        sha256->clear();
        for (uint8_t byte : digest) {
            *sha256 += kHex[byte >> 4];
            *sha256 += kHex[byte & 15];
        }
    }
    return 0;
}
