// ylgmkcat: message sources in the X/Open form ($set, $quote, comments, numbered lines with C
// escapes and continued lines; $delset is accepted), parsed into sets of messages.
//
//   mkcat::Catalog cat;
//   std::string error;
//   if (!mkcat::ParseSource(text, &cat, &error)) ...   // error names the line
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace mkcat {

// Messages by set number and message number, texts as in the source (UTF-8).
using Catalog = std::map<uint32_t, std::map<uint32_t, std::string>>;

bool ParseSource(const std::string& text, Catalog* catalog, std::string* error);

}  // namespace mkcat
