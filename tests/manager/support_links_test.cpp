// The addresses the manager opens: web addresses HTTPS unless the setting names a scheme, the
// update server's files below its address, the mail to the support service.
#include "manager/support_links.h"

#include "manager/qstring_printer.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(SupportLinks, WebAddressesAreHttpsUnlessTheSettingSaysOtherwise) {
    struct Case {
        const char* setting;
        const char* address;
    } cases[] = {
        {"quorvane.example", "https://quorvane.example"},
        {" quorvane.example/news ", "https://quorvane.example/news"},
        {"localhost:8080/", "https://localhost:8080/"},
        {"https://quorvane.example/", "https://quorvane.example/"},
        {"http://127.0.0.1:8080/", "http://127.0.0.1:8080/"},
        {"HTTP://quorvane.example/", "http://quorvane.example/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WebAddress(c.setting).toString(), c.address) << c.setting;
}

TEST(SupportLinks, TheUpdateServersFilesLieBelowItsAddress) {
    struct Case {
        const char* server;
        const char* file;
    } cases[] = {
        {"https://quorvane.example/", "https://quorvane.example/user_files/version"},
        {"quorvane.example", "https://quorvane.example/user_files/version"},
        {"http://127.0.0.1:8080/qv", "http://127.0.0.1:8080/qv/user_files/version"},
        {"http://127.0.0.1:8080/qv/", "http://127.0.0.1:8080/qv/user_files/version"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UpdateServerFile(c.server, "user_files/version").toString(), c.file) << c.server;
}

TEST(SupportLinks, TheMailToSupportCarriesTheSubjectAndTheVersion) {
    EXPECT_EQ(SupportMail("support@quorvane.example", kMenuMailSubject, "2.1.0.17").toEncoded(),
              "mailto:support@quorvane.example?subject=About%20QV%20Manager%202.1.0.17");
    EXPECT_EQ(SupportMail(" help@quorvane.example", kAboutMailSubject, "0.1.0.0").toEncoded(),
              "mailto:help@quorvane.example?subject=About%20QV%20Manger%200.1.0.0");
    // An address cannot add parameters of its own to the link.
    EXPECT_EQ(SupportMail("a@b.example?cc=x@y.example", kMenuMailSubject, "1").toEncoded(),
              "mailto:a@b.example%3Fcc%3Dx@y.example?subject=About%20QV%20Manager%201");
}

}  // namespace
}  // namespace qv
