// yuqp: the universal agent's metafile tools as the console calls them: check a metafile,
// print it as text, and write a metafile skeleton for a data source.
//
//   if (YUQP_ValidateMetaFile("C:\\ua\\apps.mdl") == 0) YUQP_UnpackMetafileToText("C:\\ua\\apps.mdl");
//   int rc = YUQP_GenerateMetaFile("MyDsn user=a pswd=b");   // writes MyDsn.mdl here
//
// A metafile is a text file of statements, one a line; blank lines and lines that begin
// with '*' are comments. Words are separated by blanks; statement words compare without
// regard to case.
//
//   APPL <name>                  the application; the first statement, exactly once
//   NAME <table>                 a table of the application; at least one
//   SOURCE <kind> [<text> ...]   where the last NAME's rows come from (FILE, ODBC, SOCK ...)
//   ATTR <name> <C|N|T> [<size>] an attribute of the last NAME (text, number, time); at
//                                least one per NAME; size 1 to 32767, default 32
//
// Messages go to the output set by YUQP_SetOutput (standard output by default).
#pragma once

#include <stdio.h>

#include <string>
#include <vector>

constexpr int YUQP_METAFILE_VALID = 0;
constexpr int YUQP_METAFILE_INVALID = 1;
constexpr int YUQP_METAFILE_UNREADABLE = 2;

// 0 when the metafile is valid; otherwise 1 (a message names the line and the fault) or 2
// (the file cannot be read).
int YUQP_ValidateMetaFile(const char* name);
// Prints a valid metafile as an indented listing; the validation result otherwise.
int YUQP_UnpackMetafileToText(const char* name);
// "<data source> [user=<user>] [pswd=<password>]": writes "<data source>.mdl" in the current
// folder with the application statement and the source as comments to fill in. 0 on success,
// 1 for a missing or unusable data-source name, 3 when the file cannot be written. The
// password is taken and never written, printed or traced.
int YUQP_GenerateMetaFile(const char* parameters);

void YUQP_SetOutput(FILE* out);

namespace yuqp {

struct Attribute {
  std::string name;
  char type = 'C';
  int size = 32;
};

struct Table {
  std::string name;
  std::string sourceKind;
  std::string sourceText;
  std::vector<Attribute> attributes;
};

struct Metafile {
  std::string application;
  std::vector<Table> tables;
};

// Parses metafile text; false with *error ("line N: ...") for the first fault.
bool ParseMetafile(const std::vector<std::string>& lines, Metafile* out, std::string* error);

}  // namespace yuqp
