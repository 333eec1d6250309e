#include "manager/animation_view.h"

#include <gtest/gtest.h>

#include <QImage>

namespace qv {
namespace {

// Each animation is an animated image of the program's resources, shown over the whole area.
TEST(AnimationViewTest, EachAnimationIsAnAnimatedImageOfTheResources) {
    struct Case {
        Animation animation;
        const char* name;
        bool redder;  // the alarm's background is red, the others' are not
    } cases[] = {{Animation::Start, "begimg", false},
                 {Animation::Normal, "okimg", false},
                 {Animation::Alarm, "avrimg", true}};
    AnimationView view;
    view.resize(729, 390);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QMovie movie(AnimationView::ResourceOf(c.animation));
        ASSERT_TRUE(movie.isValid());
        EXPECT_EQ(movie.frameCount(), 8);
        EXPECT_TRUE(AnimationView::ResourceOf(c.animation).contains(c.name));

        view.SetAnimation(c.animation);
        EXPECT_EQ(view.Shown(), c.animation);
        QImage shown = view.grab().toImage();
        QColor corner = shown.pixelColor(5, 5);
        EXPECT_EQ(corner.red() > corner.green() + 30, c.redder) << corner.name().toStdString();
    }
}

TEST(AnimationViewTest, PlaysAndStops) {
    AnimationView view;
    view.SetAnimation(Animation::Normal);
    EXPECT_FALSE(view.Playing());
    view.Play();
    EXPECT_TRUE(view.Playing());
    view.SetAnimation(Animation::Alarm);  // a new animation waits to be played
    EXPECT_FALSE(view.Playing());
    view.Play();
    view.Stop();
    EXPECT_FALSE(view.Playing());
}

}  // namespace
}  // namespace qv
