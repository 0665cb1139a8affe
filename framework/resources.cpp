/*
 * Keeps one registry for the whole process, holding named modules, each with its own strings,
 * dialog templates and menu templates. A registrar adds its tables under the registry mutex and,
 * when destroyed, takes out only the ids and templates it added itself. Every look-up goes through
 * Search, which tries the current module first and then the others in registration order.
 * FindStringId makes two passes, an exact-text pass and then a prefix-before-"%" pass, so an exact
 * match in any module beats a prefix match.
 */
#include "framework/resources.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

namespace vx {
namespace {

struct Module {
  std::string name;
  // Only the pointer is stored, so the text must stay alive while registered; a second entry with
  // the same id in one module replaces the first.
  std::map<UINT, const char*> strings;
  // Templates are held through unique_ptr so their addresses stay fixed as the vectors grow, which
  // keeps returned pointers and registrar records valid.
  std::vector<std::unique_ptr<DialogTemplate>> dialogs;
  std::vector<std::unique_ptr<MenuTemplate>> menus;
};

struct Registry {
  std::mutex mutex;
  std::vector<std::unique_ptr<Module>> modules;
  std::string current;
};

// A function-local static is built on first call, so registrars running in other sources' static
// initialisers find it ready whatever the initialisation order.
Registry& Reg() {
  static Registry r;
  return r;
}

// Callers must already hold the mutex; a module is appended on first use, so registration order is
// the order of first use.
Module& ModuleNamed(Registry& r, const std::string& name) {
  for (auto& m : r.modules)
    if (m->name == name) return *m;
  r.modules.push_back(std::make_unique<Module>());
  r.modules.back()->name = name;
  return *r.modules.back();
}

// The current module first, then the others in registration order.
template <class F>
auto Search(F f) -> decltype(f(std::declval<Module&>())) {
  Registry& r = Reg();
  // The lock is held while f runs, so f must not call anything that takes the mutex again.
  std::lock_guard lock(r.mutex);
  for (auto& m : r.modules)
    if (m->name == r.current)
      if (auto v = f(*m)) return v;
  for (auto& m : r.modules)
    if (m->name != r.current)
      if (auto v = f(*m)) return v;
  // Empty value (null pointer or 0) when no module yields one.
  return {};
}

}  // namespace

ResourceRegistrar::ResourceRegistrar(const char* module, std::vector<StringEntry> strings,
                                     std::vector<DialogTemplate> dialogs,
                                     std::vector<MenuTemplate> menus) {
  Registry& r = Reg();
  std::lock_guard lock(r.mutex);
  Module& m = ModuleNamed(r, module);
  m_module = module;
  for (auto& s : strings) {
    m.strings[s.id] = s.text;
    m_strings.push_back(s.id);
  }
  for (auto& d : dialogs) {
    m.dialogs.push_back(std::make_unique<DialogTemplate>(std::move(d)));
    // The addresses are recorded so the destructor can recognise exactly these templates among
    // others in the same module.
    m_tables.push_back(m.dialogs.back().get());
  }
  for (auto& mt : menus) {
    m.menus.push_back(std::make_unique<MenuTemplate>(std::move(mt)));
    m_tables.push_back(m.menus.back().get());
  }
}

ResourceRegistrar::~ResourceRegistrar() {
  Registry& r = Reg();
  std::lock_guard lock(r.mutex);
  for (auto it = r.modules.begin(); it != r.modules.end(); ++it) {
    Module& m = **it;
    if (m.name != m_module) continue;
    // Removal is by id.
    for (UINT id : m_strings) m.strings.erase(id);
    auto mine = [this](const auto& t) {
      // Matches by address, so equal templates added by another registrar stay.
      return std::find(m_tables.begin(), m_tables.end(), static_cast<const void*>(t.get())) != m_tables.end();
    };
    std::erase_if(m.dialogs, mine);
    std::erase_if(m.menus, mine);
    // A module emptied this way leaves the list; returning at once keeps the now invalid iterator
    // unused.
    if (m.strings.empty() && m.dialogs.empty() && m.menus.empty()) r.modules.erase(it);
    return;
  }
}

void SetResourceModule(const char* module) {
  std::lock_guard lock(Reg().mutex);
  // A null module is stored as an empty name.
  Reg().current = module ? module : "";
}

std::string GetResourceModule() {
  std::lock_guard lock(Reg().mutex);
  return Reg().current;
}

const char* FindString(UINT id) {
  return Search([id](Module& m) -> const char* {
    auto f = m.strings.find(id);
    return f == m.strings.end() ? nullptr : f->second;
  });
}

const DialogTemplate* FindDialog(UINT id) {
  return Search([id](Module& m) -> const DialogTemplate* {
    for (auto& d : m.dialogs)
      if (d->id == id) return d.get();
    return nullptr;
  });
}

const MenuTemplate* FindMenu(UINT id) {
  return Search([id](Module& m) -> const MenuTemplate* {
    for (auto& d : m.menus)
      if (d->id == id) return d.get();
    return nullptr;
  });
}

UINT FindStringId(const char* text) {
  // Null or empty text returns 0 without searching.
  if (!text || !*text) return 0;
  UINT exact = Search([text](Module& m) -> UINT {
    for (auto& [id, s] : m.strings)
      if (std::strcmp(s, text) == 0) return id;
    return 0;
  });
  if (exact) return exact;
  return Search([text](Module& m) -> UINT {
    for (auto& [id, s] : m.strings) {
      const char* pct = std::strchr(s, '%');
      size_t n = pct ? size_t(pct - s) : 0;
      // Example: "Cannot open %s" gives n = 12, so "Cannot open a.txt" matches; strings without
      // "%" or starting with it give n = 0 and are skipped, and within a module the lowest id wins
      // since the map is ordered.
      if (n > 0 && std::strncmp(s, text, n) == 0) return id;
    }
    return 0;
  });
}

std::vector<std::string> ResourceModules() {
  std::lock_guard lock(Reg().mutex);
  std::vector<std::string> out;
  for (auto& m : Reg().modules) out.push_back(m->name);
  return out;
}

// Only the named module is listed, with no fallback to others.
std::vector<const DialogTemplate*> ModuleDialogs(const std::string& module) {
  std::lock_guard lock(Reg().mutex);
  std::vector<const DialogTemplate*> out;
  for (auto& m : Reg().modules)
    if (m->name == module)
      for (auto& d : m->dialogs) out.push_back(d.get());
  return out;
}

}  // namespace vx
