/*
 * Formats exception data into lines and writes them through a process-wide sink held in an atomic
 * pointer, so the sink can be replaced while other threads log.
 */
#include "runtime/daduva/iexception.h"

#include <atomic>
#include <cstdio>

namespace {

void ToStderr(const char* line) { std::fprintf(stderr, "%s\n", line); }

std::atomic<IException::LogSink> g_sink{&ToStderr};

}  // namespace

IException::LogSink IException::setLogSink(LogSink sink) { return g_sink.exchange(sink ? sink : &ToStderr); }

const IException& IException::logExceptionData() const {
  // Loaded once, so a replacement mid-call affects only later calls.
  LogSink sink = g_sink.load();
  std::string line = std::string(name()) + ": " + text();
  sink(line.c_str());
  for (const IExceptionLocation& loc : m_locations) {
    line = std::string("  at ") + loc.functionName() + " (" + loc.fileName() + ":" + std::to_string(loc.lineNumber()) + ")";
    sink(line.c_str());
  }
  return *this;
}
