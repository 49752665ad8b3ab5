#pragma once
// Which device is which board number, so that numbers never shift: the
// devices of one identity (one phone under two adb serials) are one board;
// a board that Droidpipe.ini pins (`[Boards] BoardN=SERIAL`, by hardware
// or adb serial) has that number, listed or not; the others follow in
// sorted order of their identity on the numbers left free, not in adb's
// order. A device that does not answer keeps its number (its condition
// says why it cannot be connected); only a device that answered and
// refused the tunnel (no root, no driver) is no board, unless pinned.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "droidpipe/AdbInfo.h"

namespace droidpipe {

// The probed devices as boards in number order. A number between pins
// that no device takes is a board of condition BOARD_FREE. A pin that
// names a device another pin names already is refused into `problems`.
std::vector<std::unique_ptr<CKVAdbInfo>> NumberBoards(std::vector<std::unique_ptr<CKVAdbInfo>> devices,
                                                      const std::map<int, std::wstring>& pins,
                                                      std::vector<std::wstring>& problems);

}  // namespace droidpipe
