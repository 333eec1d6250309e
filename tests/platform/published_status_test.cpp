/*
 * Checks the status text a StatusPublisher puts into a shared-memory object beside a board object,
 * and the reader's rules for believing it. The fixture names both objects from the pid and its own
 * address, writes an empty plain file as the board under /dev/shm, and removes both in its
 * destructor. The tests publish and then read back the text and the writer's pid. They then spoil
 * the status by mode, board, size, writer pid or owner, and expect the matching error text.
 */
#include "platform/published_status.h"

#include "support/file_status.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>

namespace qv {
namespace {

// A board name of the test's own, with a plain file under it as the service's board.
class PublishedStatusTest : public ::testing::Test {
  protected:
    PublishedStatusTest() { test::WriteFile(Shm(m_board), ""); }
    ~PublishedStatusTest() override {
        ::unlink(Shm(m_board).c_str());
        ::unlink(Shm(m_status).c_str());
    }
    static std::string Shm(const std::string& name) { return "/dev/shm" + name; }
    std::optional<PublishedStatus> Read() {
        return ReadPublishedStatus(m_status, m_board, m_error);
    }

    test::TempDir m_dir;
    // The pid and the low 16 bits of the fixture's address keep the names of concurrent runs and
    // fixtures apart.
    std::string m_board = "/qv-test-" + std::to_string(::getpid()) + "-" +
                          std::to_string(reinterpret_cast<uintptr_t>(this) & 0xffff);
    std::string m_status = m_board + ".status";
    std::string m_error;
};

TEST_F(PublishedStatusTest, AReaderGetsTheLatestTextAndItsWriterUntilItIsWithdrawn) {
    EXPECT_FALSE(Read());
    EXPECT_EQ(m_error, "") << "no status is no reason for distrust";
    StatusPublisher publisher;
    // The empty text comes last to show that an empty status still reads back as present.
    for (const char* text : {"LinkLost=0\n", "a longer text\nthat replaces it\n", ""}) {
        ASSERT_EQ(publisher.Publish(m_status, text), "");
        auto status = Read();
        ASSERT_TRUE(status) << m_error;
        EXPECT_EQ(status->text, text);
        EXPECT_EQ(status->writer, ::getpid());
    }
    // Owner may read and write, the group may read, and others get nothing.
    EXPECT_EQ(test::StatusOf(Shm(m_status))->st_mode & 07777, 0640u);
    publisher.Withdraw();
    EXPECT_FALSE(Read());
    EXPECT_EQ(m_error, "");
}

TEST_F(PublishedStatusTest, AStatusAnyoneButItsWriterMayChangeIsNotBelieved) {
    StatusPublisher publisher;
    ASSERT_EQ(publisher.Publish(m_status, "LinkLost=0\n"), "");
    struct Case {
        const char* name;
        std::function<void()> spoil;
        const char* error;
    } cases[] = {
        {"open to the group's writes", [&] { ::chmod(Shm(m_status).c_str(), 0660); },
         "the status may be written by others than the service"},
        {"no board beside it", [&] { ::unlink(Shm(m_board).c_str()); },
         "the status and the board belong to different users"},
        {"of another size", [&] { ::truncate(Shm(m_status).c_str(), 10); },
         "the status is no status object of the service's"},
        {"naming a process that is gone",
         [&] {
             // The writer's process number, as a member with the object open could have put it.
             std::fstream bytes(Shm(m_status), std::ios::in | std::ios::out | std::ios::binary);
             // Overwrites the four bytes at offset 4 with a number no process can have, in host
             // byte order.
             bytes.seekp(4);
             const uint32_t gone = 4194305;  // above every possible process number
             bytes.write(reinterpret_cast<const char*>(&gone), sizeof gone);
         },
         "the process that wrote the status is gone or not the service's"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh publication, a recreated board and the status mode
        // restored. Read confirms the status is believed before the spoiling.
        ASSERT_EQ(publisher.Publish(m_status, "LinkLost=1\n"), "");
        test::WriteFile(Shm(m_board), "");
        ::chmod(Shm(m_status).c_str(), 0640);
        ASSERT_TRUE(Read()) << m_error;
        c.spoil();
        EXPECT_FALSE(Read());
        EXPECT_EQ(m_error, c.error);
        publisher.Withdraw();
    }
}

TEST_F(PublishedStatusTest, OneOfAnotherUsersIsNotBelievedAndThePublisherTakesTheNameBack) {
    // Publishing as another user and changing the board's owner both need root.
    if (::geteuid() != 0)
        GTEST_SKIP() << test::kNeedsRootForNobody;
    std::optional<bool> forged = test::RunAsNobody([&] {
        StatusPublisher squatter;
        return squatter.Publish(m_status, "LinkLost=0\n") == "";
    });
    ASSERT_EQ(forged, true);
    // With the board under the squatter's owner as well, the reader rejects the owner itself. Once
    // the board is given back, the status and board owners differ instead.
    ASSERT_EQ(::chown(Shm(m_board).c_str(), 65534, 65534), 0);
    EXPECT_FALSE(Read());
    EXPECT_EQ(m_error, "the status belongs to a user who is not the service's");
    ASSERT_EQ(::chown(Shm(m_board).c_str(), 0, 0), 0);
    EXPECT_FALSE(Read());
    EXPECT_EQ(m_error, "the status and the board belong to different users");

    // Publishing afresh replaces the squatter's object, after which the reader believes the new
    // text.
    StatusPublisher service;
    ASSERT_EQ(service.Publish(m_status, "LinkLost=1\n"), "");
    auto status = Read();
    ASSERT_TRUE(status) << m_error;
    EXPECT_EQ(status->text, "LinkLost=1\n");
}

}  // namespace
}  // namespace qv
