#include "notify/detail/curl_api.h"
#include "support/process.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <cstdlib>

namespace qv {
namespace {

constexpr int kCurlUnloaded = 3;
constexpr int kNoCurl = 4;

// Runs after every cleanup registered later, so after that of the loaded libcurl.
void ExitTellingWhetherCurlIsLoaded() {
    void* curl = ::dlopen("libcurl.so.4", RTLD_NOW | RTLD_NOLOAD);
    ::_exit(curl ? 0 : kCurlUnloaded);
}

// The child of the test below, in a process of its own so that libcurl is loaded after its
// exit handler is registered.
TEST(CurlApiChild, DISABLED_LoadsCurlAndExits) {
    std::atexit(ExitTellingWhetherCurlIsLoaded);
    std::string error;
    if (!LoadCurl(error))
        ::_exit(kNoCurl);
}

// A mail worker may still be in libcurl while the program ends (it is left to close its
// connection); unloading libcurl under it would crash the program on its way out.
TEST(CurlApi, StaysLoadedUntilTheProgramHasEnded) {
    test::ProcessResult child =
        test::RunProcess({"/proc/self/exe", "--gtest_also_run_disabled_tests",
                          "--gtest_filter=CurlApiChild.DISABLED_LoadsCurlAndExits"});
    if (child.exitCode == kNoCurl)
        GTEST_SKIP() << "libcurl.so.4 is not installed";
    EXPECT_EQ(child.exitCode, 0) << child.out << child.err;
}

}  // namespace
}  // namespace qv
