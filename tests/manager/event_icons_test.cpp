#include "manager/event_icons.h"

#include <gtest/gtest.h>
#include <QImage>

namespace qv {
namespace {

QImage Drawn(int mask) {
    return EventIcon(mask).pixmap(16).toImage();
}

// Each quarter of an icon shows one channel; an enabled channel draws more of its quarter than
// the grey dot of a disabled one.
int PaintedPixels(const QImage& image, int channel) {
    int left = (channel % 2) * 8, top = (channel / 2) * 8, painted = 0;
    for (int y = top; y < top + 8; ++y) {
        for (int x = left; x < left + 8; ++x)
            painted += image.pixelColor(x, y).alpha() > 0 ? 1 : 0;
    }
    return painted;
}

TEST(EventIconsTest, EachCombinationShowsItsChannels) {
    for (int mask = 0; mask < kEventIconCount; ++mask) {
        QImage image = Drawn(mask);
        ASSERT_EQ(image.size(), QSize(16, 16)) << mask;
        for (int channel = 0; channel < 4; ++channel) {
            bool enabled = (mask & (1 << channel)) != 0;
            EXPECT_EQ(PaintedPixels(image, channel) > 4, enabled)
                << "icon " << mask << " channel " << channel;
        }
    }
    // Bits above the four channels are not a channel of their own.
    EXPECT_EQ(Drawn(16 + 5), Drawn(5));
}

}  // namespace
}  // namespace qv
