/*
 * Keeps one problem text per thread: it must be read on the thread that set it.
 */
#include "omniburn/core/ProgramFileProblem.h"

#include <utility>

namespace {

thread_local std::string t_problem;

}  // namespace

const std::string& KVProgramFileProblem() { return t_problem; }

void KVSetProgramFileProblem(std::string text) { t_problem = std::move(text); }

void KVClearProgramFileProblem() { t_problem.clear(); }
