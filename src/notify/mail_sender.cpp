#include "notify/mail_sender.h"

#include "notify/detail/curl_api.h"
#include "notify/mail_message.h"
#include "shared/text.h"

#include <netdb.h>
#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>

namespace qv {

std::optional<int> SmtpPortNumber(std::string_view port) {
    std::string text = Trim(port);
    if (text.empty())
        return std::nullopt;
    if (auto number = ParseInt(text)) {
        if (*number >= 1 && *number <= 65535)
            return number;
        return std::nullopt;
    }
    // Called on the loop thread only, so the static result of getservbyname is not shared.
    const servent* service = ::getservbyname(text.c_str(), "tcp");
    if (!service)
        return std::nullopt;
    return static_cast<int>(ntohs(static_cast<uint16_t>(service->s_port)));
}

const char* SmtpLoginOptions(int auth) {
    switch (auth) {
        case 0:
            return nullptr;
        case 1:
            return "AUTH=PLAIN";
        case 2:
            return "AUTH=LOGIN";
        case 3:
            return "AUTH=CRAM-MD5";
        // libcurl has no CRAM-SHA1: the strongest mechanism the server offers is used instead,
        // as for "AutoSelect" and for values outside the list.
        default:
            return "AUTH=*";
    }
}

std::optional<std::string> SmtpUrl(std::string_view host, int port) {
    if (host.empty())
        return std::nullopt;
    for (char c : host) {
        if (static_cast<unsigned char>(c) <= 32 || std::strchr("/\\?#@[]", c))
            return std::nullopt;
    }
    // An IPv6 address goes between brackets (RFC 3986 3.2.2).
    std::string name = host.find(':') != std::string_view::npos ? "[" + std::string(host) + "]"
                                                                : std::string(host);
    return std::string(port == 465 ? "smtps://" : "smtp://") + name + ":" + std::to_string(port);
}

std::vector<std::string> MailErrors(const MailResult& result) {
    std::vector<std::string> errors;
    for (const RecipientReply& refused : result.refused)
        errors.push_back("recipient " + refused.address + " refused: " + refused.reply);
    if (!result.error.empty())
        errors.push_back(result.error);
    return errors;
}

namespace {

constexpr const char* kBusy = "SMTP component busy";

// libcurl, which Prepare has loaded before any transfer exists.
const CurlApi& Curl() {
    std::string ignored;
    return *LoadCurl(ignored);
}

bool HasControlCharacters(std::string_view text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 32; });
}

}  // namespace

// One conversation: the libcurl handles and the message. The worker thread runs it and
// cleans it up (closing the connection may still wait for the server's answer to QUIT); the
// sender only wakes it.
struct MailSender::Transfer {
    CURL* easy = Curl().easy_init();
    curl_slist* recipients = nullptr;
    size_t recipientCount = 0;
    std::string message;
    size_t sent = 0;
    char error[CURL_ERROR_SIZE] = {};
    SmtpRecipientReplies replies;  // worker thread only

    std::mutex mutex;
    CURLM* multi = Curl().multi_init();  // guarded: null once the worker has cleaned it up
    bool stop = false;                   // guarded
    bool finished = false;               // guarded
    std::condition_variable finishedChanged;

    Transfer() = default;
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;
    ~Transfer() { Cleanup(); }

    static size_t ReadMessage(char* buffer, size_t size, size_t count, void* data) {
        auto* self = static_cast<Transfer*>(data);
        size_t length = std::min(size * count, self->message.size() - self->sent);
        std::memcpy(buffer, self->message.data() + self->sent, length);
        self->sent += length;
        return length;
    }

    // libcurl's log of the conversation: the commands and replies tell which recipients the
    // server refused.
    static int FollowConversation(CURL*, curl_infotype type, char* data, size_t size, void* self) {
        auto& replies = static_cast<Transfer*>(self)->replies;
        if (type == CURLINFO_HEADER_OUT)
            replies.Sent({data, size});
        if (type == CURLINFO_HEADER_IN)
            replies.Received({data, size});
        return 0;
    }

    bool Stopped() {
        std::lock_guard lock(mutex);
        return stop;
    }

    // Asks the worker to give up; a wait inside libcurl ends at once.
    void Stop() {
        std::lock_guard lock(mutex);
        stop = true;
        if (multi)
            Curl().multi_wakeup(multi);
    }

    void Cleanup() {
        CURLM* handles = nullptr;
        {
            std::lock_guard lock(mutex);
            std::swap(handles, multi);
        }
        if (handles && easy)
            Curl().multi_remove_handle(handles, easy);
        if (easy)
            Curl().easy_cleanup(easy);
        easy = nullptr;
        if (handles)
            Curl().multi_cleanup(handles);
        Curl().slist_free_all(recipients);
        recipients = nullptr;
    }

    void MarkFinished() {
        std::lock_guard lock(mutex);
        finished = true;
        finishedChanged.notify_all();
    }

    bool WaitFinished(std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex);
        return finishedChanged.wait_for(lock, limit, [this] { return finished; });
    }

    // Runs the conversation to its end (worker thread).
    MailResult Perform() {
        MailResult result{Converse(), replies.Refused()};
        // libcurl names only the last refusal's code; each refusal is in `refused`.
        if (!result.error.empty() && result.refused.size() == recipientCount)
            result.error = "Every recipient was refused";
        return result;
    }

    // "" on success, else the error.
    std::string Converse() {
        if (CURLMcode code = Curl().multi_add_handle(multi, easy); code != CURLM_OK) {
            return Curl().multi_strerror(code);
        }
        int running = 1;
        while (!Stopped()) {
            if (CURLMcode code = Curl().multi_perform(multi, &running); code != CURLM_OK) {
                return Curl().multi_strerror(code);
            }
            if (!running)
                break;
            if (CURLMcode code = Curl().multi_poll(multi, nullptr, 0, 1000, nullptr);
                code != CURLM_OK) {
                return Curl().multi_strerror(code);
            }
        }
        int left = 0;
        while (CURLMsg* info = Curl().multi_info_read(multi, &left)) {
            if (info->msg != CURLMSG_DONE)
                continue;
            if (info->data.result == CURLE_OK)
                return {};
            return error[0] ? std::string(error) : Curl().easy_strerror(info->data.result);
        }
        return "SMTP conversation stopped";
    }
};

// The worker's way back: cleared when the sender dies, so a late result goes nowhere.
struct MailSender::Link {
    std::mutex mutex;
    Scheduler* loop = nullptr;     // guarded
    MailSender* sender = nullptr;  // read and cleared on the loop thread only

    void Post(std::shared_ptr<Link> self, MailResult result) {
        std::lock_guard lock(mutex);
        if (!loop)
            return;
        loop->Post([self = std::move(self), result = std::move(result)]() mutable {
            if (self->sender)
                self->sender->Finish(std::move(result));
        });
    }
};

MailSender::MailSender(Scheduler& loop, MailLimits limits)
    : m_limits(limits), m_link(std::make_shared<Link>()) {
    m_link->loop = &loop;
    m_link->sender = this;
}

MailSender::~MailSender() {
    {
        std::lock_guard lock(m_link->mutex);
        m_link->loop = nullptr;
    }
    m_link->sender = nullptr;
    m_waiting.clear();
    if (!m_transfer)
        return;
    m_transfer->Stop();
    // A worker that is still waiting for the server's answer to QUIT is left to end on its
    // own: it owns its transfer and its result goes nowhere.
    if (m_transfer->WaitFinished(std::chrono::seconds(2))) {
        m_worker.join();
    } else {
        m_worker.detach();
    }
}

void MailSender::Fail(Done done, std::string error) {
    std::lock_guard lock(m_link->mutex);
    m_link->loop->Post([link = m_link, done = std::move(done), error = std::move(error)] {
        if (link->sender && done)
            done({error, {}});
    });
}

void MailSender::Finish(MailResult result) {
    if (m_worker.joinable())
        m_worker.join();
    m_transfer.reset();
    Done done = std::move(m_done);
    m_done = nullptr;
    // The next mail is under way before `done` runs, so Busy() holds for `done` too while
    // mails wait.
    StartNext();
    if (done)
        done(std::move(result));
}

void MailSender::Send(const MailRequest& request, Done done) {
    if (m_waiting.size() >= kQueueLimit)
        return Fail(std::move(done), kBusy);
    std::string error;
    std::shared_ptr<Transfer> transfer = Prepare(request, error);
    if (!transfer)
        return Fail(std::move(done), std::move(error));
    m_waiting.push_back({std::move(transfer), std::move(done)});
    StartNext();
}

void MailSender::StartNext() {
    while (!m_transfer && !m_waiting.empty()) {
        Waiting next = std::move(m_waiting.front());
        m_waiting.pop_front();
        try {
            m_worker = std::thread([transfer = next.transfer, link = m_link] {
                MailResult result = transfer->Perform();
                transfer->Cleanup();
                link->Post(link, std::move(result));
                transfer->MarkFinished();
            });
        } catch (const std::system_error& e) {
            Fail(std::move(next.done), e.what());
            continue;
        }
        m_transfer = std::move(next.transfer);
        m_done = std::move(next.done);
    }
}

std::shared_ptr<MailSender::Transfer> MailSender::Prepare(const MailRequest& request,
                                                          std::string& error) const {
    auto fail = [&error](std::string why) {
        error = std::move(why);
        return nullptr;
    };
    const SmtpAccount& account = request.account;
    std::optional<int> port = SmtpPortNumber(account.port);
    if (!port)
        return fail("Unknown SMTP port: " + HeaderValue(account.port));
    std::optional<std::string> url = SmtpUrl(Trim(account.host), *port);
    if (!url)
        return fail("Invalid SMTP host: " + HeaderValue(account.host));
    std::string from = Trim(account.from);
    if (HasControlCharacters(from))
        return fail("Invalid sender address");

    std::string loadError;
    if (!LoadCurl(loadError))
        return fail("SMTP client could not be loaded: " + loadError);
    auto transfer = std::make_shared<Transfer>();
    if (!transfer->multi || !transfer->easy) {
        return fail("SMTP client could not be created");
    }
    // Each recipient goes into its own RCPT TO; a line break inside one would start another
    // SMTP command, so such an address is refused.
    for (const auto& recipient : SplitRecipients(request.email)) {
        std::string address = EnvelopeAddress(recipient);
        if (address.empty() || HasControlCharacters(address)) {
            return fail("Invalid recipient address: " + HeaderValue(recipient));
        }
        transfer->recipients = Curl().slist_append(transfer->recipients, address.c_str());
        ++transfer->recipientCount;
    }
    if (!transfer->recipients)
        return fail("No recipient address");
    transfer->message = BuildMailMessage(
        {account.from, request.email, request.subject, request.body, MailDate(std::time(nullptr))});

    CURL* easy = transfer->easy;
    CURLcode code = CURLE_OK;
    auto set = [&code](CURLcode result) {
        if (code == CURLE_OK)
            code = result;
    };
    set(Curl().easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->error));
    set(Curl().easy_setopt(easy, CURLOPT_URL, url->c_str()));
    set(Curl().easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "smtp,smtps"));
    set(Curl().easy_setopt(easy, CURLOPT_NOSIGNAL, 1L));
    set(Curl().easy_setopt(easy, CURLOPT_CONNECTTIMEOUT,
                           static_cast<long>(m_limits.connect.count())));
    set(Curl().easy_setopt(easy, CURLOPT_TIMEOUT, static_cast<long>(m_limits.whole.count())));
    // STARTTLS when the server offers it, with the certificate checked; plain otherwise.
    set(Curl().easy_setopt(easy, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY)));
    set(Curl().easy_setopt(easy, CURLOPT_MAIL_FROM, from.c_str()));
    set(Curl().easy_setopt(easy, CURLOPT_MAIL_RCPT, transfer->recipients));
    // A refused recipient does not stop the mail to the others; the conversation, followed
    // through libcurl's log, tells which were refused.
    set(Curl().easy_setopt(easy, kMailRcptAllowFails, 1L));
    set(Curl().easy_setopt(easy, CURLOPT_VERBOSE, 1L));
    set(Curl().easy_setopt(easy, CURLOPT_DEBUGFUNCTION, &Transfer::FollowConversation));
    set(Curl().easy_setopt(easy, CURLOPT_DEBUGDATA, transfer.get()));
    if (const char* options = SmtpLoginOptions(account.auth)) {
        set(Curl().easy_setopt(easy, CURLOPT_USERNAME, account.login.c_str()));
        set(Curl().easy_setopt(easy, CURLOPT_PASSWORD, account.password.c_str()));
        set(Curl().easy_setopt(easy, CURLOPT_LOGIN_OPTIONS, options));
    }
    set(Curl().easy_setopt(easy, CURLOPT_UPLOAD, 1L));
    set(Curl().easy_setopt(easy, CURLOPT_READFUNCTION, &Transfer::ReadMessage));
    set(Curl().easy_setopt(easy, CURLOPT_READDATA, transfer.get()));
    if (code != CURLE_OK)
        return fail(Curl().easy_strerror(code));
    return transfer;
}

}  // namespace qv
