#include "platform/paths.h"
#include "platform/file_access.h"
#include "platform/file_io.h"

#include "support/scoped_environment.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>

namespace qv {
namespace {

// A group that is not the administrators': a group-writable directory of it is open to others.
gid_t OtherGroup() {
    gid_t group = ::getegid();
    return group == AdminGroupId() ? group + 1 : group;
}

// A home holds its own language files; an installation adds the shipped ones after them.
TEST(LanguageDirectories, AreTheProgramDirectoryThenTheInstalledData) {
    test::TempDir home;
    Paths paths = PathsForHome(home.Path());
    EXPECT_EQ(paths.LanguageDirectories(), std::vector<std::string>{home.Path()});
    paths.dataDir = "/usr/share/quorvane";
    EXPECT_EQ(paths.LanguageDirectories(),
              (std::vector<std::string>{home.Path(), "/usr/share/quorvane"}));
}

TEST(DirectoriesWritableByOthers, NamesEachDirectoryThatUsersOutsideTheGroupMayWriteTo) {
    const struct {
        mode_t mode;
        bool open;
    } cases[] = {
        {0755, false}, {0750, false}, {0700, false}, {0775, true},
        {0770, true},  {0757, true},  {01777, true},
    };
    test::TempDir home;
    if (::chown(home.Path().c_str(), static_cast<uid_t>(-1), OtherGroup()) != 0)
        GTEST_SKIP() << "cannot give the directory a group other than the administrators'";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        ASSERT_EQ(::chmod(home.Path().c_str(), c.mode), 0);
        // With a home, the three directories are one, and it is named once.
        EXPECT_EQ(DirectoriesWritableByOthers(PathsForHome(home.Path())),
                  c.open ? std::vector<std::string>{home.Path()} : std::vector<std::string>{});
    }
}

TEST(DirectoriesWritableByOthers, LooksAtTheSettingsDataAndLogDirectoriesEach) {
    test::TempDir config, data, log;
    ASSERT_EQ(::chmod(config.Path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(data.Path().c_str(), 0777), 0);
    ASSERT_EQ(::chmod(log.Path().c_str(), 0757), 0);
    Paths paths{config.Path(), data.Path(), log.Path(), "/QV_Manager.test"};
    EXPECT_EQ(DirectoriesWritableByOthers(paths),
              (std::vector<std::string>{data.Path(), log.Path()}));
    paths.logDir = config.File("missing");
    EXPECT_EQ(DirectoriesWritableByOthers(paths), std::vector<std::string>{data.Path()});
}

// The service creates its directories shared with the administrators' group: the group may
// write there, and what is created inside gets the group whoever creates it.
TEST(MakeDirectories, ANewDirectoryIsSharedWithTheGroupGiven) {
    test::TempDir root;
    const gid_t group = OtherGroup();
    const std::string made = root.Path() + "/a/b";
    ASSERT_EQ(MakeDirectories(made, group), "");
    struct stat st {};
    ASSERT_EQ(::stat(made.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 02770u);
    EXPECT_EQ(st.st_gid, group);
    const std::string inside = made + "/file";
    ASSERT_EQ(ReplaceFileAtomically(inside, "x", 0660, std::nullopt), "");
    ASSERT_EQ(::stat(inside.c_str(), &st), 0);
    EXPECT_EQ(st.st_gid, group);

    // A directory that was already there keeps its access; no group leaves the new one alone.
    ASSERT_EQ(::chmod(made.c_str(), 0750), 0);
    ASSERT_EQ(MakeDirectories(made, group), "");
    ASSERT_EQ(::stat(made.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0750u);
    const std::string plain = root.Path() + "/plain";
    ASSERT_EQ(MakeDirectories(plain, std::nullopt), "");
    ASSERT_EQ(::stat(plain.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 02000, 0u);

    ASSERT_EQ(MakeDirectories(inside + "/below", group).empty(), false);  // a file in the way
}

// The single-instance socket of a desktop program lives where nobody else can put a name first.
TEST(PrivateRuntimeDirectory, TakesTheUsersOwnDirectoryAndRefusesOneOthersCouldUse) {
    test::TempDir tmp;
    const std::string fallback = tmp.File("quorvane-" + std::to_string(::getuid()));
    test::TempDir runtime;
    ASSERT_EQ(::chmod(runtime.Path().c_str(), 0700), 0);
    test::TempDir openRuntime;
    ASSERT_EQ(::chmod(openRuntime.Path().c_str(), 0777), 0);
    struct Case {
        const char* name;
        std::optional<std::string> xdg;  // XDG_RUNTIME_DIR, unset without
        std::function<void()> before;    // what is in the fallback's place beforehand
        std::string expected;
        const char* error;
    } cases[] = {
        {"the runtime directory", runtime.Path(), [] {}, runtime.Path(), ""},
        {"no runtime directory: made", std::nullopt, [] {}, fallback, ""},
        {"an open runtime directory is passed over", openRuntime.Path(), [] {}, fallback, ""},
        {"a relative runtime directory is passed over", "run", [] {}, fallback, ""},
        {"a directory open to others", std::nullopt,
         [&] {
             ASSERT_EQ(::mkdir(fallback.c_str(), 0700), 0);
             ::chmod(fallback.c_str(), 0777);
         },
         "", " is open to other users"},
        {"a link in its place", std::nullopt,
         [&] { ASSERT_EQ(::symlink(runtime.Path().c_str(), fallback.c_str()), 0); }, "",
         " is not a directory"},
        {"a file in its place", std::nullopt, [&] { test::WriteFile(fallback, ""); }, "",
         " is not a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(fallback);
        c.before();
        std::optional<test::ScopedEnvironment> xdg;
        if (c.xdg)
            xdg.emplace("XDG_RUNTIME_DIR", *c.xdg);
        else
            xdg.emplace("XDG_RUNTIME_DIR", "");
        std::string error;
        EXPECT_EQ(PrivateRuntimeDirectory(error, tmp.Path()), c.expected);
        EXPECT_EQ(error, *c.error ? fallback + c.error : std::string());
    }
}

TEST(PrivateRuntimeDirectory, ADirectoryAnotherUserMadeFirstIsRefused) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root makes a directory belong to another user";
    test::TempDir tmp;
    const std::string squatted = tmp.File("quorvane-0");
    ASSERT_EQ(::mkdir(squatted.c_str(), 0700), 0);
    ASSERT_EQ(::chown(squatted.c_str(), 65534, 65534), 0);
    test::ScopedEnvironment xdg("XDG_RUNTIME_DIR", "");
    std::string error;
    EXPECT_EQ(PrivateRuntimeDirectory(error, tmp.Path()), "");
    EXPECT_EQ(error, squatted + " belongs to another user");
}

}  // namespace
}  // namespace qv
