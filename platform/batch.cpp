/*
 * Interprets a batch file inside the calling process: RunBatchFile reads its lines and hands them
 * to an Interpreter, whose Run passes each line to Execute until exit is seen. Execute drops @
 * prefixes, labels and rem lines, echoes the command while echo is on, expands % references, and
 * then handles echo, set, cd and exit itself; any other command goes to RunProgram, which starts a
 * process and waits for it. The Interpreter holds the batch's state: case-insensitive variables,
 * working directory, echo flag, ERRORLEVEL and output files. The streams of each command are those
 * files as changed by the command's own redirections.
 */
#include "platform/batch.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>

#include "platform/file.h"
#include "platform/errors.h"
#include "platform/path.h"
#include "platform/strings.h"

// Read by the constructor to copy the process environment when the options give none.
extern char** environ;

namespace fs = std::filesystem;

namespace platform {

namespace {

constexpr DWORD kNotRecognized = 9009;  // cmd's code for an unknown command

// Matches a whole leading word without case: "echo" matches "ECHO hi" and "echo" but not "echoed",
// which is why Execute tests "echo." on its own.
bool StartsWithWord(std::string_view line, std::string_view word) {
  if (line.size() < word.size() || !EqualsNoCase(line.substr(0, word.size()), word)) return false;
  return line.size() == word.size() || line[word.size()] == ' ' || line[word.size()] == '\t';
}

struct Redirect {
  int fd = 1;               // 1 or 2
  std::string target;       // empty with toStdout
  bool append = false;
  bool toStdout = false;    // 2>&1
};

class Interpreter {
 public:
  // The working directory is set before any output file is resolved, because Resolve joins
  // relative paths to it. Output files are resolved here once, so a later cd inside the batch does
  // not move them.
  Interpreter(fs::path file, const std::vector<std::string>& args, const ProcessOptions& options)
      : m_file(std::move(file)), m_args(args) {
    std::error_code ec;
    m_cwd = options.workingDirectory.empty() ? fs::current_path(ec) : ResolvePath(options.workingDirectory);
    if (options.environment) {
      for (const std::string& e : *options.environment) SetVar(e);
    } else {
      for (char** e = environ; e && *e; ++e) SetVar(*e);
    }
    if (!options.stdoutFile.empty()) {
      m_outFile = Resolve(options.stdoutFile).string();
      m_outAppend = options.appendOutput;
    }
    if (!options.stderrFile.empty()) {
      m_errFile = Resolve(options.stderrFile).string();
      m_errAppend = options.appendOutput;
    }
    m_errToOut = options.stderrToStdout;
  }

  // Without appending, the batch's output files are created or truncated once here; later writes
  // append, because Streams defaults to appending.
  DWORD Run(const std::vector<std::string>& lines) {
    // The batch's own output files start as the caller asked, then collect everything.
    if (m_outFile) Touch(*m_outFile, m_outAppend);
    if (m_errFile) Touch(*m_errFile, m_errAppend);
    for (const std::string& raw : lines) {
      // Only Exit sets this flag, and the remaining lines are then skipped.
      if (m_exit) break;
      Execute(raw);
    }
    return m_exitCode ? *m_exitCode : m_errorLevel;
  }

 private:
  void SetVar(std::string_view entry) {
    // The search for '=' starts at index 1 when the entry begins with '=', so "=C:=C:\x" gives the
    // name "=C:". An entry without '=' is ignored, and an empty value removes the variable, as
    // "set NAME=" does.
    size_t eq = entry.find('=', entry.empty() || entry[0] != '=' ? 0 : 1);
    if (eq == std::string_view::npos) return;
    std::string name(entry.substr(0, eq));
    std::string value(entry.substr(eq + 1));
    if (value.empty())
      m_env.erase(name);
    else
      m_env[name] = value;
  }

  // CLASSPATH, in any case, is rewritten only for a program that is not a batch file.
  std::vector<std::string> Environment(bool nativeProgram = false) const {
    std::vector<std::string> out;
    for (const auto& [k, v] : m_env)
      out.push_back(k + "=" + (nativeProgram && EqualsNoCase(k, "CLASSPATH") ? NativeClassPath(v) : v));
    return out;
  }

  // A Java launcher of this platform reads its class path with native paths and ":".
  std::string NativeClassPath(std::string_view value) const {
    std::string out;
    size_t start = 0;
    // The <= test lets an empty piece after a final ';' be reached. For example, "a.jar; ;b" is
    // split into "a.jar", an empty piece and "b", and becomes the two resolved paths joined by
    // ':'.
    while (start <= value.size()) {
      size_t semi = value.find(';', start);
      std::string_view entry = TrimBlanks(value.substr(start, semi == std::string_view::npos ? semi : semi - start));
      if (!entry.empty()) {
        if (!out.empty()) out += ':';
        out += ResolvePath(entry).string();
      }
      if (semi == std::string_view::npos) break;
      start = semi + 1;
    }
    return out;
  }

  // A relative Windows path is joined to the batch's current directory, while an absolute or
  // unmappable one goes straight to ResolvePath.
  fs::path Resolve(std::string_view winPath) const {
    fs::path mapped = MapPath(winPath);
    if (mapped.empty() || mapped.is_absolute()) return ResolvePath(winPath);
    return ResolvePath((m_cwd / mapped).string());
  }

  static void Touch(const std::string& file, bool append) {
    File f;
    if (append) f.OpenAppend(file);
    else f.Create(file);
  }

  // %0 is the batch's own path and %1..%9 are the arguments; a missing argument expands to
  // nothing. The raw form (%~n) gives the argument as passed, and the other forms quote it with
  // QuoteArgument.
  std::string Argument(size_t n, bool raw) const {
    if (n == 0) return raw ? m_file.string() : QuoteArgument(m_file.string());
    if (n > m_args.size()) return {};
    return raw ? m_args[n - 1] : QuoteArgument(m_args[n - 1]);
  }

  // %VAR%, %ERRORLEVEL%, %0..%9, %~0..%~9, %*, %%.
  std::string Expand(std::string_view s) const {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
      if (s[i] != '%') {
        out += s[i];
        continue;
      }
      if (i + 1 >= s.size()) break;  // a lone trailing % is dropped, as cmd does
      char c = s[i + 1];
      if (c == '%') {
        out += '%';
        ++i;
      } else if (c >= '0' && c <= '9') {
        out += Argument(size_t(c - '0'), false);
        ++i;
      } else if (c == '~' && i + 2 < s.size() && s[i + 2] >= '0' && s[i + 2] <= '9') {
        out += Argument(size_t(s[i + 2] - '0'), true);
        i += 2;
      } else if (c == '*') {
        for (size_t a = 1; a <= m_args.size(); ++a) {
          if (a > 1) out += ' ';
          out += Argument(a, false);
        }
        ++i;
      } else {
        // The variables are looked up first, so a variable set as ERRORLEVEL or CD hides the
        // computed value. For example, "%HOME%x" gives HOME's value followed by "x".
        size_t close = s.find('%', i + 1);
        if (close == std::string_view::npos) {
          out.append(s.substr(i + 1));  // no closing %: the rest stays, without the %
          break;
        }
        std::string name(s.substr(i + 1, close - i - 1));
        if (auto it = m_env.find(name); it != m_env.end())
          out += it->second;
        else if (EqualsNoCase(name, "ERRORLEVEL"))
          out += std::to_string(m_errorLevel);
        else if (EqualsNoCase(name, "CD"))
          out += ToWindowsPath(m_cwd);
        // An undefined variable expands to nothing inside a batch file.
        i = close;
      }
    }
    return out;
  }

  // Takes the redirections (outside quotes) off a command line.
  static std::string TakeRedirects(std::string_view line, std::vector<Redirect>& redirects) {
    std::string rest;
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
      char c = line[i];
      if (c == '"') quoted = !quoted;
      if (quoted || c != '>') {
        rest += c;
        continue;
      }
      Redirect r;
      if (!rest.empty() && (rest.back() == '1' || rest.back() == '2') &&
          (rest.size() == 1 || rest[rest.size() - 2] == ' ' || rest[rest.size() - 2] == '\t')) {
        r.fd = rest.back() - '0';
        rest.pop_back();
      }
      if (i + 1 < line.size() && line[i + 1] == '>') {
        r.append = true;
        ++i;
      }
      // The &1 form counts only after a 2; otherwise the loop below reads the text after '>' as a
      // file name.
      if (i + 2 < line.size() + 0 && line[i + 1] == '&' && line[i + 2] == '1' && r.fd == 2) {
        r.toStdout = true;
        i += 2;
        redirects.push_back(r);
        continue;
      }
      size_t j = i + 1;
      while (j < line.size() && (line[j] == ' ' || line[j] == '\t')) ++j;
      std::string target;
      bool q = false;
      for (; j < line.size(); ++j) {
        if (line[j] == '"') {
          q = !q;
          continue;
        }
        if (!q && (line[j] == ' ' || line[j] == '\t' || line[j] == '>' || line[j] == '<')) break;
        target += line[j];
      }
      r.target = target;
      redirects.push_back(r);
      // Setting i to j - 1 lets the loop's ++i resume at the character that ended the target, such
      // as the next '>'.
      i = j - 1;
    }
    return rest;
  }

  // Output streams of one command: the batch's own, changed by its redirections.
  struct Streams {
    std::optional<std::string> out, err;
    bool outAppend = true, errAppend = true, errToOut = false;
  };

  // Later redirections override earlier ones: "2>e.txt 2>&1" ends with stderr on stdout, while
  // "2>&1 2>e.txt" ends with stderr in e.txt. The name "nul" in any case becomes /dev/null.
  Streams StreamsFor(const std::vector<Redirect>& redirects) {
    Streams s;
    s.out = m_outFile;
    s.err = m_errFile;
    s.errToOut = m_errToOut;
    for (const Redirect& r : redirects) {
      if (r.toStdout) {
        s.errToOut = true;
        continue;
      }
      std::string file = EqualsNoCase(r.target, "nul") ? std::string("/dev/null") : Resolve(r.target).string();
      if (r.fd == 1) {
        s.out = file;
        s.outAppend = r.append;
      } else {
        s.err = file;
        s.errAppend = r.append;
        s.errToOut = false;
      }
    }
    return s;
  }

  // The file is opened again for every write, and a stream that is not appending is truncated each
  // time. Without a file, the text goes to descriptor 1 or 2 in a loop until every byte is written
  // or write fails.
  void Write(const Streams& s, bool toErr, const std::string& text) {
    const std::optional<std::string>& file = (toErr && !s.errToOut) ? s.err : s.out;
    bool append = (toErr && !s.errToOut) ? s.errAppend : s.outAppend;
    if (file) {
      File f;
      if ((append ? f.OpenAppend(*file) : f.Create(*file)) == ERROR_SUCCESS) f.Write(text);
      return;
    }
    int fd = toErr && !s.errToOut ? 2 : 1;
    size_t off = 0;
    while (off < text.size()) {
      ssize_t n = ::write(fd, text.data() + off, text.size() - off);
      if (n <= 0) break;
      off += size_t(n);
    }
  }

  // A trailing CR is removed so files with CRLF line ends work, and every leading '@' is removed
  // and makes the line quiet. The echoed line is shown before expansion and without the line's
  // redirections.
  void Execute(std::string_view raw) {
    std::string_view line = TrimBlanks(raw);
    if (!line.empty() && line.back() == '\r') line = TrimBlanks(line.substr(0, line.size() - 1));
    bool quiet = false;
    while (!line.empty() && line.front() == '@') {
      quiet = true;
      line = TrimBlanks(line.substr(1));
    }
    if (line.empty() || line.front() == ':') return;  // blank, label or :: comment
    if (StartsWithWord(line, "rem")) return;
    if (m_echo && !quiet) {
      Streams s = StreamsFor({});
      Write(s, false, "\n" + ToWindowsPath(m_cwd) + ">" + std::string(line) + "\n");
    }

    std::string expanded = Expand(line);
    std::string_view cmd = TrimBlanks(expanded);

    // "echo." is matched on its first five characters, so both "echo.hi" and "echo." are handled
    // here.
    if (StartsWithWord(cmd, "echo") || (cmd.size() > 4 && EqualsNoCase(cmd.substr(0, 5), "echo."))) {
      Echo(cmd);
      return;
    }
    if (StartsWithWord(cmd, "set")) {
      Set(TrimBlanks(cmd.substr(3)));
      return;
    }
    if (StartsWithWord(cmd, "cd") || StartsWithWord(cmd, "chdir")) {
      // The second letter tells "cd" (skip two characters) from "chdir" (skip five).
      ChangeDir(TrimBlanks(cmd.substr(cmd[1] == 'd' || cmd[1] == 'D' ? 2 : 5)));
      return;
    }
    if (StartsWithWord(cmd, "exit")) {
      Exit(TrimBlanks(cmd.substr(4)));
      return;
    }
    RunProgram(cmd);
  }

  void Echo(std::string_view cmd) {
    std::vector<Redirect> redirects;
    std::string text = TakeRedirects(cmd, redirects);
    Streams s = StreamsFor(redirects);
    // The first four characters are "echo", since cmd was trimmed. Text after "echo." is printed
    // as written, even "off"; otherwise the one separating character is dropped before the on/off
    // test.
    std::string_view arg = std::string_view(text).substr(4);
    if (!arg.empty() && arg.front() == '.') {
      arg.remove_prefix(1);
      Write(s, false, std::string(arg) + "\r\n");
      return;
    }
    if (!arg.empty()) arg.remove_prefix(1);
    std::string_view word = TrimBlanks(arg);
    if (EqualsNoCase(word, "off") || EqualsNoCase(word, "on")) {
      m_echo = EqualsNoCase(word, "on");
      return;
    }
    if (word.empty()) {
      Write(s, false, std::string("ECHO is ") + (m_echo ? "on." : "off.") + "\r\n");
      return;
    }
    // As cmd: the text as written, blanks before a redirection included.
    Write(s, false, std::string(arg) + "\r\n");
  }

  void Set(std::string_view arg) {
    // A quoted form keeps what lies between the first and the last quote, so `set "A=x y" junk`
    // sets A to "x y".
    if (arg.size() >= 2 && arg.front() == '"') {
      size_t close = arg.rfind('"');
      arg = close > 0 ? arg.substr(1, close - 1) : arg.substr(1);
    }
    size_t eq = arg.find('=');
    // When no name comes before an '=', the variables are listed by case-insensitive prefix. If
    // nothing matches a prefix, a message goes to stderr and ERRORLEVEL becomes 1.
    if (eq == std::string_view::npos || eq == 0) {
      // "set" or "set PREFIX": list the matching variables.
      Streams s = StreamsFor({});
      std::string list;
      for (const auto& [k, v] : m_env)
        if (arg.empty() || (k.size() >= arg.size() && EqualsNoCase(std::string_view(k).substr(0, arg.size()), arg)))
          list += k + "=" + v + "\n";
      if (list.empty() && !arg.empty()) {
        Write(s, true, "Environment variable " + std::string(arg) + " not defined\n");
        m_errorLevel = 1;
        return;
      }
      Write(s, false, list);
      return;
    }
    SetVar(arg);
  }

  void ChangeDir(std::string_view arg) {
    // "/d" is accepted and has no effect, surrounding quotes are removed, and an empty argument
    // prints the current directory. When the directory is missing, the current one stays and
    // ERRORLEVEL becomes 1.
    if (StartsWithWord(arg, "/d")) arg = TrimBlanks(arg.substr(2));
    if (arg.size() >= 2 && arg.front() == '"' && arg.back() == '"') arg = arg.substr(1, arg.size() - 2);
    if (arg.empty()) {
      Write(StreamsFor({}), false, ToWindowsPath(m_cwd) + "\n");
      return;
    }
    fs::path dir = Resolve(arg);
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) {
      Write(StreamsFor({}), true, "The system cannot find the path specified.\n");
      m_errorLevel = 1;
      return;
    }
    // The directory is stored absolute and normalized, since Resolve, FindCommand, %CD% and the
    // echo prompt all build on it.
    m_cwd = fs::absolute(dir, ec).lexically_normal();
  }

  // "exit" and "exit /b" alike end only the batch, which runs in this process. The code is the
  // number given, else the current ERRORLEVEL, and strtol gives 0 for text that is not a number.
  void Exit(std::string_view arg) {
    if (StartsWithWord(arg, "/b")) arg = TrimBlanks(arg.substr(2));
    DWORD code = m_errorLevel;
    if (!arg.empty()) code = DWORD(std::strtol(std::string(arg).c_str(), nullptr, 10));
    m_exitCode = code;
    m_exit = true;
  }

  // A program name looked for as cmd does: a name with a folder at the batch's
  // directory, a bare name in the batch's directory first, then where the process layer looks.
  std::string FindCommand(const std::string& name) const {
    if (name.find_first_of("\\/") != std::string::npos || (name.size() >= 2 && name[1] == ':')) {
      fs::path mapped = MapPath(name);
      if (!mapped.empty() && !mapped.is_absolute()) return (m_cwd / mapped).string();
      return name;
    }
    // A bare name is tried as written, then "x.exe" also as "x", and a name without a dot as
    // x.exe, x.bat and x.cmd. The first regular file found in the current directory wins;
    // otherwise the name goes unchanged to the process layer's search.
    std::vector<std::string> spellings{name};
    if (name.size() > 4 && EqualsNoCase(std::string_view(name).substr(name.size() - 4), ".exe"))
      spellings.push_back(name.substr(0, name.size() - 4));
    else if (name.find('.') == std::string::npos)
      for (const char* ext : {".exe", ".bat", ".cmd"}) spellings.push_back(name + ext);
    std::error_code ec;
    for (const std::string& s : spellings) {
      fs::path p = ResolvePath((m_cwd / s).string());
      if (fs::is_regular_file(p, ec)) return p.string();
    }
    return name;
  }

  void RunProgram(std::string_view cmd) {
    std::vector<Redirect> redirects;
    std::string line = TakeRedirects(cmd, redirects);
    std::vector<std::string> argv = CommandLineToArgv(line);
    if (argv.empty()) return;
    Streams s = StreamsFor(redirects);
    std::string program = argv[0];
    // The name as typed is kept in program for the not-recognized message.
    argv[0] = FindCommand(program);

    ProcessOptions opt;
    opt.workingDirectory = m_cwd.string();
    opt.environment = Environment(!IsBatchFileName(argv[0]));
    if (s.out) {
      opt.stdoutFile = *s.out;
      // With '>' the file is truncated once here, and the child then appends, as appendOutput
      // below says.
      if (!s.outAppend) Touch(*s.out, false);
    }
    if (s.errToOut) {
      opt.stderrToStdout = true;
    } else if (s.err) {
      opt.stderrFile = *s.err;
      if (!s.errAppend) Touch(*s.err, false);
    }
    opt.appendOutput = true;  // truncation, when asked, happened above

    ProcessHandle h;
    DWORD err = CreateProcessArgv(argv, opt, h);
    if (err != ERROR_SUCCESS) {
      // A program that is not found gives cmd's message and code 9009; any other failure gives its
      // error text and uses its code as ERRORLEVEL.
      if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) {
        Write(s, true, "'" + program + "' is not recognized as an internal or external command,\n"
                       "operable program or batch file.\n");
        m_errorLevel = kNotRecognized;
      } else {
        Write(s, true, ErrorText(err) + "\n");
        m_errorLevel = err;
      }
      return;
    }
    // The batch blocks until the program ends, and the program's exit code becomes ERRORLEVEL.
    h.Wait(INFINITE);
    DWORD code = 0;
    h.GetExitCode(code);
    m_errorLevel = code;
  }

  fs::path m_file;
  std::vector<std::string> m_args;
  fs::path m_cwd;
  // With LessNoCase, "Path" and "PATH" are the same variable.
  std::map<std::string, std::string, LessNoCase> m_env;
  std::optional<std::string> m_outFile, m_errFile;
  bool m_outAppend = false, m_errAppend = false, m_errToOut = false;
  bool m_echo = true;
  bool m_exit = false;
  // It is set only by exit, and Run prefers it to m_errorLevel.
  std::optional<DWORD> m_exitCode;
  // It is changed by programs, by a failed set listing and by a failed cd.
  DWORD m_errorLevel = 0;
};

}  // namespace

// The check looks only at the last four characters, so "A.BAT" and even ".bat" give true.
bool IsBatchFileName(std::string_view name) {
  if (name.size() < 4) return false;
  std::string_view ext = name.substr(name.size() - 4);
  return EqualsNoCase(ext, ".bat") || EqualsNoCase(ext, ".cmd");
}

// A path that cannot be resolved gives ERROR_PATH_NOT_FOUND. An unreadable file gives
// ERROR_FILE_NOT_FOUND when its folder exists or none is named, else ERROR_PATH_NOT_FOUND, and
// `exitCode` is set only on success. Lines are read in binary, so their CRs are removed later by
// Execute.
DWORD RunBatchFile(std::string_view path, const std::vector<std::string>& args, const ProcessOptions& options,
                   DWORD& exitCode) {
  DWORD err = ERROR_SUCCESS;
  fs::path file = ResolvePath(path, &err);
  if (err != ERROR_SUCCESS) return ERROR_PATH_NOT_FOUND;
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::error_code ec;
    return fs::is_directory(file.parent_path(), ec) || file.parent_path().empty() ? ERROR_FILE_NOT_FOUND
                                                                                   : ERROR_PATH_NOT_FOUND;
  }
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  Interpreter interp(file, args, options);
  exitCode = interp.Run(lines);
  return ERROR_SUCCESS;
}

}  // namespace platform
