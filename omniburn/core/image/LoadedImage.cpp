/*
 * Swaps a newly loaded program file in for the current one and saves it on request. Load works on
 * locals and touches the members only after the load and the identity check have passed, so a
 * refused load keeps the old image. Forget is both the first half of that swap and the
 * destructor's work.
 */
#include "omniburn/core/image/LoadedImage.h"

#include "omniburn/core/image/FileDigest.h"
#include "omniburn/core/image/ProgramFileLoading.h"
#include "shared/common/TextConvert.h"

int LoadedImage::Load(const std::wstring& path, int product, bool takeIdInfo, std::wstring* problem) {
    const std::string narrow = KVToNarrow(path);
    // The digest is of the bytes the load read, taken as it read them: the
    // file must be the same before the load and after it.
    FileIdentity before, after;
    std::string digest;
    ProgramFile* file = nullptr;
    const bool examined = KVFileIdentityOf(narrow, before);
    int result = KVLoadProgramFile(narrow, &file, &digest);
    if (result == 0 && !(examined && KVFileIdentityOf(narrow, after) && before == after)) {
        PF_Close(file);
        file = nullptr;
        result = KV_PF_LOAD_FAILED;
        if (problem) *problem = L"The file changed while it was loaded: its digest is unknown.";
    }
    if (result != 0) return result;
    Forget();
    m_file = file;
    m_sha256 = digest;
    // Forget leaves m_idInfo alone, so without takeIdInfo the ID and mask of an earlier load stay
    // in force.
    if (takeIdInfo) PF_GetIdInfo(m_file, m_idInfo);
    m_path = path;
    m_product = product;
    return 0;
}

void LoadedImage::Forget() {
    m_path.clear();
    m_product = -1;
    m_sha256.clear();
    if (m_file) PF_Close(m_file);
    m_file = nullptr;
}

int LoadedImage::SaveQmf(const std::wstring& path) {
    if (!m_file) return KV_PF_INVALID_HANDLE;
    const int result = PF_SaveQmf(m_file, KVToNarrow(path).c_str());
    if (result == 0) PF_ClearModified(m_file);
    return result;
}
