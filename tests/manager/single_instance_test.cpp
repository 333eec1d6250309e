#include "manager/single_instance.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <atomic>
#include <thread>

namespace qv {
namespace {

// A name of the test's own, so that no running manager is met.
QString TestName() {
    test::TempDir home;
    return InstanceName("tester", ":99", home.Path());
}

TEST(SingleInstanceTest, TheNameTellsUserDisplayAndHomeApart) {
    QString name = InstanceName("ann", ":0", "/home/ann/qv");
    EXPECT_TRUE(name.startsWith("QV_Manager-ann-:0-"));
    EXPECT_NE(name, InstanceName("bob", ":0", "/home/ann/qv"));
    EXPECT_NE(name, InstanceName("ann", ":1", "/home/ann/qv"));
    EXPECT_NE(name, InstanceName("ann", ":0", "/home/ann/other"));
    EXPECT_FALSE(InstanceName("ann", "wayland/0", "/h").contains('/'));
}

TEST(SingleInstanceTest, ASecondStartShowsTheFirstAndEnds) {
    QString name = TestName();
    SingleInstance first(name);
    int shows = 0;
    first.SetShowRequested([&] { ++shows; });
    ASSERT_TRUE(first.Claim());

    // The second start waits for the first to answer, so it runs beside the first's loop.
    std::atomic<int> second{-1};
    std::thread start([&] { second = SingleInstance(name).Claim() ? 1 : 0; });
    while (second == -1)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    start.join();
    EXPECT_EQ(second, 0);
    EXPECT_EQ(shows, 1);
}

TEST(SingleInstanceTest, TheNameOfAManagerThatEndedIsFreeAgain) {
    QString name = TestName();
    {
        SingleInstance gone(name);
        ASSERT_TRUE(gone.Claim());
    }
    SingleInstance next(name);
    EXPECT_TRUE(next.Claim());
}

}  // namespace
}  // namespace qv
