// Load generator for the command server, on loopback only.
//   command_server_load load --port P [--clients N] [--seconds S] [--password TEXT]
//                            [--request LINE] [--reply PREFIX] [--no-greeting]
//       N clients, each: connect, LOGIN when a password is given, then the request (DATA unless
//       --request says otherwise) in a loop with one request in flight; a reply line that does
//       not begin with PREFIX ("200 " unless --reply says otherwise) is a failed request.
//       Prints "requests=... seconds=... rps=... p50_us=... p99_us=... max_us=... errors=..."
//       for the measured window (after a short warm-up). --no-greeting: the server says nothing
//       until asked (Network UPS Tools' upsd, the peer the benchmark compares with).
//   command_server_load idle --port P [--connections N]
//       Opens N connections, reads their greetings, prints "ready N" and holds them until its
//       standard input ends.
//   command_server_load probe --port P [--no-greeting [--request LINE] [--reply PREFIX]]
//       exit status 0 when the port answers with a greeting, or with --no-greeting when it
//       answers the request
//   command_server_load free-port tcp|udp   prints a port that is free on 127.0.0.1 now
// Each connection comes from an address of its own in 127.0.0.0/8, as each client of a real
// server is a machine of its own: the service holds only a few connections per address.

#include <sys/resource.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <asio/co_spawn.hpp>
#include <asio/connect.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/ip/udp.hpp>
#include <asio/read_until.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

namespace {

using asio::ip::tcp;
using Clock = std::chrono::steady_clock;

struct Options {
    std::string mode;
    std::string protocol = "tcp";
    uint16_t port = 0;
    int clients = 100;
    int connections = 1000;
    double seconds = 10;
    std::string password;
    std::string request = "DATA";
    std::string replyPrefix = "200 ";
    bool greeting = true;
};

std::optional<Options> Parse(int argc, char** argv) {
    if (argc < 2)
        return std::nullopt;
    Options options;
    options.mode = argv[1];
    for (int i = 2; i < argc; ++i) {
        std::string arg = argv[i];
        bool hasValue = i + 1 < argc;
        if (arg == "--port" && hasValue)
            options.port = static_cast<uint16_t>(std::atoi(argv[++i]));
        else if (arg == "--clients" && hasValue)
            options.clients = std::atoi(argv[++i]);
        else if (arg == "--connections" && hasValue)
            options.connections = std::atoi(argv[++i]);
        else if (arg == "--seconds" && hasValue)
            options.seconds = std::atof(argv[++i]);
        else if (arg == "--password" && hasValue)
            options.password = argv[++i];
        else if (arg == "--request" && hasValue)
            options.request = argv[++i];
        else if (arg == "--reply" && hasValue)
            options.replyPrefix = argv[++i];
        else if (arg == "--no-greeting")
            options.greeting = false;
        else if (options.mode == "free-port" && (arg == "tcp" || arg == "udp"))
            options.protocol = arg;
        else
            return std::nullopt;
    }
    return options;
}

// Many connections need many descriptors: take what the hard limit allows.
void RaiseDescriptorLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

tcp::endpoint Server(uint16_t port) {
    return {asio::ip::address_v4::loopback(), port};
}

std::string RequestBytes(const Options& options) {
    return options.request + "\r\n";
}

// A reply line without its LF and a CR before it: our server ends lines with CR LF, upsd with
// LF alone.
asio::awaitable<std::string> ReadLine(tcp::socket& socket, std::string& buffer) {
    size_t end = co_await asio::async_read_until(socket, asio::dynamic_buffer(buffer), '\n',
                                                 asio::use_awaitable);
    size_t length = end - 1;
    if (length > 0 && buffer[length - 1] == '\r')
        --length;
    std::string line = buffer.substr(0, length);
    buffer.erase(0, end);
    co_return line;
}

// The next connection's own loopback address: 127.1.0.1, 127.1.0.2, ... 127.1.0.250, 127.1.1.1...
asio::ip::address_v4 NextSourceAddress() {
    static unsigned opened = 0;
    const unsigned n = opened++;
    return asio::ip::address_v4(
        asio::ip::address_v4::bytes_type{127, 1, static_cast<unsigned char>(n / 250 % 250),
                                         static_cast<unsigned char>(n % 250 + 1)});
}

// Connects, reads the greeting when the server sends one and logs in when asked to.
asio::awaitable<void> Open(tcp::socket& socket, const Options& options, std::string& buffer) {
    socket.open(tcp::v4());
    socket.bind({NextSourceAddress(), 0});
    co_await socket.async_connect(Server(options.port), asio::use_awaitable);
    socket.set_option(tcp::no_delay(true));
    if (options.greeting && !(co_await ReadLine(socket, buffer)).starts_with("200 "))
        throw std::runtime_error("no greeting");
    if (const std::string& password = options.password; !password.empty()) {
        std::string login = "LOGIN " + password + "\r\n";
        co_await asio::async_write(socket, asio::buffer(login), asio::use_awaitable);
        if (co_await ReadLine(socket, buffer) != "200 OK")
            throw std::runtime_error("login refused");
    }
}

// Connections being opened at once. The server's listen queue holds 100; when it overflows,
// the kernel may complete a handshake with a SYN cookie and then drop it, and such a client
// would wait for its greeting forever.
constexpr int kOpeningAtOnce = 32;
int g_opening = 0;

// Open, with at most kOpeningAtOnce under way, each attempt given a few seconds.
asio::awaitable<void> OpenPaced(tcp::socket& socket, const Options& options, std::string& buffer) {
    auto executor = co_await asio::this_coro::executor;
    asio::steady_timer pause(executor);
    while (g_opening >= kOpeningAtOnce) {
        pause.expires_after(std::chrono::milliseconds(1));
        co_await pause.async_wait(asio::use_awaitable);
    }
    ++g_opening;
    for (int attempt = 1;; ++attempt) {
        asio::steady_timer deadline(executor);
        deadline.expires_after(std::chrono::seconds(5));
        deadline.async_wait([&socket](const std::error_code& error) {
            if (!error)
                socket.close();
        });
        bool opened = false;
        try {
            co_await Open(socket, options, buffer);
            opened = true;
        } catch (const std::exception&) {
            if (attempt == 3) {
                --g_opening;
                throw;
            }
        }
        deadline.cancel();
        if (opened)
            break;
        socket = tcp::socket(executor);
        buffer.clear();
    }
    --g_opening;
}

struct LoadState {
    bool measuring = false;
    bool stopping = false;
    long errors = 0;
    std::vector<std::chrono::microseconds> latencies;
};

asio::awaitable<void> LoadClient(const Options& options, LoadState& state) {
    try {
        tcp::socket socket(co_await asio::this_coro::executor);
        std::string buffer;
        co_await OpenPaced(socket, options, buffer);
        const std::string request = RequestBytes(options);
        while (!state.stopping) {
            auto start = Clock::now();
            co_await asio::async_write(socket, asio::buffer(request), asio::use_awaitable);
            std::string reply = co_await ReadLine(socket, buffer);
            auto took = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
            if (!reply.starts_with(options.replyPrefix))
                ++state.errors;
            else if (state.measuring)
                state.latencies.push_back(took);
        }
    } catch (const std::exception& e) {
        ++state.errors;
        std::cerr << "client: " << e.what() << "\n";
    }
}

int Load(const Options& options) {
    asio::io_context io;
    LoadState state;
    for (int i = 0; i < options.clients; ++i)
        asio::co_spawn(io, LoadClient(options, state), asio::detached);
    asio::steady_timer timer(io);
    Clock::time_point begin;
    Clock::time_point end;
    auto control = [&]() -> asio::awaitable<void> {
        timer.expires_after(std::chrono::milliseconds(500));  // warm-up
        co_await timer.async_wait(asio::use_awaitable);
        state.measuring = true;
        begin = Clock::now();
        timer.expires_after(std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(options.seconds)));
        co_await timer.async_wait(asio::use_awaitable);
        state.measuring = false;
        end = Clock::now();
        state.stopping = true;
        io.stop();
    };
    asio::co_spawn(io, control(), asio::detached);
    io.run();

    auto& latencies = state.latencies;
    std::sort(latencies.begin(), latencies.end());
    auto percentile = [&](double p) -> long long {
        if (latencies.empty())
            return 0;
        size_t index = static_cast<size_t>(p * static_cast<double>(latencies.size() - 1));
        return static_cast<long long>(latencies[index].count());
    };
    double seconds = std::chrono::duration<double>(end - begin).count();
    std::printf(
        "requests=%zu seconds=%.3f rps=%.0f p50_us=%lld p99_us=%lld max_us=%lld errors=%ld\n",
        latencies.size(), seconds,
        seconds > 0 ? static_cast<double>(latencies.size()) / seconds : 0.0, percentile(0.50),
        percentile(0.99),
        latencies.empty() ? 0LL : static_cast<long long>(latencies.back().count()), state.errors);
    return state.errors == 0 ? 0 : 1;
}

int Idle(const Options& options) {
    asio::io_context io;
    std::vector<std::unique_ptr<tcp::socket>> sockets;
    int opened = 0;
    long errors = 0;
    for (int i = 0; i < options.connections; ++i) {
        sockets.push_back(std::make_unique<tcp::socket>(io));
        asio::co_spawn(
            io,
            [&, socket = sockets.back().get()]() -> asio::awaitable<void> {
                try {
                    std::string buffer;
                    co_await OpenPaced(*socket, options, buffer);
                    ++opened;
                } catch (const std::exception& e) {
                    ++errors;
                    std::cerr << "idle: " << e.what() << "\n";
                }
            },
            asio::detached);
    }
    io.run();
    std::printf("ready %d\n", opened);
    std::fflush(stdout);
    std::string ignored;
    while (std::getline(std::cin, ignored)) {
    }
    return errors == 0 ? 0 : 1;
}

int Probe(const Options& options) {
    asio::io_context io;
    tcp::socket socket(io);
    bool answered = false;
    asio::co_spawn(
        io,
        [&]() -> asio::awaitable<void> {
            std::string buffer;
            co_await Open(socket, options, buffer);
            if (!options.greeting) {
                std::string request = RequestBytes(options);
                co_await asio::async_write(socket, asio::buffer(request), asio::use_awaitable);
                if (!(co_await ReadLine(socket, buffer)).starts_with(options.replyPrefix))
                    co_return;
            }
            answered = true;
        },
        [](std::exception_ptr) {});
    io.run_for(std::chrono::seconds(2));
    return answered ? 0 : 1;
}

int FreePort(const Options& options) {
    asio::io_context io;
    uint16_t port = 0;
    if (options.protocol == "udp") {
        asio::ip::udp::socket socket(io, {asio::ip::address_v4::loopback(), 0});
        port = socket.local_endpoint().port();
    } else {
        tcp::acceptor acceptor(io, Server(0));
        port = acceptor.local_endpoint().port();
    }
    std::printf("%u\n", static_cast<unsigned>(port));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    auto options = Parse(argc, argv);
    if (!options || (options->mode != "free-port" && options->port == 0)) {
        std::cerr
            << "usage: command_server_load load|idle|probe --port P [--clients N] "
               "[--connections N] [--seconds S] [--password TEXT]\n"
               "                           [--request LINE] [--reply PREFIX] [--no-greeting]\n"
               "       command_server_load free-port tcp|udp\n";
        return 2;
    }
    RaiseDescriptorLimit();
    try {
        if (options->mode == "load")
            return Load(*options);
        if (options->mode == "idle")
            return Idle(*options);
        if (options->mode == "probe")
            return Probe(*options);
        if (options->mode == "free-port")
            return FreePort(*options);
    } catch (const std::exception& e) {
        std::cerr << "command_server_load: " << e.what() << "\n";
        return 1;
    }
    std::cerr << "command_server_load: unknown mode " << options->mode << "\n";
    return 2;
}
