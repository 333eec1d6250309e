// The service's server for Network UPS Tools' clients as its settings make it, on the fake loop
// with the sockets' loop run by the clients.
#include "pumped_client.h"
#include "service_module_fixture.h"
#include "shared/password_cipher.h"

#include <gtest/gtest.h>

#include <string>

namespace qv {
namespace {

using namespace std::chrono_literals;

// Runs the service with its NUT server on and talks to it through PumpedClient, with each client's
// pump running the command server's io_context.
class ServiceModuleNutTest : public ServiceModuleTest {
  protected:
    // Debug is on and "NUT Port" is 0, so the port in use is read from the log by NutPort. The
    // password is encrypted with the passphrase loaded from paths, the same one the service loads
    // to decrypt it.
    std::string Settings(const std::string& password) {
        return "\"Debug\"=dword:00000001\n\"Port\"=\"/dev/ttyFAKE\"\n\"NUT "
               "Server\"=dword:00000001\n"
               "\"NUT Port\"=dword:00000000\n\"NUT User\"=\"monitor\"\n\"NUT Password\"=\"" +
               EncryptPassword(password, LoadPassphrase(paths)) + "\"\n";
    }
    void Rewrite(const std::string& values) {
        ASSERT_EQ(ReplaceFileAtomically(paths.SettingsFile(),
                                        "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Quorvane\\"
                                        "Settings]\n\"Power Control\"=\"dry-run\"\n" +
                                            values,
                                        0600, std::nullopt),
                  "");
    }
    // The port the service said it listens on.
    uint16_t NutPort() {
        // rfind takes the last announcement in the log. stoi reads the leading digits and stops at
        // the line's end. 0 means the server never said it was listening.
        const std::string log = Log();
        const std::string said = "NUT server listening on TCP port ";
        size_t at = log.rfind(said);
        return at == std::string::npos
                   ? 0
                   : static_cast<uint16_t>(std::stoi(log.substr(at + said.size())));
    }
    test::PumpedClient Client() {
        // poll returns when no handler is ready and can leave the context stopped, so it is
        // restarted before each new poll.
        return test::PumpedClient(NutPort(), [this] {
            if (io.stopped())
                io.restart();
            io.poll();
        });
    }
    std::string Ask(test::PumpedClient& client, const std::string& request) {
        // NUT's protocol uses LF endings. A closed connection yields "<connection ended>" in place
        // of a reply, so expectations fail with readable text.
        client.Send(request + "\n");
        return client.ReadLine("\n").value_or("<connection ended>");
    }
};

// A reload with unchanged settings keeps the logged-in session (one login counted). A changed
// password closes it, and a fresh client then counts no logins.
TEST_F(ServiceModuleNutTest, TheServerFollowsTheSettingsAndANewPasswordEndsItsLogins) {
    Start(Settings("old secret"));
    // Stops the test here when the server never listened, instead of connecting to port 0.
    ASSERT_NE(NutPort(), 0) << Log();
    test::PumpedClient client = Client();
    // No status reply has come from the UPS yet.
    EXPECT_EQ(Ask(client, "GET VAR ups ups.status"), "ERR DATA-STALE");
    EXPECT_EQ(Ask(client, "LIST UPS"), "BEGIN LIST UPS");
    EXPECT_EQ(client.ReadLine("\n"), "UPS ups \"Quorvane Manager UPS\"");
    EXPECT_EQ(client.ReadLine("\n"), "END LIST UPS");
    EXPECT_EQ(Ask(client, "USERNAME monitor"), "OK");
    EXPECT_EQ(Ask(client, "PASSWORD \"old secret\""), "OK");
    EXPECT_EQ(Ask(client, "LOGIN ups"), "OK");

    // The same settings again keep the connection; a new password ends it.
    service->Reload();
    EXPECT_EQ(Ask(client, "GET NUMLOGINS ups"), "NUMLOGINS ups 1");
    Rewrite(Settings("new secret"));
    service->Reload();
    EXPECT_TRUE(client.WaitClosed());
    test::PumpedClient next = Client();
    EXPECT_EQ(Ask(next, "GET NUMLOGINS ups"), "NUMLOGINS ups 0");
}

// Each case rebuilds the service and clears the fake log files, so that neither an earlier error
// nor an earlier port announcement can satisfy the checks.
TEST_F(ServiceModuleNutTest, ABadUpsNameOrAddressKeepsTheServerOffWithAReason) {
    struct Case {
        const char* setting;
        const char* error;
    } cases[] = {
        {"\"NUT UPS Name\"=\"my ups\"\n",
         "Error ALoadSettings: NUT server: \"NUT UPS Name\" \"my ups\" may hold only letters"},
        {"\"NUT Listen Addresses\"=\"localhost\"\n",
         "Error ALoadSettings: NUT server: \"NUT Listen Addresses\": not an IP address: "
         "localhost"},
    };
    for (const auto& c : cases) {
        service.reset();
        files.files.clear();
        Start(Settings("secret") + c.setting);
        EXPECT_TRUE(Logged(c.error)) << Log();
        EXPECT_EQ(NutPort(), 0);
    }
}

}  // namespace
}  // namespace qv
