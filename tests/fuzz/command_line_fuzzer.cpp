// The command server's handling of what a client sends, without a socket: the bytes go through
// the line framing, the command table and the parameter split the way a connection reads them,
// and after SETEV or SETSCH through the file-transfer framing.
//
// Input: everything the client sends on one connection.

#include "fuzz/fuzz_check.h"
#include "service/command_server/command_protocol.h"
#include "service/command_server/command_table.h"
#include "shared/text.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace qv::fuzz {
namespace {

constexpr std::string_view kPassword = "secret";

void CheckLineFrame(std::string_view buffer, const LineFrame& frame) {
    size_t end = buffer.find('\n');
    switch (frame.status) {
        case FrameStatus::Complete:
            QV_FUZZ_CHECK(frame.line.size() <= kMaxCommandLine);
            QV_FUZZ_CHECK(frame.consumed == end + 1);
            QV_FUZZ_CHECK(frame.line == buffer.substr(0, frame.line.size()));
            QV_FUZZ_CHECK(frame.line.size() == end ||
                          (frame.line.size() + 1 == end && buffer[frame.line.size()] == '\r'));
            break;
        case FrameStatus::Incomplete:
            // Only while a line within the limit may still end.
            QV_FUZZ_CHECK(end == std::string_view::npos && buffer.size() <= kMaxCommandLine + 1);
            QV_FUZZ_CHECK(frame.consumed == 0);
            break;
        case FrameStatus::Invalid:
            QV_FUZZ_CHECK(std::min(end, buffer.size()) > kMaxCommandLine);
            break;
    }
}

void CheckCommand(std::string_view line) {
    std::string_view rest;
    const CommandEntry* entry = FindCommand(line, rest);
    // The first command of the table whose word the line is, or begins with before a blank.
    const CommandEntry* first = nullptr;
    for (const CommandEntry& candidate : CommandTable()) {
        bool named = IEquals(line, candidate.word) ||
                     (IStartsWith(line, candidate.word) && line[candidate.word.size()] == ' ');
        if (named) {
            first = &candidate;
            break;
        }
    }
    QV_FUZZ_CHECK(entry == first);
    if (!entry) {
        QV_FUZZ_CHECK(ReplyLine("400 " + std::string(line)).ends_with("\r\n"));
        return;
    }
    QV_FUZZ_CHECK(rest.empty() || rest == line.substr(entry->word.size() + 1));
    size_t letters = 0;
    for (const std::string& word : SplitWords(rest)) {
        QV_FUZZ_CHECK(!word.empty() && word.find(' ') == std::string::npos);
        letters += word.size();
    }
    QV_FUZZ_CHECK(letters == static_cast<size_t>(std::count_if(rest.begin(), rest.end(),
                                                               [](char c) { return c != ' '; })));
    if (entry->word == "LOGIN") {
        std::string given = Trim(rest);
        QV_FUZZ_CHECK(ConstantTimeEquals(given, kPassword) == (given == kPassword));
    }
}

void CheckFileFrame(std::string_view buffer, const FileFrame& frame) {
    if (buffer.size() < 4) {
        QV_FUZZ_CHECK(frame.status == FrameStatus::Incomplete && !frame.length);
        return;
    }
    QV_FUZZ_CHECK(frame.length && LengthField(*frame.length) == buffer.substr(0, 4));
    int32_t length = *frame.length;
    bool acceptable = length >= 0 && length <= kMaxTransferLength;
    QV_FUZZ_CHECK((frame.status == FrameStatus::Invalid) == !acceptable);
    if (frame.status == FrameStatus::Complete) {
        QV_FUZZ_CHECK(frame.bytes.size() == static_cast<size_t>(length));
        QV_FUZZ_CHECK(frame.consumed == 4 + frame.bytes.size());
        QV_FUZZ_CHECK(frame.bytes == buffer.substr(4, frame.bytes.size()));
    } else if (frame.status == FrameStatus::Incomplete) {
        QV_FUZZ_CHECK(buffer.size() < 4 + static_cast<size_t>(length));
    }
}

}  // namespace
}  // namespace qv::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qv;
    std::string_view input = fuzz::AsText(data, size);
    for (;;) {
        LineFrame frame = FrameLine(input);
        fuzz::CheckLineFrame(input, frame);
        if (frame.status != FrameStatus::Complete)
            return 0;  // waits for more, or ends the connection
        std::string_view line = frame.line;
        input.remove_prefix(frame.consumed);
        if (line.empty())
            continue;
        fuzz::CheckCommand(line);
        std::string_view rest;
        const CommandEntry* entry = FindCommand(line, rest);
        if (entry && entry->word == "QUIT")
            return 0;
        if (entry && (entry->word == "SETEV" || entry->word == "SETSCH")) {
            FileFrame file = FrameFile(input);
            fuzz::CheckFileFrame(input, file);
            if (file.status != FrameStatus::Complete)
                return 0;
            input.remove_prefix(file.consumed);
        }
    }
}
