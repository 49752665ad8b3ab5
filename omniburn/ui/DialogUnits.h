#pragma once
// Sizes given in dialog units, at the default font: about 1.75 pixels a
// unit across and 1.9 down.

#include <QSize>

inline int KVDialogUnitsAcross(int units) { return units * 7 / 4; }
inline int KVDialogUnitsDown(int units) { return units * 19 / 10; }
inline QSize KVDialogUnits(int across, int down) { return {KVDialogUnitsAcross(across), KVDialogUnitsDown(down)}; }
