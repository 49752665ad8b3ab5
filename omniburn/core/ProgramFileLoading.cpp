/*
 * Picks the loader for a program file by its extension and makes sure the caller ends up with
 * either a file and 0, or null and an error code. The extension is compared exactly, so "qmf" is
 * known and "QMF" is not.
 */
#include "omniburn/core/ProgramFileLoading.h"

#include "omniburn/core/ProgramFileProblem.h"

bool KVFileExtension(const std::string& path, std::string& extension) {
    // Only the file name counts: a folder such as "v1.2" names no format.
    const size_t slash = path.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = path.rfind('.');
    // In "v1.2/image" the last dot lies before the name, so there is no extension; "image." has an
    // empty one.
    if (dot == std::string::npos || dot < nameStart) return false;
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

int KVLoadProgramFile(const std::string& path, ProgramFile** file) {
    *file = nullptr;
    // Drops the text of an earlier load, which would otherwise be taken for this one's.
    KVClearProgramFileProblem();
    std::string extension;
    if (!KVFileExtension(path, extension)) return KV_PF_LOAD_FAILED;
    int result = 0;
    switch (KVProgramFileFormat(path)) {
    case ProgramFileFormat::Qmf: result = PF_LoadQmf(file, path.c_str()); break;
    case ProgramFileFormat::Bin: result = PF_LoadBin(file, path.c_str()); break;
    case ProgramFileFormat::Hex: result = PF_LoadHex(file, path.c_str()); break;
    case ProgramFileFormat::None: break;
    }
    if (result != 0) {
        if (*file) PF_Close(*file);
        *file = nullptr;
        return result;
    }
    // An unknown extension runs no loader: result stays 0 and the file null, which ends here as
    // KV_PF_INVALID_HANDLE.
    return *file ? 0 : KV_PF_INVALID_HANDLE;
}
