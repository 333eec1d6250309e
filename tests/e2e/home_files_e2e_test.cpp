// The files the service leaves in its home, and what other local users can do with them.
#include "e2e/service_fixture.h"
#include "support/file_status.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv::test {
namespace {

using namespace std::chrono_literals;

struct HomeFile {
    const char* name;
    mode_t mode;
};

// The desktop manager writes all but the data history.
constexpr HomeFile kHomeFiles[] = {
    {"settings.reg", 0660}, {".settings.lock", 0660}, {"QVM.log", 0660},
    {"Events.txt", 0660},   {"Data.txt", 0640},
};

// The service with both histories on, in a home that every local user may look into, once it
// has written every file of kHomeFiles.
class HomeFilesE2e : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(::chmod(service.Home().Path().c_str(), 0755), 0);
        service.Start({{"Save Data", "dword:1"}, {"Save Events", "dword:1"}});
        ASSERT_TRUE(WaitFor(
            [&] {
                for (const auto& file : kHomeFiles) {
                    if (!StatusOf(service.Home().File(file.name)))
                        return false;
                }
                return !service.File("Data.txt").empty();
            },
            10s));
    }

    ServiceFixture service;
};

TEST_F(HomeFilesE2e, EachFileIsTheAdministratorsToReadAndWhereTheManagerWritesToWrite) {
    for (const auto& file : kHomeFiles) {
        auto status = StatusOf(service.Home().File(file.name));
        ASSERT_TRUE(status) << file.name;
        EXPECT_EQ(status->st_mode & 07777, file.mode) << file.name;
        EXPECT_EQ(status->st_gid, ExpectedGroupOfSharedFiles()) << file.name;
    }
}

TEST_F(HomeFilesE2e, AnotherLocalUserCanNeitherReadNorWriteThem) {
    auto opened = RunAsNobody([&] {
        for (const auto& file : kHomeFiles) {
            for (int access : {O_RDONLY, O_WRONLY}) {
                int fd = ::open(service.Home().File(file.name).c_str(), access | O_CLOEXEC);
                if (fd >= 0)
                    return true;
            }
        }
        return false;
    });
    if (!opened)
        GTEST_SKIP() << kNeedsRootForNobody;
    EXPECT_FALSE(*opened) << "the user nobody opened a file of the home";
}

// A home that every local user may write to: anyone may put a link in the place of the log. The
// service says so when it starts.
TEST(HomeDirectoryE2e, AHomeOthersMayWriteToIsReportedAtStart) {
    ServiceFixture service;
    ASSERT_EQ(::chmod(service.Home().Path().c_str(), 0777), 0);
    service.Start();
    const std::string warning =
        "\t(s)\tUnsafe directory: users outside the group quorvane may write to " +
        service.Home().Path() + ", and so replace the service's files there\r\n";
    ASSERT_TRUE(service.WaitForLog("Service QV Manager Started"));
    EXPECT_EQ(service.CountInLog(warning), 1u) << service.Log();
}

}  // namespace
}  // namespace qv::test
