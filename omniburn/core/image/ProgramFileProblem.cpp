/*
 * Keeps one problem text per thread, so parallel loads do not mix their reasons, and turns a
 * failed write into that text plus a result code.
 */
#include "omniburn/core/image/ProgramFileProblem.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "shared/common/AtomicFile.h"
#include "shared/KVResult.h"
#include "shared/common/TextConvert.h"

namespace {

thread_local std::string t_problem;

}  // namespace

const std::string& KVProgramFileProblem() { return t_problem; }

void KVSetProgramFileProblem(std::string text) { t_problem = std::move(text); }

void KVClearProgramFileProblem() { t_problem.clear(); }

int KVWriteFailure() {
    // strerror(0) would describe a success, hence the substitute code.
    t_problem = std::string("the file could not be written: ") + std::strerror(errno ? errno : EIO);
    return KV_PF_SAVE_FAILED;
}

int KVWriteFailure(const KVAtomicFile& file) {
    // Without a reason from the file object, errno must still be the failed call's.
    if (file.Error().empty()) return KVWriteFailure();
    t_problem = file.Error();
    return KV_PF_SAVE_FAILED;
}

std::wstring KVWithProgramFileProblem(const std::wstring& message) {
    return t_problem.empty() ? message : message + L"\n" + KVToWide(t_problem);
}
