#pragma once

#include <string>

namespace qv {

// The accounts the senders go through, passwords decrypted: the service takes them from its
// loaded settings, the manager from its page's fields as they stand at send time.

// The mail account ("SMTP..." settings).
struct SmtpAccount {
    std::string host;      // "SMTPHost"
    std::string port;      // "SMTPPort": a number or a service name ("smtp")
    std::string from;      // "SMTPEmailFrom": envelope sender and From address
    std::string login;     // "SMTPLogin"
    std::string password;  // "SMTPPassword"
    int auth = 0;          // "SMTPAuth": 0 none, 1 PLAIN, 2 LOGIN, 3 CRAM-MD5, 4 CRAM-SHA1, 5 best
};

// The proxy in front of the instant-message connections ("Proxy..." settings).
struct ProxySettings {
    int type = 0;          // "ProxyType": 0 none, 1 SOCKS4, 2 SOCKS5, 3 HTTPS, 4 HTTP
    bool auth = false;     // "ProxyAuth": send the user name and password
    std::string host;      // "ProxyServer"
    std::string port;      // "ProxyPort": decimal, 8080 when it is not a number
    std::string user;      // "ProxyUser"
    std::string password;  // "ProxyPassword"
};

// The instant-message account ("ICQ..." and "Proxy..." settings).
struct IcqAccount {
    std::string server;    // "ICQServer": the login server
    std::string port;      // "ICQPort": decimal, 5190 when it is not a number
    std::string uin;       // "ICQUIN": the sending account's number
    std::string password;  // "ICQPassword"
    ProxySettings proxy;
};

struct Accounts {
    SmtpAccount smtp;
    IcqAccount icq;
};

}  // namespace qv
