// Exception classes of the outside class library: an error text, an error id and the list
// of places (file, function, line) it passed through.
//
//   IAccessError err("record corrupted");
//   err.addLocation(IExceptionLocation(__FILE__, "Store::read(const char*)", __LINE__));
//   err.logExceptionData();
//   throw err;
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

class IExceptionLocation {
 public:
  IExceptionLocation(const char* fileName = "", const char* functionName = "", unsigned long lineNumber = 0)
      : m_file(fileName ? fileName : ""), m_function(functionName ? functionName : ""), m_line(lineNumber) {}
  const char* fileName() const { return m_file.c_str(); }
  const char* functionName() const { return m_function.c_str(); }
  unsigned long lineNumber() const { return m_line; }

 private:
  std::string m_file;
  std::string m_function;
  unsigned long m_line;
};

class IException : public std::runtime_error {
 public:
  explicit IException(const std::string& text, unsigned long errorId = 0)
      : std::runtime_error(text), m_errorId(errorId) {}

  const char* text() const { return what(); }
  unsigned long errorId() const { return m_errorId; }
  virtual const char* name() const { return "IException"; }

  IException& addLocation(const IExceptionLocation& location) {
    m_locations.push_back(location);
    return *this;
  }
  size_t locationCount() const { return m_locations.size(); }
  const IExceptionLocation* locationAtIndex(size_t i) const {
    return i < m_locations.size() ? &m_locations[i] : nullptr;
  }

  // Writes the class, text and locations through the log sink (standard error by default).
  const IException& logExceptionData() const;

  using LogSink = void (*)(const char* line);
  // Replaces the log sink; returns the previous one. Null restores standard error.
  static LogSink setLogSink(LogSink sink);

 private:
  unsigned long m_errorId;
  std::vector<IExceptionLocation> m_locations;
};

class IAccessError : public IException {
 public:
  using IException::IException;
  const char* name() const override { return "IAccessError"; }
};
