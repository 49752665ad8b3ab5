#pragma once
// Reading and writing settings in an INI file by section and key. Every
// call sees the file as it is at that moment (the engine re-reads a file
// only when it changed, shared/common/IniFileCache.h). The object remembers
// the file and a current section for the short forms.

#include <string>

class IKVPrivateProfile {
public:
    virtual ~IKVPrivateProfile() = default;
    // With relative set and no ':' in the path, "./" is put in front.
    virtual void SetFileName(const wchar_t* path, int relative) = 0;
    virtual void SetSection(const wchar_t* section) = 0;
    // Significant digits of WriteDouble.
    virtual void SetPrecision(int digits) = 0;
    virtual int WriteString(const wchar_t* section, const wchar_t* key, const wchar_t* value) = 0;
    virtual int WriteString(const wchar_t* key, const wchar_t* value) = 0;
    virtual int WriteInt(const wchar_t* section, const wchar_t* key, int value) = 0;
    virtual int WriteInt(const wchar_t* key, int value) = 0;
    virtual int WriteDouble(const wchar_t* section, const wchar_t* key, double value) = 0;
    virtual int WriteDouble(const wchar_t* key, double value) = 0;
    virtual std::wstring GetString(const wchar_t* section, const wchar_t* key, const wchar_t* def) = 0;
    virtual std::wstring GetString(const wchar_t* key, const wchar_t* def) = 0;
    virtual int GetInt(const wchar_t* section, const wchar_t* key, int def) = 0;
    virtual int GetInt(const wchar_t* key, int def) = 0;
    virtual double GetDouble(const wchar_t* section, const wchar_t* key, double def) = 0;
    virtual double GetDouble(const wchar_t* key, double def) = 0;

protected:
    std::wstring m_filePath;
    std::wstring m_section;
};

class CPrivateProfile : public IKVPrivateProfile {
public:
    void SetFileName(const wchar_t* path, int relative) override;
    void SetSection(const wchar_t* section) override;
    void SetPrecision(int digits) override;
    int WriteString(const wchar_t* section, const wchar_t* key, const wchar_t* value) override;
    int WriteString(const wchar_t* key, const wchar_t* value) override;
    int WriteInt(const wchar_t* section, const wchar_t* key, int value) override;
    int WriteInt(const wchar_t* key, int value) override;
    int WriteDouble(const wchar_t* section, const wchar_t* key, double value) override;
    int WriteDouble(const wchar_t* key, double value) override;
    std::wstring GetString(const wchar_t* section, const wchar_t* key, const wchar_t* def) override;
    std::wstring GetString(const wchar_t* key, const wchar_t* def) override;
    int GetInt(const wchar_t* section, const wchar_t* key, int def) override;
    int GetInt(const wchar_t* key, int def) override;
    double GetDouble(const wchar_t* section, const wchar_t* key, double def) override;
    double GetDouble(const wchar_t* key, double def) override;

    const std::wstring& FileName() const { return m_filePath; }

protected:
    int m_precision = 10;
};
