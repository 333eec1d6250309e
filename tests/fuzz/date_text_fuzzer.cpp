// The date and time texts of "Schedule.xml" (written under any regional settings, or by a
// network client): whatever the readers accept is a real date or time, and reads back the same
// from the form this system writes.
//
// Input: the text.

#include "fuzz/fuzz_check.h"
#include "shared/date_text.h"

namespace qv::fuzz {
namespace {

bool Possible(const TimeOfDay& time) {
    return time.hour >= 0 && time.hour < 24 && time.minute >= 0 && time.minute < 60 &&
           time.second >= 0 && time.second < 60;
}

}  // namespace
}  // namespace qv::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qv;
    std::string_view text = fuzz::AsText(data, size);
    if (auto day = ReadDate(text))
        QV_FUZZ_CHECK(ReadDate(FormatDate(*day)) == day);
    if (auto time = ReadTime(text)) {
        QV_FUZZ_CHECK(fuzz::Possible(*time));
        QV_FUZZ_CHECK(ReadTime(FormatTime(*time)) == time);
    }
    if (auto moment = ReadDateTime(text)) {
        QV_FUZZ_CHECK(fuzz::Possible(moment->time));
        QV_FUZZ_CHECK(ReadDateTime(FormatDateTime(moment->day, moment->time)) == moment);
        QV_FUZZ_CHECK(ReadDate(FormatDate(moment->day)) == moment->day);
    }
    return 0;
}
