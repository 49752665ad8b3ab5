/*
 * Turns the probed devices into a vector whose index is the board number. Entries that share an
 * identity are folded into one, refused boards that no pin names are dropped, the pins then claim
 * their numbers in ascending order, and the remaining boards fill the gaps. Each record is moved,
 * not copied, from the device list through a map keyed by number into the result, where a number
 * without a device gets a placeholder instead of a null pointer.
 */
#include "droidpipe/BoardNumbering.h"

#include <algorithm>

namespace droidpipe {

namespace {

using Boards = std::vector<std::unique_ptr<CKVAdbInfo>>;

// A pin may use the identity or any adb serial of the device, including those that Merged folded
// into otherSerials.
bool Names(const CKVAdbInfo& board, const std::wstring& serial) {
    return board.identity == serial || board.serial == serial ||
           std::find(board.otherSerials.begin(), board.otherSerials.end(), serial) != board.otherSerials.end();
}

bool PinsIt(const CKVAdbInfo& board, const std::map<int, std::wstring>& pins) {
    return std::any_of(pins.begin(), pins.end(), [&](const auto& pin) { return Names(board, pin.second); });
}

// Which of two adb serials of one device the board goes through: one that
// is usable, else one that answers, then the first in sorted order.
bool Better(const CKVAdbInfo& a, const CKVAdbInfo& b) {
    // The lower rank wins. A refused device did answer, so it goes before one in any other
    // condition.
    const auto rank = [](const CKVAdbInfo& d) {
        return d.condition == BOARD_USABLE ? 0 : d.condition == BOARD_REFUSED ? 1 : 2;
    };
    if (rank(a) != rank(b)) return rank(a) < rank(b);
    return a.serial < b.serial;
}

// One board per identity, the others' serials noted in it.
Boards Merged(Boards devices) {
    // A total order (adb serials are unique), so no stable sort is needed.
    std::sort(devices.begin(), devices.end(), [](const auto& a, const auto& b) {
        // Puts entries of one identity side by side with the preferred one first; the loop below
        // relies on this, as it compares only with the last board kept.
        return a->identity != b->identity ? a->identity < b->identity : Better(*a, *b);
    });
    Boards boards;
    for (auto& device : devices) {
        if (!boards.empty() && boards.back()->identity == device->identity) {
            CKVAdbInfo& board = *boards.back();
            board.otherSerials.push_back(device->serial);
            board.otherSerials.insert(board.otherSerials.end(), device->otherSerials.begin(), device->otherSerials.end());
            continue;
        }
        boards.push_back(std::move(device));
    }
    return boards;
}

std::unique_ptr<CKVAdbInfo> Placeholder(int condition, const std::wstring& serial) {
    auto board = std::make_unique<CKVAdbInfo>();
    board->condition = condition;
    board->serial = serial;
    // The serial doubles as identity, so Names finds the placeholder when a later pin repeats an
    // absent serial.
    board->identity = serial;
    board->state = ADB_STATE_OTHER;
    return board;
}

}  // namespace

Boards NumberBoards(Boards devices, const std::map<int, std::wstring>& pins, std::vector<std::wstring>& problems) {
    Boards boards = Merged(std::move(devices));
    // Has to follow the merge: a device refused under one serial but usable under another is
    // already represented by its usable entry and stays.
    std::erase_if(boards, [&](const auto& board) { return board->condition == BOARD_REFUSED && !PinsIt(*board, pins); });
    std::map<int, std::unique_ptr<CKVAdbInfo>> numbered;
    for (const auto& pin : pins) {
        // Named copies: clang 14 lets no lambda capture a structured binding.
        const int number = pin.first;
        const std::wstring& serial = pin.second;
        const auto found = std::find_if(boards.begin(), boards.end(), [&](const auto& b) { return b && Names(*b, serial); });
        if (found != boards.end()) {
            numbered[number] = std::move(*found);
            boards.erase(found);
            continue;
        }
        // No unclaimed board matched, but a lower number may have taken this device, perhaps under
        // another of its serials.
        const auto twice =
            std::find_if(numbered.begin(), numbered.end(), [&](const auto& n) { return Names(*n.second, serial); });
        if (twice != numbered.end()) {
            problems.push_back(L"[Boards] Board" + std::to_wstring(number) + L"=" + serial +
                               L" pins the device that Board" + std::to_wstring(twice->first) +
                               L" pins already; Board" + std::to_wstring(number) + L" is left to the others");
            continue;
        }
        numbered[number] = Placeholder(BOARD_ABSENT, serial);
    }
    // The others by identity (and adb serial), on the free numbers from 0 on.
    std::sort(boards.begin(), boards.end(), [](const auto& a, const auto& b) {
        return a->identity != b->identity ? a->identity < b->identity : a->serial < b->serial;
    });
    int next = 0;
    for (auto& board : boards) {
        while (numbered.count(next)) ++next;
        // The number just filled is skipped on the next pass. With only Board1 pinned, three other
        // boards get 0, 2 and 3.
        numbered[next] = std::move(board);
    }
    Boards result;
    // One past the highest number: a pin on 3 and one other device give four entries, with 1 and 2
    // free.
    const int count = numbered.empty() ? 0 : numbered.rbegin()->first + 1;
    for (int n = 0; n < count; ++n) {
        auto found = numbered.find(n);
        result.push_back(found != numbered.end() ? std::move(found->second) : Placeholder(BOARD_FREE, L""));
    }
    return result;
}

}  // namespace droidpipe
