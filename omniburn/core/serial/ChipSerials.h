#pragma once
// The serial numbers of the product loaded: its [Serial] settings, checked
// against its plug-in when the product loads; where each numbered Program's
// serial comes from (the station's records file, or the blocks this station
// reserves from the line's records server); and the image of one chip,
// the loaded file with that chip's serial and its plug-in's seals written in.
//
// The serial itself is taken by the recorder, with the Program's running
// row (OperationRecorder::Start with Draw()): once, whatever comes after.
// Used from the thread that runs the operation.

#include <cstdint>
#include <optional>
#include <string>

#include "omniburn/core/serial/NumberedImage.h"
#include "omniburn/core/serial/SerialSettings.h"
#include "omniburn/recordserver/ServerAddress.h"
#include "omniburn/recordserver/ServerSetting.h"
#include "omniburn/records/RecordsStore.h"
#include "shared/KVMemPerChip.h"

// The serial the next numbered Program takes, as the station shows it.
struct NextSerial {
    std::string text;    // as the chip will hold it ("SN000124"); empty when none is known
    int64_t left = 0;    // serials left (a line's pool: in this station's blocks)
    bool line = false;   // from the line's blocks
    std::string why;     // why it could not be read; empty when it could
};

class ChipSerials {
public:
    // Reads [Serial] of the product file and checks it against the plug-in's
    // memory map and its per-chip module (which must say it can take the
    // serial); a line's pool needs the workspace's records server. Empty when
    // the product may be used, else why not; a product without [Serial] is
    // not numbered and always may.
    std::string UseProduct(const std::wstring& productIniPath, const std::string& product,
                           const std::wstring& workspaceFolder, IKVMemProgram* plugin, IKVMemPerChipModule* module);
    // No product: nothing is numbered.
    void Forget();

    bool Numbered() const { return m_settings.numbered; }
    const SerialSettings& Settings() const { return m_settings; }
    // Where the next serial comes from, for the recorder.
    SerialDraw Draw() const;

    // A line's pool: makes sure this station holds a serial to give, and
    // reserves the next block from the server when it holds less than half
    // a block (so that it goes on while the server is away). False, with
    // why, only when it holds none and the server gives none.
    bool Provide(RecordsStore& store, const std::string& station, std::string& why);
    // What the next numbered Program would take; takes nothing.
    bool Peek(RecordsStore& store, SerialsLeft& left, std::string& why);
    // Why no serial was left, for the operator.
    std::string NoneLeft() const;

    // The chip's image for `serial`: the loaded file's copy with the serial
    // written in, then the seals the plug-in makes for it. False with why.
    bool MakeImage(ProgramFile* loaded, uint64_t serial, IKVMemPerChipModule* module, IKVMemProgram* plugin,
                   std::string& why);
    ProgramFile* Image() const { return m_image.File(); }
    void ForgetImage() { m_image.Forget(); }

    // Verify: whether a Program of this product took `serial`, in this
    // station's records or (a line's pool) in the line's server's. False
    // when neither could be asked, with why.
    bool Given(RecordsStore& store, uint64_t serial, bool& given, std::string& why);

private:
    // A block reserved from the server and kept in the file, or why not;
    // `reached` whether the server answered at all.
    bool Reserve(RecordsStore& store, const std::string& station, std::string& why, bool& reached);
    std::string ServerError(const std::string& reason) const;
    // The line's server, its setting parsed at the first need; false with why when it cannot be used.
    bool Server(std::string& why);

    SerialSettings m_settings;
    std::string m_product;
    std::optional<ServerSettingText> m_serverSetting;
    std::optional<ServerAddress> m_server;  // parsed from it when first needed
    std::string m_lockPath;     // serialises this station's reservations
    std::string m_lastFailure;  // why the server gave no block, the last time it was asked
    bool m_lastReached = false; // whether it answered then
    NumberedImage m_image;
};
