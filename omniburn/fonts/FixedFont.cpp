#include "omniburn/fonts/FixedFont.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QStringList>

#include <cmath>

namespace {

// Narrow and wide glyphs side by side: a proportional font gives them
// different advances.
const QString kProbe = QStringLiteral("0123456789ABCDEFabcdefx iIl1.:W_M");

QFont Sized(QFont font, int points) {
    if (points > 0) font.setPointSize(points);
    return font;
}

// The family as it is, never a fallback fontconfig would substitute.
QFont FamilyFont(const QString& family, int points) {
    QFont font(family);
    font.setStyleHint(QFont::TypeWriter, QFont::PreferMatch);
    return Sized(font, points);
}

}  // namespace

bool KVMeasuresFixedPitch(const QFont& font) {
    const QFontMetricsF metrics(font);
    const qreal advance = metrics.horizontalAdvance(kProbe.front());
    if (advance <= 0) return false;
    for (const QChar c : kProbe)
        if (std::abs(metrics.horizontalAdvance(c) - advance) > 0.01) return false;
    return true;
}

QFont KVFixedPitchFont(int points) {
    const QFont system = Sized(QFontDatabase::systemFont(QFontDatabase::FixedFont), points);
    if (KVMeasuresFixedPitch(system)) return system;
    // The families that say they are fixed first, then every other one.
    QStringList flagged, others;
    for (const QString& family : QFontDatabase::families())
        (QFontDatabase::isFixedPitch(family) ? flagged : others).append(family);
    for (const QStringList* list : {&flagged, &others}) {
        for (const QString& family : *list) {
            const QFont font = FamilyFont(family, points);
            if (QFontInfo(font).family().compare(family, Qt::CaseInsensitive) == 0 && KVMeasuresFixedPitch(font))
                return font;
        }
    }
    return system;
}
