/*
 * Checks that each battery image from the first to the last differs from the next, and that
 * numbers outside that range are drawn as the nearer end.
 */
#include "manager/battery_icons.h"

#include <gtest/gtest.h>
#include <QImage>

namespace qv {
namespace {

QImage Drawn(int image) {
    return BatteryIcon(image).pixmap(32).toImage();
}

TEST(BatteryIconsTest, EachImageOfTheListDiffersAndOthersShowItsEnds) {
    for (int image = kFirstBatteryImage; image < kLastBatteryImage; ++image)
        EXPECT_NE(Drawn(image), Drawn(image + 1)) << image;
    EXPECT_EQ(Drawn(kLastBatteryImage + 3), Drawn(kLastBatteryImage));
    EXPECT_EQ(Drawn(0), Drawn(kFirstBatteryImage));
}

}  // namespace
}  // namespace qv
