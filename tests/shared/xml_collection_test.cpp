/*
 * Tests the XML-backed collections of events and schedule items. It covers how element names come
 * from class names, the exact text SaveToText writes, what LoadFromText accepts, skips or reports,
 * finding and removing items, and saving to and loading from files. Loaded and Document build
 * inputs, and Summary reduces a loaded collection to one "EventID/Delay1/Enable1/Subject;" entry
 * per item, as the expected strings show. A load replaces the items already present, and any tag
 * left open is read back through UnmatchedTag.
 */
#include "events_summary.h"
#include "shared/events_collection.h"
#include "shared/scheduler_collection.h"
#include "support/file_status.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace qv {
namespace {

using test::Summary;

// The exact declaration SaveToText writes first, with blanks around "="; Document puts it before
// the list so built inputs look like saved text.
constexpr std::string_view kHeader = "<?xml version = \"1.0\"?>";

TEventsCollection Loaded(std::string_view text) {
    TEventsCollection events;
    events.LoadFromText(text);
    return events;
}

std::string Document(std::string_view items) {
    return std::string(kHeader) + "<Events-list>" + std::string(items) + "</Events-list>";
}

// A leading "T" and a trailing "CollectionItem" or "Collection" are dropped. "TTCollection" loses
// one T and "Collection" to give "T", while "Plain" has no T and stays whole.
TEST(XmlCollectionNames, ComeFromTheClassNames) {
    struct Case {
        const char* className;
        const char* element;
    } cases[] = {
        {"TEventsCollectionItem", "Events"},
        {"TEventsCollection", "Events"},
        {"TSchedulerCollectionItem", "Scheduler"},
        {"TCollection", ""},
        {"Plain", "Plain"},
        {"TTCollection", "T"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ElementNameOf(c.className), c.element) << c.className;

    EXPECT_EQ(TEventsCollection().ListElementName(), "Events-list");
    EXPECT_EQ(TEventsCollection().ItemElementName(), "Events");
    EXPECT_EQ(TSchedulerCollection().ListElementName(), "Scheduler-list");
    EXPECT_EQ(TSchedulerCollection().ItemElementName(), "Scheduler");
}

// Properties are written sorted by name, not in declaration order, each followed by CR LF, with no
// break after the declaration or the opening list tag. A default item writes 0, False or an empty
// element.
TEST(XmlCollectionSave, OneDefaultEventIsWrittenByteForByte) {
    TEventsCollection events;
    events.Add().EventID = 1;
    EXPECT_EQ(events.SaveToText(),
              "<?xml version = \"1.0\"?><Events-list><Events><Command></Command>\r\n"
              "<Delay1>0</Delay1>\r\n<Delay2>0</Delay2>\r\n<Delay3>0</Delay3>\r\n"
              "<Delay4>0</Delay4>\r\n<Email></Email>\r\n<Enable1>False</Enable1>\r\n"
              "<Enable2>False</Enable2>\r\n<Enable3>False</Enable3>\r\n"
              "<Enable4>False</Enable4>\r\n<EventID>1</EventID>\r\n<IP></IP>\r\n"
              "<MaskImg>0</MaskImg>\r\n<Message1></Message1>\r\n<Message2></Message2>\r\n"
              "<Message3></Message3>\r\n<Params></Params>\r\n<Subject></Subject>\r\n"
              "<TimeOut>0</TimeOut>\r\n<UIN></UIN>\r\n</Events>\r\n</Events-list>");
}

TEST(XmlCollectionSave, EmptyCollectionsAndScheduleItems) {
    // An empty collection writes only the declaration and an empty list element.
    EXPECT_EQ(TEventsCollection().SaveToText(),
              "<?xml version = \"1.0\"?><Events-list></Events-list>");

    TSchedulerCollection schedule;
    auto& task = schedule.Add();
    task.ServerOnly = true;
    task.Date = "14.12.2026";
    task.DateSchedule = 46370;
    task.PowerOff = 1;
    task.PowerOn = 4;
    task.OffDateTime = "14.12.2026 15:30:00";
    task.OffDateTimeEnd = "20.12.2026";
    task.OnDateTime = "07:00:00";
    // A second item, default except for a negative day, shows the negative number written as it
    // stands.
    schedule.Add().DateSchedule = -2;
    EXPECT_EQ(schedule.SaveToText(),
              "<?xml version = \"1.0\"?><Scheduler-list><Scheduler><Date>14.12.2026</Date>\r\n"
              "<DateSchedule>46370</DateSchedule>\r\n"
              "<OffDateTime>14.12.2026 15:30:00</OffDateTime>\r\n"
              "<OffDateTimeEnd>20.12.2026</OffDateTimeEnd>\r\n"
              "<OnDateTime>07:00:00</OnDateTime>\r\n<PowerOff>1</PowerOff>\r\n"
              "<PowerOn>4</PowerOn>\r\n<ServerOnly>True</ServerOnly>\r\n</Scheduler>\r\n"
              "<Scheduler><Date></Date>\r\n<DateSchedule>-2</DateSchedule>\r\n"
              "<OffDateTime></OffDateTime>\r\n<OffDateTimeEnd></OffDateTimeEnd>\r\n"
              "<OnDateTime></OnDateTime>\r\n<PowerOff>0</PowerOff>\r\n<PowerOn>0</PowerOn>\r\n"
              "<ServerOnly>False</ServerOnly>\r\n</Scheduler>\r\n</Scheduler-list>");
}

TEST(XmlCollectionSave, DeclaresThePropertiesInOrder) {
    std::vector<std::string> names;
    // Properties() gives declaration order, which the saved text does not follow: EventID is first
    // here but comes after Enable4 in the written text.
    for (const auto& property : TEventsCollection::Properties())
        names.emplace_back(property.name);
    EXPECT_EQ(names,
              (std::vector<std::string>{"EventID",  "MaskImg",  "Enable1", "Delay1", "Email",
                                        "Subject",  "Message1", "Enable2", "Delay2", "UIN",
                                        "Message2", "Enable3",  "Delay3",  "IP",     "Message3",
                                        "Enable4",  "Delay4",   "Command", "Params", "TimeOut"}));
    names.clear();
    for (const auto& property : TSchedulerCollection::Properties()) {
        names.emplace_back(property.name);
    }
    EXPECT_EQ(names,
              (std::vector<std::string>{"ServerOnly", "Date", "DateSchedule", "PowerOff", "PowerOn",
                                        "OffDateTime", "OffDateTimeEnd", "OnDateTime"}));
}

TEST(XmlCollectionSave, OrdersNamesWithoutRegardToCase) {
    // Compared as upper case: digits before letters, a prefix first, "_" after the letters.
    std::vector<std::string_view> names = {"beta", "A_b", "Alpha2", "alpha", "ab", "Beta1", "b9"};
    std::vector<std::string_view> ordered;
    for (size_t index : xml_detail::WrittenOrder(names))
        ordered.push_back(names[index]);
    // In upper case "ALPHA2" comes before "A_B" because 'L' (0x4C) is below '_' (0x5F), and "AB"
    // comes before "ALPHA" at the second letter.
    EXPECT_EQ(ordered, (std::vector<std::string_view>{"ab", "alpha", "Alpha2", "A_b", "b9", "beta",
                                                      "Beta1"}));
}

// The int extremes are written in full. %, <, >, & and " become &#x entities with upper-case hex,
// and the final loop checks that every written byte is below 0x80.
TEST(XmlCollectionSave, WritesValuesInTheirTextForm) {
    TEventsCollection events;
    auto& item = events.Add();
    item.EventID = -2147483647 - 1;
    item.Delay1 = 2147483647;
    item.Enable4 = true;
    item.Message1 = "100% <sure> & \"done\"";
    std::string text = events.SaveToText();
    for (const char* line : {"<EventID>-2147483648</EventID>\r\n",
                             "<Delay1>2147483647</Delay1>\r\n", "<Enable4>True</Enable4>\r\n",
                             "<Message1>100&#x25; &#x3C;sure&#x3E; &#x26; &#x22;done&#x22;"
                             "</Message1>\r\n"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line;
    }
    for (char c : text)
        EXPECT_LT(static_cast<unsigned char>(c), 0x80);
}

// Signed delays, line breaks, tabs, UTF-8 bytes, every high byte from 0x80 to 0xFF and literal
// entity text all read back unchanged. Saving the read collection then reproduces the same text.
TEST(XmlCollectionRoundTrip, EveryPropertyReadsBackAsWritten) {
    TEventsCollection events;
    auto& item = events.Add();
    item.EventID = 10;
    item.MaskImg = 9;
    item.Enable1 = true;
    item.Delay1 = -30;
    item.Email = "a@example.org;b@example.org";
    item.Subject = "UPS <alarm> 100%";
    item.Message1 = "line 1\r\nline 2\twith tab";
    item.Enable2 = true;
    item.Delay2 = 5;
    item.UIN = "123456789";
    item.Message2 = "\xD0\xA1\xD0\xB1\xD0\xBE\xD0\xB9";  // UTF-8 bytes
    item.IP = "host-1.local";
    // The & is written as an entity, so reading gives back this literal text, not "A".
    item.Message3 = "&#x41; stays literal";
    item.Enable4 = true;
    item.Delay4 = 60;
    item.Command = "/usr/local/bin/notify";
    item.Params = "--level 'high' \"x\"";
    item.TimeOut = 3;
    std::string high;
    for (unsigned byte = 0x80; byte < 0x100; ++byte)
        high.push_back(static_cast<char>(byte));
    events.Add().Subject = high;

    std::string text = events.SaveToText();
    TEventsCollection read = Loaded(text);
    ASSERT_EQ(read.Count(), 2u);
    const auto& back = read[0];
    EXPECT_EQ(back.EventID, 10);
    EXPECT_EQ(back.MaskImg, 9);
    EXPECT_TRUE(back.Enable1 && back.Enable2 && back.Enable4 && !back.Enable3);
    EXPECT_EQ(back.Delay1, -30);
    EXPECT_EQ(back.Email, item.Email);
    EXPECT_EQ(back.Subject, item.Subject);
    EXPECT_EQ(back.Message1, item.Message1);
    EXPECT_EQ(back.Message2, item.Message2);
    EXPECT_EQ(back.Message3, item.Message3);
    EXPECT_EQ(back.Params, item.Params);
    EXPECT_EQ(read[1].Subject, high);
    EXPECT_EQ(read.SaveToText(), text);
    EXPECT_FALSE(read.UnmatchedTag());
}

// Reading trims blanks and line breaks at both ends of each value; inner runs of blanks and a lone
// high byte survive.
TEST(XmlCollectionRoundTrip, BlanksAndLineBreaksAtTheEndsAreLost) {
    struct Case {
        const char* written;
        const char* read;
    } cases[] = {
        {"  both ends  ", "both ends"},
        {"text\r\n", "text"},
        {"\t\ttabbed", "tabbed"},
        {" ", ""},
        {"in  the   middle", "in  the   middle"},
        {"\xE9", "\xE9"},
    };
    for (const auto& c : cases) {
        TEventsCollection events;
        events.Add().Subject = c.written;
        EXPECT_EQ(Loaded(events.SaveToText())[0].Subject, c.read) << c.written;
    }
}

// The list element matches in any case, the item element only in its exact case, and property
// names in any case. An unknown element is skipped with everything inside it, so a nested item of
// the same name is passed over and the outer EventID 6 is kept. Values are unescaped for &#x only,
// then trimmed, then converted.
TEST(XmlCollectionLoad, FollowsTheReadingRules) {
    struct Case {
        const char* what;
        std::string text;
        const char* summary;
    } cases[] = {
        {"no header", "<Events-list><Events><EventID>4</EventID></Events></Events-list>",
         "4/0/F/;"},
        {"doctype",
         "<!DOCTYPE Events-list [ <!ELEMENT Events-list ANY> ]>"
         "<Events-list><Events><EventID>4</EventID></Events></Events-list>",
         "4/0/F/;"},
        {"list name in any case",
         "<EVENTS-list><Events><EventID>4</EventID></Events></EVENTS-list>", "4/0/F/;"},
        {"item name case-sensitive",
         Document("<events><EventID>8</EventID></events><Events><EventID>9</EventID></Events>"),
         "9/0/F/;"},
        {"property names in any case",
         Document("<Events><eventid>7</eventid><DELAY1>5</DELAY1><enable1>TRUE</enable1>"
                  "</Events>"),
         "7/5/T/;"},
        {"unknown elements skipped",
         Document("<Events><Colour>red</Colour><EventID>3</EventID></Events>"
                  "<Other><Events><EventID>99</EventID></Events></Other>"),
         "3/0/F/;"},
        {"children of an unknown element are not read",
         Document("<Events><Colour><EventID>99</EventID></Colour><EventID>4</EventID></Events>"),
         "4/0/F/;"},
        {"xml declarations anywhere",
         Document("<?xml a?><Events><?XML b?><EventID>2</EventID>"
                  "</Events>"),
         "2/0/F/;"},
        {"an empty element keeps the value",
         Document("<Events><EventID>3</EventID><EventID></EventID><Subject></Subject></Events>"),
         "3/0/F/;"},
        {"values unescaped and trimmed before conversion",
         Document("<Events><EventID> +7 </EventID><Delay1>&#x31;&#x32;</Delay1>"
                  "<Enable1>\r\n tRuE\r\n</Enable1><Subject>&#x41;&#x3C;</Subject></Events>"),
         "7/12/T/A<;"},
        {"boolean false in any case",
         Document("<Events><Enable1>True</Enable1><Enable1>fALSE</Enable1></Events>"), "0/0/F/;"},
        {"cdata taken as it stands",
         Document("<Events><Subject><![CDATA[ <b>&#x41; ]]></Subject></Events>"),
         "0/0/F/ <b>&#x41; ;"},
        {"other entities stay text", Document("<Events><Subject>&amp;&#38;</Subject></Events>"),
         "0/0/F/&amp;&#38;;"},
        {"nested items of one name pair up",
         Document("<Events><Events><EventID>5</EventID></Events><EventID>6</EventID></Events>"),
         "6/0/F/;"},
        {"the text ends at a zero byte",
         Document("<Events><EventID>1</EventID></Events>") + std::string(1, '\0') +
             Document("<Events><EventID>2</EventID></Events>"),
         "1/0/F/;"},
        {"no list element", "<Other></Other>", ""},
        {"empty text", "", ""},
    };
    for (const auto& c : cases) {
        TEventsCollection events = Loaded(c.text);
        EXPECT_EQ(Summary(events), c.summary) << c.what;
        // No case here leaves a tag unmatched.
        EXPECT_FALSE(events.UnmatchedTag()) << c.what;
    }
}

// Each case starts with an item of EventID 20 that the load must discard. The zero byte at offset
// 44 (23 bytes of declaration, 13 of "<Events-list>", 8 of "<Events>") cuts the text before the
// first property, so nothing is read and the list stays open. A DOCTYPE without "[" is taken as an
// element left open.
TEST(XmlCollectionLoad, KeepsWhatWasReadBeforeAMissingEndTag) {
    struct Case {
        const char* what;
        std::string text;
        const char* summary;
        const char* unmatched;
    } cases[] = {
        {"list cut off", "<Events-list><Events><EventID>1</EventID></Events>", "", "Events-list"},
        {"item cut off",
         "<Events-list><Events><EventID>1</EventID></Events><Events><EventID>2</EventID>"
         "</Events-list>",
         "1/0/F/;", "Events"},
        {"property cut off",
         Document("<Events><EventID>1</EventID></Events><Events><EventID>2</EventID>"
                  "<Delay1>5</Events>"),
         "1/0/F/;2/0/F/;", "Delay1"},
        {"zero byte inside", Document("<Events><EventID>1</EventID></Events>").insert(44, 1, '\0'),
         "", "Events-list"},
        {"doctype without internal subset", "<!DOCTYPE Events-list>" + Document(""), "",
         "!DOCTYPE Events-list"},
    };
    for (const auto& c : cases) {
        TEventsCollection events;
        events.Add().EventID = 20;  // replaced by every load
        events.LoadFromText(c.text);
        EXPECT_EQ(Summary(events), c.summary) << c.what;
        EXPECT_EQ(events.UnmatchedTag(), c.unmatched) << c.what;
    }
}

// "4x" fails conversion, and the error names the value and then the property. Item 1 stays whole,
// and item 2 keeps only what came before the bad value, so its Subject is not read. Item 3 is
// never read, and item 20 from before the load is gone.
TEST(XmlCollectionLoad, ConversionFailureKeepsTheItemsBeforeIt) {
    TEventsCollection events;
    events.Add().EventID = 20;
    try {
        events.LoadFromText(Document(
            "<Events><EventID>1</EventID><Delay1>3</Delay1></Events>"
            "<Events><EventID>2</EventID><Delay1>4x</Delay1><Subject>after</Subject></Events>"
            "<Events><EventID>3</EventID></Events>"));
        FAIL() << "no error";
    } catch (const XmlProcessingError& error) {
        EXPECT_STREQ(error.what(),
                     "('4x' is not a valid integer value)Error Processing XML - Delay1");
    }
    EXPECT_EQ(Summary(events), "1/3/F/;2/0/F/;");
}

// The IDs are written unsorted and FindEvent is called only after SortByEventID. Absent IDs below,
// between and above the stored ones, and an empty collection, all give nullptr.
TEST(XmlCollectionFind, FindsEveryEventAfterAnOutOfOrderLoad) {
    const std::vector<int> ids = {17, 3, 21, 1, 9, 12, 5, 8};
    TEventsCollection written;
    for (int id : ids)
        written.Add().EventID = id;
    TEventsCollection events = Loaded(written.SaveToText());
    events.SortByEventID();
    for (int id : ids) {
        const auto* item = std::as_const(events).FindEvent(id);
        ASSERT_NE(item, nullptr) << id;
        EXPECT_EQ(item->EventID, id);
    }
    for (int absent : {0, 2, 4, 22, -1})
        EXPECT_EQ(events.FindEvent(absent), nullptr) << absent;
    EXPECT_EQ(TEventsCollection().FindEvent(1), nullptr);
}

// Days sort ascending. With a duplicate day FindDay may return either copy, so only the day it
// holds is checked.
TEST(XmlCollectionFind, SortsAndFindsDays) {
    TSchedulerCollection schedule;
    for (int day : {46372, 46370, 46371, 36526, 50000})
        schedule.Add().DateSchedule = day;
    schedule.SortByDateSchedule();
    std::vector<int> days;
    for (const auto& item : schedule.Items())
        days.push_back(item.DateSchedule);
    EXPECT_EQ(days, (std::vector<int>{36526, 46370, 46371, 46372, 50000}));
    for (int day : days)
        EXPECT_EQ(schedule.FindDay(day)->DateSchedule, day);
    EXPECT_EQ(schedule.FindDay(46373), nullptr);

    schedule.Add().DateSchedule = 46371;  // two items on one day: either may be found
    schedule.SortByDateSchedule();
    EXPECT_EQ(std::as_const(schedule).FindDay(46371)->DateSchedule, 46371);
}

TEST(XmlCollectionItems, AddAndRemoveKeepOtherItemsInPlace) {
    TEventsCollection events;
    auto* first = &events.Add();
    first->EventID = 1;
    for (int id = 2; id <= 100; ++id)
        events.Add().EventID = id;
    EXPECT_EQ(first, &events[0]);  // adding does not move existing items
    // Removing &events[50] (ID 51) and then index 0 (ID 1) leaves IDs 2–50 and 52–100, so index 49
    // holds 52. A pointer to an item outside the collection changes nothing, and an index equal to
    // the count throws.
    events.Remove(&events[50]);
    events.Remove(size_t{0});
    TEventsCollectionItem stranger;
    events.Remove(&stranger);  // not in the collection: nothing happens
    ASSERT_EQ(events.Count(), 98u);
    EXPECT_EQ(events[0].EventID, 2);
    EXPECT_EQ(events[49].EventID, 52);
    EXPECT_THROW(events.Remove(size_t{98}), std::out_of_range);
    events.Clear();
    EXPECT_EQ(events.Count(), 0u);
}

// Enable1 to Enable4 map to bits 0 to 3, so MaskImgOf equals the loop's mask for all 16
// combinations.
TEST(MaskImgOf, FollowsTheEnableFlags) {
    for (int mask = 0; mask < 16; ++mask) {
        TEventsCollectionItem item;
        item.Enable1 = mask & 1;
        item.Enable2 = mask & 2;
        item.Enable3 = mask & 4;
        item.Enable4 = mask & 8;
        EXPECT_EQ(MaskImgOf(item), mask);
    }
}

class XmlCollectionFile : public ::testing::Test {
  protected:
    // Each test gets its own temporary directory; Events.xml is only a path inside it until a test
    // saves.
    test::TempDir m_dir;
    std::string m_path = m_dir.File("Events.xml");
};

TEST_F(XmlCollectionFile, SavesAndLoads) {
    TEventsCollection events;
    events.Add().EventID = 5;
    // SaveToFile returns an empty string on success and writes exactly the SaveToText bytes; the
    // second save replaces the first file.
    ASSERT_EQ(events.SaveToFile(m_path), "");
    EXPECT_EQ(test::ReadFile(m_path), events.SaveToText());
    events.Add().EventID = 6;
    ASSERT_EQ(events.SaveToFile(m_path), "");  // replaces the file

    TEventsCollection read;
    read.LoadFromFile(m_path);
    EXPECT_EQ(Summary(read), "5/0/F/;6/0/F/;");
}

// The desktop manager, a member of the administrators' group, edits both documents too; nobody
// else reads them.
TEST_F(XmlCollectionFile, ANewDocumentIsSharedWithTheAdministratorsAlone) {
    // Under umask 022 a plain create would give 0644, so 0660 shows the save sets the mode itself.
    // The group must be the one ExpectedGroupOfSharedFiles names, for an empty schedule as well as
    // for the events.
    test::ScopedUmask umask(022);
    TEventsCollection events;
    events.Add().EventID = 5;
    TSchedulerCollection schedule;
    const std::string schedulePath = m_dir.File("Schedule.xml");
    ASSERT_EQ(events.SaveToFile(m_path), "");
    ASSERT_EQ(schedule.SaveToFile(schedulePath), "");
    for (const std::string& path : {m_path, schedulePath}) {
        EXPECT_EQ(test::ModeOf(path), 0660u) << path;
        EXPECT_EQ(test::StatusOf(path)->st_gid, test::ExpectedGroupOfSharedFiles()) << path;
    }
}

TEST_F(XmlCollectionFile, MissingFileEmptiesTheCollection) {
    TEventsCollection events;
    events.Add().EventID = 5;
    // A missing file is not an error: the load leaves an empty collection.
    events.LoadFromFile(m_dir.File("missing.xml"));
    EXPECT_EQ(events.Count(), 0u);
}

TEST_F(XmlCollectionFile, UnreadableFileKeepsTheItems) {
    // A directory at the path makes opening fail with a runtime_error naming the path, and the
    // item added before the load is kept.
    std::filesystem::create_directory(m_path);
    TEventsCollection events;
    events.Add().EventID = 5;
    try {
        events.LoadFromFile(m_path);
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Cannot open file \"" + m_path + "\". not a regular file");
    }
    EXPECT_EQ(events.Count(), 1u);
}

TEST_F(XmlCollectionFile, FailedSaveReportsAndLeavesTheTargetAlone) {
    // The error starts with "Cannot create file" and the path. The directory's contents stay, and
    // the temporary directory still holds just that one entry.
    std::filesystem::create_directory(m_path);  // a directory cannot be replaced by a file
    test::WriteFile(m_path + "/inside", "kept");
    TEventsCollection events;
    events.Add().EventID = 5;
    std::string error = events.SaveToFile(m_path);
    EXPECT_EQ(error.rfind("Cannot create file \"" + m_path + "\". ", 0), 0u) << error;
    EXPECT_EQ(test::ReadFile(m_path + "/inside"), "kept");
    size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(m_dir.Path())) {
        ++entries;
    }
    EXPECT_EQ(entries, 1u);  // no temporary file left behind

    // A missing parent directory gives the system's message for that case after the same prefix.
    EXPECT_EQ(events.SaveToFile(m_dir.File("no/such/dir/Events.xml")),
              "Cannot create file \"" + m_dir.File("no/such/dir/Events.xml") +
                  "\". No such file or directory");
}

TEST(XmlCollectionLarge, ReadsAMegabyteDocument) {
    TEventsCollection written;
    for (int i = 0; i < 1500; ++i) {
        auto& item = written.Add();
        item.EventID = i;
        // Each message is 400 bytes plus three six-byte escapes for "<%>"; with each item's other
        // tags, 1500 items pass one million bytes.
        item.Message1 = std::string(400, 'm') + "<%>" + std::to_string(i);
    }
    std::string text = written.SaveToText();
    ASSERT_GT(text.size(), 1000000u);
    TEventsCollection read = Loaded(text);
    ASSERT_EQ(read.Count(), 1500u);
    EXPECT_EQ(read[1499].Message1, written[1499].Message1);
}

// Each case must return without a crash. 300000 stray "<" inside an item leave its EventID unread,
// 200000 nested items give one item of defaults, and a MiB of "<" gives no item at all.
TEST(XmlCollectionLarge, HostileNestingAndBracketsEndQuietly) {
    struct Case {
        const char* what;
        std::string text;
        const char* summary;
    } cases[] = {
        {"deep unknown nesting in an item",
         Document("<Events>" + std::string(300000, '<') + "<EventID>1</EventID></Events>"),
         "0/0/F/;"},
        {"deep nesting of items", Document([] {
             std::string items;
             for (int i = 0; i < 200000; ++i)
                 items += "<Events>";
             for (int i = 0; i < 200000; ++i)
                 items += "</Events>";
             return items;
         }()),
         "0/0/F/;"},
        {"only open brackets", std::string(1 << 20, '<'), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Summary(Loaded(c.text)), c.summary) << c.what;
}

}  // namespace
}  // namespace qv
