// The fixed-pitch font is chosen by its glyphs, not by fontconfig's flag:
// under tests/omniburn/fonts/lying-fonts.conf.in the system's fixed font is
// a proportional family that claims a fixed pitch, and the one monospaced
// family says it is proportional.
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>

#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "omniburn/fonts/FixedFont.h"

namespace {

class FixedFont : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "fonts_tests";
        static char* argv[] = {name, nullptr};
        // Before Qt reads its fonts; also under make test-fonts, which names its own.
        setenv("FONTCONFIG_FILE", OMNIBURN_LYING_FONTS, 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static QGuiApplication app(argc, argv);
    }

    // The advances of the glyphs a dump line is made of, measured here
    // rather than by the code under test.
    static std::vector<qreal> Advances(const QFont& font) {
        const QFontMetricsF metrics(font);
        std::vector<qreal> advances;
        for (const QChar c : QStringLiteral("0x1F iW.M"))
            advances.push_back(metrics.horizontalAdvance(c));
        return advances;
    }
    static bool AllEqual(const std::vector<qreal>& values) {
        return std::all_of(values.begin(), values.end(), [&](qreal v) { return std::abs(v - values.front()) < 0.01; });
    }
};

TEST_F(FixedFont, TheFlagsLieHere) {
    const QFont system = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    EXPECT_EQ(QFontInfo(system).family(), "DejaVu Sans");
    EXPECT_TRUE(QFontInfo(system).fixedPitch()) << "the proportional family claims a fixed pitch";
    EXPECT_FALSE(AllEqual(Advances(system)));
    EXPECT_FALSE(KVMeasuresFixedPitch(system));
    EXPECT_FALSE(QFontDatabase::isFixedPitch("DejaVu Sans Mono")) << "the monospaced family denies it";
}

TEST_F(FixedFont, IsTheFamilyWhoseGlyphsShareOneAdvance) {
    for (const int points : {0, 11}) {
        const QFont font = KVFixedPitchFont(points);
        EXPECT_EQ(QFontInfo(font).family(), "DejaVu Sans Mono") << points;
        EXPECT_TRUE(AllEqual(Advances(font))) << points;
        EXPECT_TRUE(KVMeasuresFixedPitch(font)) << points;
        if (points) {
            EXPECT_EQ(font.pointSize(), points);
        }
    }
}

}  // namespace
