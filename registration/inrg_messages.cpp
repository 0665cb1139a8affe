// The message table and its formatter.
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "registration/inrg_internal.h"

namespace {

// Holds the library's message table and turns a message id and its arguments into text for the
// calling thread's callback. Each row's text starts with a severity character and a level
// character, then a blank; FormatRunMessageV passes those two characters to the callback
// separately and formats only from the fourth character on. LoadRunString answers only for the
// library's own module handle, so a block whose module word points elsewhere leads to a "Load
// string error!" report. Id 0 is not a row but a phase mark that carries only a level.
// DisplayMachine and SetUpReader are small helpers shared by the other passes.
struct Row {
  int id;
  const char* text;
};

// Severity, level, one blank, then the format text.
const Row kTable[] = {
    {1, "*1 Installation Registration Editor Library - Version %lu  Build %lu\n"
        "Varnix installation registration services. All rights reserved.\n"},
    {2, "*0 Format is:\n\n\tINRG ini_file <machine|@mch_file|*> /U /V /Q /DEBUG\n\n*  ini_file is the "
        "initialization file for the product to be installed.\n*  machine is used to configure a machine on "
        "your network.\n   If machine is '*' or is not specified the local machine is used.\n*  @mch_file is a "
        "TXT file containing a list of machines (one per line)\n   that will be used to configure multiple "
        "machines.\n\n/U = Uninstall.\n/P = Pause when complete\n/Q = Quiet (no output)\n/V = Verbose (plenty of "
        "output)\n/DEBUG (Even more output)\n"},
    {3, "*0 %s"},
    {4, "*1 %s"},
    {5, "*2 %s"},
    {6, "*3 %s"},
    {7, "I1 %s"},
    {8, "W1 %s"},
    {9, "E1 %s"},
    {10, "I1 %s successful for %s."},
    {11, "I1 Current directory: %s"},
    {12, "I1 Configuring machine: %s"},
    {13, "I2 Reading configuration file: %s"},
    {14, "-- Reserved"},
    {15, "-- Reserved"},
    {20, "W3 VAR file %s could not be processed."},
    {21, "E1 INI file %s could not be processed."},
    {22, "E1 Could not find an initialization file to use!"},
    {23, "W1 Machine name not specified, LOCAL machine assumed."},
    {24, "E1 DLL %s could not be loaded -- RC=%d"},
    {25, "E1 Memory allocation error occurred at line %d."},
    {26, "E1 Integrity error %s,  process aborted!"},
    {27, "E1 MCH file %s could not be found."},
    {28, "E1 MCH file %s could not be processed."},
    {29, "-- Reserved"},
    {100, "I2 Performing registry updates for %s."},
    {101, "I2 Performing registry cleanup for %s."},
    {102, "I2 Registry updates successful for %s."},
    {103, "I2 Registry cleanup successful for %s."},
    {104, "-- Reserved"},
    {105, "-- Reserved"},
    {120, "E1 Registration error!  RC=%d"},
    {121, "E1 Registry updates unsuccessful for group %s."},
    {122, "E1 Registration updates from file %s could not be processed on machine %s."},
    {123, "E1 Error deleting registry value for key %s!  RC=%d"},
    {124, "E1 Error deleting registry key %s!  RC=%d"},
    {125, "E1 Error occurred while querying registry -- RC=%d"},
    {126, "E1 Error reading registry value for key %s!  RC=%d"},
    {127, "E1 Error writing registry value for key %s!  RC=%d"},
    {128, "E1 Could not position registry to %s key!"},
    {129, "E1 %s is not a supported data type!"},
    {130, "E1 Type mismatch on key %s!"},
    {131, "E1 Error deleting registry value %s!  RC=%d"},
    {132, "I3 Value %s is up to date."},
    {133, "-- Reserved"},
    {134, "-- Reserved"},
    {135, "-- Reserved"},
    {200, "I2 Registering services."},
    {201, "I2 Removing services."},
    {202, "I2 Service registration complete."},
    {203, "I2 Service removal complete."},
    {204, "I1 Service %s installed on machine %s."},
    {205, "I1 Service %s updated on machine %s."},
    {206, "I1 Service %s removed from machine %s."},
    {207, "I1 Service %s started on machine %s."},
    {208, "I1 Service %s stopped on machine %s."},
    {209, "-- Reserved"},
    {210, "I2 Starting eligible services."},
    {211, "I2 Stopping services."},
    {212, "I2 Services started successfuly."},
    {213, "I2 Services stopped successfuly."},
    {214, "-- Reserved"},
    {215, "-- Reserved"},
    {216, "-- Reserved"},
    {217, "-- Reserved"},
    {218, "-- Reserved"},
    {219, "I3 DEBUG: Service (%s,%s): %s - %s"},
    {220, "E1 Service registration unsuccessful."},
    {221, "E1 Service removal unsuccessful."},
    {222, "E1 Service control updates from file %s could not be processed on machine %s."},
    {223, "E1 Error occurred while defining a service for %s -- RC=%d"},
    {224, "E1 Error occurred while opening service %s -- RC=%d"},
    {225, "E1 Error occurred while installing service %s -- RC=%d"},
    {226, "E1 Error occurred while updating service %s -- RC=%d"},
    {227, "E1 Error occurred while removing service %s -- RC=%d"},
    {228, "E1 Service control manager could not be opened on machine: %s -- RC=%d"},
    {229, "E1 Service control manager could not be closed on machine: %s."},
    {230, "E1 Service is not fully defined for %s."},
    {231, "E1 Multiple services with same name (%s)."},
    {232, "W1 Error occurred while starting service %s -- RC=%d"},
    {233, "W1 Error occurred while stopping service %s -- RC=%d"},
    {234, "W1 Service %s could not be started because it has been disbled!"},
    {235, "E1 Administrator authority is required!"},
    {236, "W1 One or more services started unsuccessfuly."},
    {237, "W1 One or more services stopped unsuccessfuly."},
    {238, "E1 Start request timed-out for service %s!"},
    {239, "E1 Service executable could not be found for service %s!"},
    {240, "E1 Service %s depends on another service that is not running!"},
    {241, "I2 Service registration was skipped for Win95"},
    {242, "I2 Service removal was skipped for Win95"},
    {243, "-- Reserved"},
    {244, "-- Reserved"},
    {245, "-- Reserved"},
};

}  // namespace

namespace inrg {

const char* LoadRunString(void* module, int id) {
  // The module comes from the thread block's module word, so a block whose word no longer holds
  // the library's handle finds no rows at all.
  if (module != LibraryInstance()) return nullptr;
  for (const Row& r : kTable)
    if (r.id == id) return r.text;
  // An id with no row, such as 16, which falls between rows 15 and 20, also gives null.
  return nullptr;
}

void FormatRunMessageV(int id, ...) {
  // Each thread has its own block, so a callback set on one thread never receives messages raised
  // on another.
  RunParmsBlock* block = ThreadBlock();
  // With no block or no callback the message is dropped, and its arguments are never read.
  if (!block || !block->words[kRunParmCallback]) return;
  auto callback = reinterpret_cast<RunMessageCallback>(block->words[kRunParmCallback]);
  va_list ap;
  va_start(ap, id);
  if (id == 0) {
    // Variadic chars arrive promoted to int, so the level is read as int and narrowed back;
    // FormatRunMessage(0, '2') reaches the callback as (0, "", '*', 'P', '2').
    char level = char(va_arg(ap, int));
    va_end(ap);
    callback(0, "", '*', 'P', level);
    return;
  }
  const char* row = LoadRunString(reinterpret_cast<void*>(block->words[kRunParmModule]), id);
  if (!row) {
    va_end(ap);
    // An unknown id is still reported, with the id kept and 'E' and '0' in the severity and level
    // places.
    callback(id, "Load string error!", 'L', 'E', '0');
    return;
  }
  // Sized to the text: no fixed buffer to overflow.
  va_list again;
  // A va_list can be walked only once, so a copy is taken before the sizing pass uses up ap, and
  // the writing pass reads the copy.
  va_copy(again, ap);
  // With a null buffer vsnprintf only counts; row + 3 skips severity, level and blank, so "E1
  // Registration error!  RC=%d" with 5 gives "Registration error!  RC=5", 25 characters.
  int n = std::vsnprintf(nullptr, 0, row + 3, ap);
  va_end(ap);
  // A negative count, which means a format error, becomes an empty text; the extra byte holds the
  // terminator.
  std::vector<char> text(size_t(n < 0 ? 0 : n) + 1, '\0');
  // When n is 0 the zero-filled buffer already is the empty text, so no second pass is needed.
  if (n > 0) std::vsnprintf(text.data(), text.size(), row + 3, again);
  va_end(again);
  // row[0] is the severity and row[1] the level, so an error row arrives as 'E', '1'.
  callback(id, text.data(), 'L', row[0], row[1]);
}

// Every message that names a machine goes through this, because an empty machine name stands for
// the local computer.
CString DisplayMachine(const CString& machine) { return machine.IsEmpty() ? CString("LOCAL") : machine; }

void SetUpReader(CIniFile& ini, const CString& path) {
  // The same path, expansion mode and '@' marks on both sides are used for every file, so values
  // read through any pass are expanded alike.
  ini.SetPath(path);
  ini.SetExpMode(1);
  ini.SetExpMark("@", "@");
}

}  // namespace inrg
