#pragma once
// The loaded image: the program file the chip operations use, with its
// path, the SHA-256 of its bytes as they were loaded, the ID and mask it is
// meant for, its blocks in file order and the product it was loaded for.
// A load that fails leaves what was loaded before; the plug-ins read the
// file through File() (IKVMemProgramManager::GetProgramFile).

#include <cstdint>
#include <span>
#include <string>

#include "omniburn/core/image/ProgramFile.h"
#include "shared/KVProgramFile.h"

class LoadedImage {
public:
    LoadedImage() = default;
    ~LoadedImage() { Forget(); }
    LoadedImage(const LoadedImage&) = delete;
    LoadedImage& operator=(const LoadedImage&) = delete;

    // Loads the file at `path`; on success it replaces the loaded one (its
    // ID and mask too when `takeIdInfo`) and belongs to `product`. The
    // load's code; `problem` gets what the code does not say (a file that
    // changed while it was read, whose digest is then unknown).
    int Load(const std::wstring& path, int product, bool takeIdInfo, std::wstring* problem = nullptr);
    // Frees the loaded file: nothing is loaded afterwards.
    void Forget();
    // Saves the image as .qmf at `path` (replacing it only once all is
    // written) and clears its modified mark; the save's code. The edits stay
    // in memory, still marked, when it fails.
    int SaveQmf(const std::wstring& path);

    bool Loaded() const { return m_file != nullptr; }
    ProgramFile* File() const { return m_file; }
    const std::wstring& Path() const { return m_path; }
    const std::string& Sha256() const { return m_sha256; }
    // The file's ID (256 characters) and its compare mask (256 bytes).
    const uint8_t* IdInfo() const { return m_idInfo; }
    // The file's own block records (none without a file): a HEX file's
    // million blocks are not listed a second time.
    std::span<const __SKVProgramBlock> Blocks() const {
        return m_file ? std::span<const __SKVProgramBlock>(m_file->blocks, m_file->blockCount)
                      : std::span<const __SKVProgramBlock>();
    }
    // The product selected when it was loaded; -1 for none.
    int Product() const { return m_product; }
    void SetProduct(int product) { m_product = product; }
    // Changed since it was loaded or last saved (by an editor).
    bool Modified() const { return m_file && PF_IsModified(m_file); }

private:
    std::wstring m_path;
    ProgramFile* m_file = nullptr;
    int m_product = -1;
    std::string m_sha256;
    uint8_t m_idInfo[512] = {};
};
