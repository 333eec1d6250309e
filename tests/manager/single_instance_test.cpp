#include "manager/single_instance.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <atomic>
#include <thread>

namespace qv {
namespace {

// A socket in a directory of the test's own, so that no running manager is met.
class SingleInstanceTest : public ::testing::Test {
  protected:
    QString TestName() const { return InstancePath(m_runtime.Path(), ":99", "/home/tester/qv"); }
    test::TempDir m_runtime;
};

TEST(InstancePathTest, ThePathTellsDisplayAndHomeApartInTheUsersOwnDirectory) {
    QString path = InstancePath("/run/user/1000", ":0", "/home/ann/qv");
    EXPECT_TRUE(path.startsWith("/run/user/1000/QV_Manager-:0-")) << path.toStdString();
    EXPECT_NE(path, InstancePath("/run/user/1000", ":1", "/home/ann/qv"));
    EXPECT_NE(path, InstancePath("/run/user/1000", ":0", "/home/ann/other"));
    EXPECT_FALSE(InstancePath("/r", "wayland/0", "/h").mid(3).contains('/'));
}

TEST_F(SingleInstanceTest, ASecondStartShowsTheFirstAndEnds) {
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

TEST_F(SingleInstanceTest, TheNameOfAManagerThatEndedIsFreeAgain) {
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
