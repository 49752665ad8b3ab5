#pragma once
// The fixed-pitch font of the widgets that line text up in columns (dumps,
// hex bytes). Qt's fixed system font is what fontconfig calls "monospace",
// and fontconfig's spacing flag is not always right: a family can claim a
// fixed pitch it does not have, or deny one it has. So the font is chosen
// by measuring its glyphs' advances.

#include <QFont>

// A font in which every glyph of the dumps has the same advance, at
// `points` (0: the system size): the system's fixed font when it measures
// so, else the first installed family that does (those fontconfig flags as
// fixed first), else the system's fixed font as it is.
QFont KVFixedPitchFont(int points = 0);

// True when the glyphs of the dumps (digits, letters, spaces, punctuation)
// all advance by the same width in `font`.
bool KVMeasuresFixedPitch(const QFont& font);
