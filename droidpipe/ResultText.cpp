#include "droidpipe/ResultText.h"

#include "shared/Hublane.h"

namespace droidpipe {

std::string ResultName(int code) {
    const char* name = Result2String(code);
    return name ? name : std::to_string(code);
}

}  // namespace droidpipe
