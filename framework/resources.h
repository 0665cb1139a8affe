// Resources compiled into the program: string tables, dialog templates and menus keyed by id.
//
// A module (a program or library) registers its tables once, from a static object in one
// of its sources:
//
//   static const vx::ResourceRegistrar kRes("svcdesk",
//       {{33116, "Please enter a network name."}},
//       {{142, "Set Desired Network Adapter", {
//           {vx::Ctl::Static, IDC_STATIC, "Network Name:"},
//           {vx::Ctl::Edit, 2154},
//           {vx::Ctl::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON}}}});
//
// Dialog templates carry no coordinates: the user-interface backend lays them out (a group
// box holds the `holds` controls that follow it; a label followed by a field shares its
// row). Look-ups search the current module (SetResourceModule) first, then every module
// in registration order.
#pragma once

#include <string>
#include <vector>

#include "framework/styles.h"

namespace vx {

enum class Ctl {
  Static, Icon, Edit, PushButton, CheckBox, RadioButton, GroupBox,
  ComboBox,      // drop-down with an edit field
  DropDownList,  // drop-down without edit field
  ListBox, ListCtrl, TreeCtrl, RichEdit,
};

struct ControlTemplate {
  Ctl kind;
  int id = IDC_STATIC;
  const char* text = "";
  DWORD style = 0;       // WS_DISABLED, VX_HIDDEN, ES_*, BS_DEFPUSHBUTTON, ...
  int holds = 0;         // group box: how many of the following controls it holds
  const char* items = nullptr;  // initial list entries, separated by '\n'
  int chars = 0;         // width hint in characters for edits and lists (0: default)
};

struct DialogTemplate {
  UINT id;
  const char* caption;
  std::vector<ControlTemplate> controls;
};

struct MenuItemTemplate {
  const char* text;  // nullptr for a separator
  UINT id = 0;
  std::vector<MenuItemTemplate> popup;
};

struct MenuTemplate {
  UINT id;
  std::vector<MenuItemTemplate> items;
};

struct StringEntry {
  UINT id;
  const char* text;
};

class ResourceRegistrar {
 public:
  ResourceRegistrar(const char* module, std::vector<StringEntry> strings,
                    std::vector<DialogTemplate> dialogs = {}, std::vector<MenuTemplate> menus = {});
  // Takes its tables out again: a library's registrar leaves with the library.
  ~ResourceRegistrar();
  ResourceRegistrar(const ResourceRegistrar&) = delete;
  ResourceRegistrar& operator=(const ResourceRegistrar&) = delete;

 private:
  std::string m_module;
  std::vector<UINT> m_strings;
  std::vector<const void*> m_tables;  // the dialog and menu templates it added
};

void SetResourceModule(const char* module);
std::string GetResourceModule();

const char* FindString(UINT id);
const DialogTemplate* FindDialog(UINT id);
const MenuTemplate* FindMenu(UINT id);
// The id whose text is `text`, or whose text with its first "%" part cut matches the
// start of `text` (a formatted message); 0 when none.
UINT FindStringId(const char* text);

// For tools and smoke tests: every registered module and its dialog templates.
std::vector<std::string> ResourceModules();
std::vector<const DialogTemplate*> ModuleDialogs(const std::string& module);

}  // namespace vx
