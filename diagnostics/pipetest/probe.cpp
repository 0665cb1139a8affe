/*
 * Drives the pipetest program. ParseProbeOptions turns the command line into cursor names, counts
 * and an output mode in a ProbeContext, and into the shared settings record. RunProbeThreads then
 * starts the threads. Each thread takes names through NextProbeCursor, sends a get through YQBCOMM
 * on the context's one anchor, and prints the list with PrintProbeResult. The pick and response
 * counters are file-wide and change only under the context's lock, and the anchor must be in the
 * context before RunProbeThreads.
 */
#include "diagnostics/pipetest/probe.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "diagnostics/collector/collector.h"
#include "diagnostics/pipetest/pipe_exchange.h"
#include "diagnostics/pipetest/yqbcomm.h"

namespace {

constexpr const char* kModule = "yqbprob2";
constexpr int kDebugLetters = 9;
// The longest name a cursor list can hold: one byte under its size.
constexpr size_t kNameMax = kCursorsSize - 1;

// Index of the last name handed out (-1 before the first), and the number of responses counted so
// far.
int32_t g_pick = -1;
int32_t g_responses = 0;

// Each option with the length of its shortest form; the order is the order of the tests.
enum Option { kDb, kServer, kHost, kPref, kNonstop, kRequests, kThread, kCompress, kHex, kDebug, kHelp, kOptionCount };
struct OptionSpec {
  const char* text;
  int shortest;
  bool value;
};
// Entries are tried in order and the first accepted wins. Since -db needs 3 characters, a bare -d
// is left to the debug entry further down.
constexpr OptionSpec kOptions[kOptionCount] = {
    {"-db", 3, true},      {"-server", 2, true}, {"-host", 4, true},   {"-pref", 4, true},
    {"-nonstop", 8, true}, {"-n", 2, true},      {"-thread", 7, true}, {"-c", 2, false},
    {"-hex", 4, false},    {"-d", 2, false},     {"-help", 2, false},
};

int Match(const char* argument) {
  for (int i = 0; i < kOptionCount; ++i)
    if (coll_option_match(argument, kOptions[i].text, static_cast<int>(std::strlen(kOptions[i].text)),
                          kOptions[i].shortest) == 0)
      return i;
  return -1;
}

// A decimal number after optional blanks; false leaves the setting alone.
bool Number(const char* text, int32_t& out) {
  if (!text) return false;
  while (*text == ' ' || *text == '\t') ++text;
  const char* digits = text + (*text == '-' || *text == '+');
  if (!std::isdigit(static_cast<unsigned char>(*digits))) return false;
  // Examples: " 12" gives 12 and "-3" gives -3. "x4" or null leaves `out` as it was, and "5x"
  // gives 5.
  out = static_cast<int32_t>(std::strtol(text, nullptr, 10));
  return true;
}

// Holds the lock for the enclosing scope, so every return path releases it.
struct Locked {
  explicit Locked(ywh_mutex_t& m) : mutex(m) { ywh_mutex_lock(&mutex); }
  ~Locked() { ywh_mutex_unlock(&mutex); }
  ywh_mutex_t& mutex;
};

}  // namespace

ProbeContext::ProbeContext() {
  ywh_mutex_init(&lock, nullptr);
  ywh_cond_init(&cond, nullptr);
  ywh_mutex_init(&lock2, nullptr);
  ywh_cond_init(&cond2, nullptr);
}

// Torn down in the reverse order of construction.
ProbeContext::~ProbeContext() {
  ywh_cond_destroy(&cond2);
  ywh_mutex_destroy(&lock2);
  ywh_cond_destroy(&cond);
  ywh_mutex_destroy(&lock);
}

// Needed when more than one run shares the process, since the counters outlive each ProbeContext.
void ResetProbeCounters() {
  g_pick = -1;
  g_responses = 0;
}

void PrintProbeUsage() {
  std::printf("Enter the name(s) of the cursor(s) to be tested\n");
  std::printf("\n");
  std::printf("Options:\n");
  // %% prints a single %, so the line reads "-n %d".
  std::printf(" -n %%d      = Number of requests for the cursor(s)\n");
  std::printf(" -thread %%d    = Number of threads to process requests\n");
  std::printf(" -nonstop %%d (1 or 0) = 0 - run once, 1 - run forever\n");
  std::printf(" -c         = Compress spaces out of the output\n");
  std::printf(" -hex       = Dump record in hex format\n");
  std::printf("  following e.v are used to create a pipe name \n");
  std::printf("   -db %%s     = database type (YBM100,YBH100,YBM110...)\n");
  std::printf("                 $VARNIX_ORASYB_RDBMS\n");
  std::printf("   -server %%s = database server name (ORASRV1,SYBSRV2)\n");
  std::printf("                 $COLL_SERVERID\n");
  std::printf("   -host %%s   = machine name (hostname)\n");
  std::printf("                 $COLL_HOSTNAME\n");
  std::printf("\n\n");
}

int ParseProbeOptions(ProbeContext& context, int argc, char** argv) {
  CollSettings& settings = comm_settings();
  for (int i = 1; i < argc; ++i) {
    char* arg = argv[i];
    const int option = Match(arg);
    if (option < 0) {
      if (std::strlen(arg) > kNameMax) {
        // A name that cannot stand in a cursor list is left out, never cut.
        std::printf("Cursor name longer than %d characters ignored: %.20s...\n", static_cast<int>(kNameMax), arg);
        continue;
      }
      // Names are stored uppercased: abc becomes ABC.
      std::string name = arg;
      coll_str_upper(name.data());
      context.names.push_back(name);
      continue;
    }
    const OptionSpec& spec = kOptions[option];
    char* value = nullptr;
    if (spec.value) {
      // A value joined to the option, as in -thread5, is the rest of the argument. Otherwise the
      // next argument is consumed, so "-n 5" never leaves 5 as a cursor name.
      const size_t n = std::strlen(spec.text);
      if (std::strlen(arg) > n)
        value = arg + n;
      else if (i + 1 < argc)
        value = argv[++i];
      else
        continue;  // last argument: the setting stays
    }
    switch (option) {
      case kDb: settings.version = coll_strdup(value); break;
      case kServer: settings.server_id = coll_strdup(value); break;
      case kHost: settings.host_name = coll_strdup(value); break;
      case kPref: settings.prefix = coll_strdup(value); break;
      // A value that is not a number leaves the count as it was.
      case kNonstop: Number(value, context.nonstop); break;
      case kRequests: Number(value, context.requests); break;
      case kThread: Number(value, context.threads); break;
      case kCompress: context.out_mode = kProbeRecord; break;
      case kHex: context.out_mode = kProbeHex; break;
      case kDebug: {
        CollDebug& debug = coll_debug();
        debug.debug_on = 1;
        // Letters after -d switch on debug slots by position. -ddxd has the letters dxd and turns
        // on slots 0 and 2; at most 9 letters are read.
        const char* letters = arg + 2;
        for (int k = 0; k < kDebugLetters && letters[k]; ++k)
          if (letters[k] == 'd' && k < kCollDebugSlots) debug.debug_levels[k] = 1;
        break;
      }
      // Help prints usage but parsing carries on, so names given with -help still run.
      case kHelp:
        std::printf("\n");
        PrintProbeUsage();
        break;
    }
  }
  // Without names the run ends with -1 after usage, even if help has already printed it.
  if (context.names.empty()) {
    std::printf("Must specifiy one or more CURSOR names for request.\n");
    std::printf("\n");
    PrintProbeUsage();
    return -1;
  }
  // Runs after the options have been stored in the record.
  coll_load_settings(&settings);
  return 0;
}

std::string NextProbeCursor(ProbeContext& context) {
  Locked hold(context.lock);
  ++g_pick;
  if (context.names.empty()) return "";
  // Nonstop cycles through the names: with A and B, picks 0, 1, 2 give A, B, A. Names are never
  // used up, so threads keep requesting.
  if (context.nonstop) {
    g_pick %= static_cast<int32_t>(context.names.size());
    return context.names[static_cast<size_t>(g_pick)];
  }
  // Otherwise each name goes to exactly one thread and the list shrinks; an empty result tells the
  // thread to stop.
  std::string name = context.names.front();
  context.names.erase(context.names.begin());
  return name;
}

void PrintProbeResult(ProbeContext& context, curs_list* list, const std::string& name) {
  int32_t response;
  {
    Locked hold(context.lock);
    // Response numbers are unique across threads.
    response = ++g_responses;
  }
  if (!list) {
    std::printf("error occur(null list_ptr return)\n");
    return;
  }
  std::printf("Output: thread_id=??, cursor=%s\n", name.c_str());
  for (curs_list* c = list; c; c = c->next) {
    std::printf("*********Cursor:%s, Rows:%d\n", c->name, c->rows);
    if (c->rows == 0) std::printf("<<No rows returned>>\n\n");
    // Headers print for every response, rows only for the first kProbePrintedResponses. After
    // those, rows print only for a response whose number has remainder 1 modulo kProbePrintEvery.
    if (response > kProbePrintedResponses && response % kProbePrintEvery != 1) continue;
    if (c->rows <= 0 || c->len < 0 || !c->data) continue;
    // One byte more than a row, for the terminator.
    auto* buffer = static_cast<char*>(coll_malloc(static_cast<size_t>(c->len) + 1, kModule, __LINE__, "cur_ptr->len + 1"));
    for (int32_t r = 0; r < c->rows; ++r) {
      const char* row = c->data + static_cast<size_t>(r) * static_cast<size_t>(c->len);
      switch (context.out_mode) {
        case kProbeRecord:
          coll_print_record(row, c->len);
          std::printf("\n");
          break;
        case kProbeHex:
          coll_hex_dump(nullptr, row, c->len);
          std::printf("\n");
          break;
        default:
          // Zero bytes would end the string early, so they print as spaces: a, 0, b, 0 shows as "a
          // b ".
          for (int32_t k = 0; k < c->len; ++k) buffer[k] = row[k] ? row[k] : ' ';
          buffer[c->len] = '\0';
          std::printf("%s\n\n", buffer);
      }
    }
    coll_free(buffer, kModule, __LINE__, "cur_ptr");
  }
  std::printf("Output:done\n");
}

void* ProbeThread(void* arg) {
  auto& context = *static_cast<ProbeContext*>(arg);
  for (long round = 0;; ++round) {
    // One write per line, so the lines of different threads never cut into each other.
    std::printf("**************************CNT = %ld\n", round);
    // The round number prints before the pick, so a thread that finds no name still prints its
    // last CNT.
    std::string name = NextProbeCursor(context);
    if (name.empty()) break;
    // Parameters from an earlier request are cleared before the anchor is used again.
    context.anchor->params[0] = nullptr;
    context.anchor->params[1] = nullptr;
    std::printf("thread_id=, cursor=%s\n", name.c_str());
    auto* list = static_cast<curs_list*>(YQBCOMM("get", context.anchor, name.c_str()));
    PrintProbeResult(context, list, name);
  }
  return nullptr;
}

void RunProbeThreads(ProbeContext& context) {
  std::vector<ywh_t> started;
  // Threads that fail to start are left out and only started ones are joined. A count of 0 or less
  // starts none.
  for (int32_t i = 0; i < context.threads; ++i) {
    ywh_t thread;
    if (ywh_create(&thread, nullptr, ProbeThread, &context) == 0) started.push_back(thread);
  }
  for (ywh_t thread : started) ywh_join(thread, nullptr);
}
