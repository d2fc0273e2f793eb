/*
 * Holds the mail templates as a list of owned records, loads and saves them through TemplateStore
 * under one file-wide mutex, and fills a template's variables with a monitor item's values. Every
 * look-up goes through Find, so Get, Exists, Update and Delete all resolve a name the same way,
 * and Add refuses a name that Find already matches. GetMailTemplate builds a fresh list on each
 * call, loads it, picks the named or the built-in template, and then runs ReplaceVariables over
 * the subject and the body.
 */
#include "UnitTMailTemplate.h"

#include <mutex>
#include <stdexcept>

#include "DateTimeText.h"
#include "TextUtils.h"
#include "UnitBaseMonitorItem.h"
#include "UnitPublicFunctions.h"

// The array size fixes the count at six; a variable added here is only put in for if
// ReplaceVariables also replaces it.
std::array<TMailVariableDetail, 6> MailVariables;

namespace {

// A load is a sequence of store reads and a save a sequence of writes; one
// lock for every list keeps a load from seeing the store half rewritten.
std::mutex g_templateFileLock;

constexpr std::string_view kSubjectKey = "Subject";
constexpr std::string_view kBodyKey = "Body";

// Any status other than StatusOK or StatusError gives an empty string, so <%Status%> simply
// vanishes from the text.
std::string StatusText(uint8_t status) {
  switch (status) {
    case StatusOK:
      return "OK(Recovered)";
    case StatusError:
      return "Error";
    default:
      return "";
  }
}

}  // namespace

void FillMailVariables() {
  MailVariables = {{
      {"<%ItemName%>", "Monitoring Item Name"},
      {"<%Host%>", "Monitoring Host/URL"},
      {"<%Time%>", "Time of the last monitoring"},
      {"<%Status%>", "Last Status of the monitoring item (Error or Recovered)"},
      {"<%Description%>", "Description of the last monitoring"},
      {"<%StartTime%>", "Monitoring start time"},
  }};
}

// The pointer is to the record the unique_ptr owns, so it survives a later Add that grows the
// vector, but not a Delete of that record or the end of the list.
const TMailTemplate* TMailTemplateList::Find(std::string_view name) const {
  for (const auto& t : items_)
    if (SameTextAscii(t->Name, name)) return t.get();
  return nullptr;
}

// The lock covers every read of the store, so a SaveAll on another thread cannot interleave its
// Clear and writes with these reads.
void TMailTemplateList::LoadAll() {
  std::lock_guard<std::mutex> g(g_templateFileLock);
  TMultiLineMemIniFile& store = TemplateStore();
  for (const std::string& section : store.ReadSections()) {
    // The store resolves a repeated name to its last section, so the
    // template keeps the first name's place with the texts the store reads.
    if (Exists(section)) continue;
    // A section without a Subject or Body key yields an empty text for it.
    Add(TMailTemplate{section, store.ReadString(section, kSubjectKey, ""), store.ReadString(section, kBodyKey, "")});
  }
}

void TMailTemplateList::Add(const TMailTemplate& mailTemplate) {
  if (Exists(mailTemplate.Name)) throw std::runtime_error("Template " + mailTemplate.Name + " already exist");
  items_.push_back(std::make_unique<TMailTemplate>(mailTemplate));
}

// Only the first match is removed; with names kept unique by Add there is at most one.
void TMailTemplateList::Delete(std::string_view name) {
  for (auto it = items_.begin(); it != items_.end(); ++it) {
    if (SameTextAscii((*it)->Name, name)) {
      items_.erase(it);
      return;
    }
  }
  throw std::runtime_error("Template does not exist");
}

TMailTemplate TMailTemplateList::Get(std::string_view name) const {
  if (const TMailTemplate* t = Find(name)) return *t;
  throw std::runtime_error("Template not found");
}

bool TMailTemplateList::Exists(std::string_view name) const { return Find(name) != nullptr; }

// at() throws std::out_of_range for an index at or past Count().
TMailTemplate TMailTemplateList::GetByIndex(size_t index) const { return *items_.at(index); }

size_t TMailTemplateList::Count() const { return items_.size(); }

void TMailTemplateList::Update(std::string_view name, const TMailTemplate& mailTemplate) {
  for (auto& t : items_) {
    if (SameTextAscii(t->Name, name)) {
      *t = mailTemplate;
      return;
    }
  }
  throw std::runtime_error("Template not found");
}

// Clearing first makes the file hold exactly the list, so templates deleted from the list vanish
// from the file; the lock_guard still releases if UpdateFile throws.
void TMailTemplateList::SaveAll() {
  std::lock_guard<std::mutex> g(g_templateFileLock);
  TMultiLineMemIniFile& store = TemplateStore();
  store.Clear();
  for (const auto& t : items_) {
    store.WriteString(t->Name, kSubjectKey, t->Subject);
    store.WriteString(t->Name, kBodyKey, t->Body);
  }
  store.UpdateFile();
}

// The empty Name marks this as the built-in template, which never comes from the store.
TMailTemplate DefaultMailTemplate() {
  return TMailTemplate{"", "[Tovrin Website Monitor] Notification Email for <%ItemName%>",
                       "Monitoring Item Name: <%ItemName%>\r\n"
                       "Host: <%Host%>\r\n"
                       "Time: <%Time%>\r\n"
                       "Status: <%Status%>\r\n"
                       "Description: <%Description%>\r\n"
                       "Monitoring Start: <%StartTime%>"};
}

TMailTemplate GetMailTemplate(const TbaseMonitorItem& item, std::string_view name) {
  TMailTemplate result;
  {
    TMailTemplateList list;
    list.LoadAll();
    // Get cannot throw here because Exists has just found the name; an empty name skips the
    // look-up altogether.
    result = !name.empty() && list.Exists(name) ? list.Get(name) : DefaultMailTemplate();
  }
  result.Subject = ReplaceVariables(item, result.Subject);
  result.Body = ReplaceVariables(item, result.Body);
  return result;
}

// Each step works on the previous result, so a value holding a later variable is replaced too: an
// item named "<%Host%>" with Host "web1" turns "<%ItemName%>" into "web1".
std::string ReplaceVariables(const TbaseMonitorItem& item, std::string_view text) {
  std::string r = ReplaceAll(text, "<%ItemName%>", item.Name);
  r = ReplaceAll(r, "<%Host%>", item.Host);
  r = ReplaceAll(r, "<%Time%>", DateTimeToStr(item.Current.Time));
  r = ReplaceAll(r, "<%Status%>", StatusText(item.Current.Status));
  r = ReplaceAll(r, "<%Description%>", item.Current.Description);
  return ReplaceAll(r, "<%StartTime%>", DateTimeToStr(item.StartTime));
}
