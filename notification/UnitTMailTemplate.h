#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TbaseMonitorItem;

// A named subject and body that may hold the variables of MailVariables.
struct TMailTemplate {
  std::string Name;     // the section name in the template file; empty for the built-in one
  std::string Subject;  // one line
  std::string Body;     // may hold CR LF line breaks
};

struct TMailVariableDetail {
  std::string Variable;     // as written in a template, "<%" and "%>" included
  std::string Description;  // shown next to the variable in the template editor
};

// Filled once by FillMailVariables before any other thread starts; read-only after.
extern std::array<TMailVariableDetail, 6> MailVariables;
void FillMailVariables();

// The templates of the template file, in file order. Names are unique when
// compared with only ASCII letters folded ('A'-'Z' to 'a'-'z'); every look-up
// uses that comparison and takes the first match.
class TMailTemplateList {
 public:
  TMailTemplateList() = default;
  TMailTemplateList(const TMailTemplateList&) = delete;
  TMailTemplateList& operator=(const TMailTemplateList&) = delete;

  // Appends the templates of TemplateStore in file order to what the list
  // holds. A section whose name repeats an earlier one in another letter case
  // is skipped, so a hand-edited file never stops an alert.
  void LoadAll();
  // Throws std::runtime_error "Template <name> already exist".
  void Add(const TMailTemplate& mailTemplate);
  // Throws std::runtime_error "Template does not exist".
  void Delete(std::string_view name);
  // Throws std::runtime_error "Template not found".
  TMailTemplate Get(std::string_view name) const;
  bool Exists(std::string_view name) const;
  // The caller keeps index below Count().
  TMailTemplate GetByIndex(size_t index) const;
  size_t Count() const;
  // Replaces the whole record, name included. Throws "Template not found".
  void Update(std::string_view name, const TMailTemplate& mailTemplate);
  // Rewrites TemplateStore with the list and writes its file; passes on the
  // store's file error.
  void SaveAll();

 private:
  const TMailTemplate* Find(std::string_view name) const;
  std::vector<std::unique_ptr<TMailTemplate>> items_;
};

// The item's template operations. The item class lives in the engine, which
// knows nothing of templates, so they are functions here that take the item.

// The built-in template used when an item names none or a missing one.
TMailTemplate DefaultMailTemplate();
// The named template (or the built-in one when the name is empty or no
// template bears it), read afresh from TemplateStore, with the item's values
// put in for the variables. Never throws for a missing template.
TMailTemplate GetMailTemplate(const TbaseMonitorItem& item, std::string_view name);
// Replaces the six variables one after the other, each over the text the
// previous one produced; letter case must match exactly.
std::string ReplaceVariables(const TbaseMonitorItem& item, std::string_view text);
