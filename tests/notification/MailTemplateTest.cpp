/*
 * Tests the mail template list and template rendering. Names compare case-insensitively for A to Z
 * only, and errors carry fixed texts. Saved files keep order, line breaks and text, empty and
 * missing files are handled, and sections differing only in case merge. Variables are replaced in
 * a fixed order and exact case, the default template is used as a fallback, and loads running
 * during saves must see one whole version. The fixture sets day.month.year dates in a fresh data
 * folder. Tests that edit the file directly call OpenStores so a fresh store reads it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <thread>

#include "ScopedRegionalFormats.h"
#include "TempDataFolder.h"
#include "UnitBaseMonitorItem.h"
#include "UnitPublicFunctions.h"
#include "UnitTMailTemplate.h"

namespace {

std::string TemplateFile() { return GetDataFolder() + std::string(kTemplateFileName); }

// Exceptions other than std::runtime_error propagate out of ErrorOf.
std::string ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "(no error)";
}

class MailTemplateTest : public ::testing::Test {
 protected:
  // These formats make dates render as 09.03.2024 and times as 17:05:09 in the replacement cases.
  ScopedRegionalFormats formats_{{"%d.%m.%Y", "%H:%M:%S", '.'}};
  TempDataFolder data_;
};

TEST_F(MailTemplateTest, NamesFoldOnlyAsciiLettersAndErrorsCarryTheirTexts) {
  TMailTemplateList list;
  list.Add({"server down", "s1", "b1"});
  list.Add({"报警", "s2", "b2"});
  list.Add({"ärger", "s3", "b3"});

  EXPECT_EQ(list.Get("SERVER DOWN").Subject, "s1");
  EXPECT_TRUE(list.Exists("Server Down"));
  // Names are not trimmed, so a trailing space makes a different name.
  EXPECT_FALSE(list.Exists("报警 "));
  EXPECT_FALSE(list.Exists("ÄRGER"));  // only A-Z fold
  EXPECT_NO_THROW(list.Add({"ÄRGER", "s4", "b4"}));

  // The error text quotes the name as it was passed, not as it is stored.
  EXPECT_EQ(ErrorOf([&] { list.Add({"Server DOWN", "", ""}); }), "Template Server DOWN already exist");
  EXPECT_EQ(ErrorOf([&] { list.Get("nope"); }), "Template not found");
  EXPECT_EQ(ErrorOf([&] { list.Update("nope", {}); }), "Template not found");
  EXPECT_EQ(ErrorOf([&] { list.Delete("nope"); }), "Template does not exist");

  // Update renames the template in place, so it keeps index 0.
  list.Update("SERVER down", {"Renamed", "s5", "b5"});
  EXPECT_FALSE(list.Exists("server down"));
  EXPECT_EQ(list.GetByIndex(0).Name, "Renamed");
  list.Delete("renamed");
  EXPECT_EQ(list.Count(), 3u);
  // After the delete, 报警, ärger and ÄRGER remain, and the next template moves up to index 0.
  EXPECT_EQ(list.GetByIndex(0).Name, "报警");
}

TEST_F(MailTemplateTest, SaveAndReloadKeepOrderLineBreaksAndText) {
  {
    TMailTemplateList list;
    list.Add({"b-first", "Down: <%ItemName%>", "line 1\r\nline 2\r\n\r\nline 4"});
    list.Add({"a-second", "", "中文正文\r\n"});
    list.SaveAll();
  }
  const std::string text = ReadFileText(TemplateFile());
  EXPECT_LT(text.find("[b-first]"), text.find("[a-second]"));
  // Sections are written in insertion order, and line breaks in values are stored as
  // [ReturnString].
  EXPECT_LT(text.find("Subject=Down"), text.find("Body=line 1[ReturnString]line 2"));

  OpenStores();  // a fresh store reads the file written above
  TMailTemplateList reloaded;
  reloaded.LoadAll();
  ASSERT_EQ(reloaded.Count(), 2u);
  EXPECT_EQ(reloaded.GetByIndex(0).Body, "line 1\r\nline 2\r\n\r\nline 4");
  EXPECT_EQ(reloaded.GetByIndex(1).Name, "a-second");
  EXPECT_EQ(reloaded.GetByIndex(1).Subject, "");
  EXPECT_EQ(reloaded.GetByIndex(1).Body, "中文正文\r\n");
}

TEST_F(MailTemplateTest, EmptyListSavesAnEmptyFileAndMissingFileLoadsEmpty) {
  WriteFileText(TemplateFile(), "[old]\r\nSubject=x\r\n");
  OpenStores();
  TMailTemplateList empty;
  empty.SaveAll();
  // Saving an empty list empties the file rather than leaving the old template in it.
  EXPECT_EQ(ReadFileText(TemplateFile()), "");

  std::filesystem::remove(TemplateFile());
  OpenStores();
  TMailTemplateList list;
  list.LoadAll();
  EXPECT_EQ(list.Count(), 0u);
}

TEST_F(MailTemplateTest, SectionsDifferingOnlyInCaseLoadAsOneTemplate) {
  WriteFileText(TemplateFile(), "[Down]\r\nSubject=first\r\n[other]\r\nSubject=o\r\n[DOWN]\r\nSubject=second\r\n");
  OpenStores();
  TMailTemplateList list;
  ASSERT_NO_THROW(list.LoadAll());
  ASSERT_EQ(list.Count(), 2u);
  // The merged template keeps the first section's position and spelling.
  EXPECT_EQ(list.GetByIndex(0).Name, "Down");
  EXPECT_EQ(list.GetByIndex(1).Name, "other");
  // The store resolves a repeated section name to its last section.
  EXPECT_EQ(list.Get("down").Subject, "second");
}

struct ReplaceCase {
  std::string Text;
  uint8_t Status;
  std::string Expected;
};

TEST_F(MailTemplateTest, ReplaceVariablesInOrderExactCaseOnly) {
  TbaseMonitorItem item;
  item.Name = "web <%Host%>";
  item.Host = "http://example.test/";
  item.Current.Time = EncodeDateTime({2024, 3, 9, 0, 0, 0, 0});
  item.Current.Description = "HTTP/1.1 503 <%ItemName%>";
  item.StartTime = EncodeDateTime({2024, 3, 8, 17, 5, 9, 0});

  // In the first case, ItemName is replaced before Host, so the <%Host%> inside the name is filled
  // in. Description comes later, so the <%ItemName%> inside it stays. A midnight Time renders as a
  // date alone.
  const std::vector<ReplaceCase> cases = {
      {"<%ItemName%>|<%Host%>|<%Time%>|<%Status%>|<%Description%>|<%StartTime%>", StatusError,
       "web http://example.test/|http://example.test/|09.03.2024|Error|HTTP/1.1 503 <%ItemName%>|08.03.2024 17:05:09"},
      {"[<%Status%>]", StatusOK, "[OK(Recovered)]"},
      {"[<%Status%>]", 2, "[]"},
      {"<%itemname%> <%host%> <%TIME%> <% Status %> <%Description> <%StartTime", StatusError,
       "<%itemname%> <%host%> <%TIME%> <% Status %> <%Description> <%StartTime"},
      {"", StatusOK, ""},
  };
  for (const ReplaceCase& c : cases) {
    item.Current.Status = c.Status;
    EXPECT_EQ(ReplaceVariables(item, c.Text), c.Expected) << c.Text;
  }
}

TEST_F(MailTemplateTest, GetMailTemplateFallsBackToTheDefaultAndFindsAnyAsciiCase) {
  TMailTemplateList list;
  list.Add({"down", "DOWN <%ItemName%>", "<%Description%>"});
  list.SaveAll();

  TbaseMonitorItem item;
  item.Name = "shop";
  item.Current.Description = "timeout";

  // The lookup ignores ASCII case, but Name reports the stored spelling, and variables in Subject
  // and Body are already replaced.
  TMailTemplate named = GetMailTemplate(item, "DOWN");
  EXPECT_EQ(named.Name, "down");
  EXPECT_EQ(named.Subject, "DOWN shop");
  EXPECT_EQ(named.Body, "timeout");

  // An empty name and an unknown name both give the built-in default, whose Name is empty and
  // whose Body does not end in a line break.
  for (const std::string name : {"", "deleted one"}) {
    TMailTemplate t = GetMailTemplate(item, name);
    EXPECT_EQ(t.Name, "");
    EXPECT_EQ(t.Subject, "[Tovrin Website Monitor] Notification Email for shop");
    EXPECT_EQ(t.Body.substr(0, 33), "Monitoring Item Name: shop\r\nHost:");
    EXPECT_NE(t.Body.find("\r\nDescription: timeout\r\nMonitoring Start: "), std::string::npos);
    EXPECT_NE(t.Body.back(), '\n');
  }

  // A template saved later is used by the next call.
  list.Add({"later", "L", ""});
  list.SaveAll();
  EXPECT_EQ(GetMailTemplate(item, "later").Subject, "L");
}

// Loads run while the editor rewrites the file: each must see one whole
// version of the templates, never a cleared or half-written store.
TEST_F(MailTemplateTest, LoadNeverSeesAHalfWrittenSave) {
  // Each version holds templates t0 to t29 whose subject and body are all the single tag
  // character.
  auto version = [](char tag) {
    std::vector<TMailTemplate> v;
    for (int i = 0; i < 30; ++i)
      v.push_back({std::string("t").append(std::to_string(i)), std::string(1, tag), std::string(1, tag)});
    return v;
  };
  const auto a = version('a'), b = version('b');
  {
    TMailTemplateList list;
    for (const auto& t : a) list.Add(t);
    list.SaveAll();
  }
  // The flags and counters are atomics because the reader threads and the writing thread share
  // them.
  std::atomic<bool> stop{false};
  std::atomic<int> torn{0}, loads{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 2; ++r) {
    readers.emplace_back([&] {
      while (!stop) {
        TMailTemplateList list;
        list.LoadAll();
        ++loads;
        // A count other than 30 means the load saw a cleared or partial store.
        if (list.Count() != 30) {
          ++torn;
          continue;
        }
        const std::string first = list.GetByIndex(0).Subject;
        for (size_t i = 0; i < list.Count(); ++i) {
          const TMailTemplate t = list.GetByIndex(i);
          // A subject or body differing from the first template means the load mixed two versions.
          if (t.Subject != first || t.Body != first) ++torn;
        }
      }
    });
  }
  for (int i = 0; i < 20; ++i) {
    TMailTemplateList list;
    // Each save writes a whole new list, alternating b, a, and so on, 20 times.
    for (const auto& t : (i % 2 ? a : b)) list.Add(t);
    list.SaveAll();
  }
  stop = true;
  for (auto& t : readers) t.join();
  // Without at least one load, a zero torn count would prove nothing.
  EXPECT_GT(loads.load(), 0);
  EXPECT_EQ(torn.load(), 0);
}

}  // namespace
