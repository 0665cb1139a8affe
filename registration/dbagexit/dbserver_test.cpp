// Server records, their dumps and the Oracle init-file refinement, and the list that owns them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "registration/dbagexit/dbserver.h"
#include "tests/support/files.h"
#include "tests/support/test_root.h"

namespace {

// Dumps into a POSIX memory stream; the buffer is filled in only after fclose and must then be
// released with free.
std::string Dumped(const CDbServerRecord& r) {
  char* buf = nullptr;
  size_t len = 0;
  std::FILE* f = open_memstream(&buf, &len);
  r.Dump(f);
  std::fclose(f);
  std::string out(buf, len);
  std::free(buf);
  return out;
}

// Counts destructions, to see the list release every record once.
int g_deleted = 0;
class CountedRec : public CSybaseServerRec {
 public:
  // Counts each destruction of a record.
  ~CountedRec() override { ++g_deleted; }
};

TEST(DbServerRecords, DumpLines) {
  CInformixServerRec ifx;
  ifx.SetHome("C:\\ifx");
  ifx.SetVersion("9.4");
  ifx.SetServerName("ol_srv");
  ifx.SetServiceName("IDS_ol_srv");
  ifx.SetErrorLog("C:\\ifx\\online.log");
  ifx.SetConfigFile("C:\\ifx\\etc\\onconfig");
  // Informix order: home, version and type, then the common three, then the config file and the
  // validity flag.
  EXPECT_EQ(Dumped(ifx),
            "dollar_server : C:\\ifx\nserver_version : 9.4\nserver_type : Online\nserver_name : ol_srv\n"
            "service_name : IDS_ol_srv\nerrorlog_name : C:\\ifx\\online.log\nconfig_file : C:\\ifx\\etc\\onconfig\n"
            "is_server_valid : 1\n\n");
  COracleServerRec ora("orcl");
  ora.SetInitFile("C:\\init.ora");
  // Unset fields print as nothing after " : ".
  EXPECT_EQ(Dumped(ora),
            "dollar_oracle : \nORA_version : \nserver_type : RDBMS Server\ninitora_filename : C:\\init.ora\n"
            "server_name : \nservice_name : \nerrorlog_name : \nis_server_valid : 1\n\n");
  CSqlServerRec sql;
  // The two leading lines are 22 and 18 characters, so the first 40 characters cover exactly both.
  EXPECT_EQ(Dumped(sql).substr(0, 40), "dollar_mssqlserver : \nserver_version : \n");
  EXPECT_EQ(sql.GetKind(), kDbKindSqlServer);
}

TEST(DbServerRecords, OracleInitFileRefinesNameAndLog) {
  vxtest::TestRoot root;
  // The file holds a commented db_name that must be skipped, a blank line, padded values, and a
  // 250-character run whose second 200-character piece carries db_name=LATE, ignored because the
  // name is already set.
  vxtest::WriteFile(root.Drive('C') / "ora/init.ora",
                    "# db_name = COMMENT\r\n\r\nuser_dump_dest   =  C:\\ora\\udump   \r\ndb_name   =   PROD  \r\n" +
                        std::string(250, 'x') + "db_name=LATE\r\n");
  COracleServerRec rec("PROD");
  rec.SetInitFile("C:\\ora\\init.ora");
  rec.ReadInitFile();
  EXPECT_EQ(std::string(rec.GetServerName()), "PROD");
  // The log name comes from the sid given at construction, "PROD".
  EXPECT_EQ(std::string(rec.GetErrorLog()), "C:\\ora\\udump\\PRODALRT.LOG");
  EXPECT_EQ(rec.IsValid(), 1);

  // A missing file keeps a named record valid and makes an unnamed one invalid; no init file name
  // makes even a named record invalid.
  COracleServerRec named("X");
  named.SetServerName("KEPT");
  named.SetInitFile("C:\\ora\\missing.ora");
  named.ReadInitFile();
  EXPECT_EQ(named.IsValid(), 1);
  COracleServerRec unnamed("X");
  unnamed.SetInitFile("C:\\ora\\missing.ora");
  unnamed.ReadInitFile();
  EXPECT_EQ(unnamed.IsValid(), 0);
  COracleServerRec noFile("X");
  noFile.SetServerName("N");
  noFile.ReadInitFile();
  EXPECT_EQ(noFile.IsValid(), 0);
  EXPECT_EQ(noFile.HasInitFile(), 0);
}

TEST(DbServerList, OwnsFindsAndReleases) {
  g_deleted = 0;
  {
    CDbServerList list("");
    auto* a = new CountedRec;
    a->SetServerName("Alpha");
    list.Add(a, kDbKindSybase);
    list.Add(new CountedRec, kDbKindSybase);
    list.Add(new CountedRec, kDbKindInformix);
    // Kind 99 lies outside 0 to 15, so Add deletes the record before returning.
    list.Add(new CountedRec, 99);  // no such kind: released at once
    EXPECT_EQ(g_deleted, 1);
    EXPECT_EQ(list.GetCount(kDbKindSybase), 2);
    EXPECT_EQ(list.GetCount(kDbKindOracle), 0);
    // The name is matched ignoring case, but only within the kind asked for.
    EXPECT_EQ(list.FindByName(kDbKindSybase, "ALPHA"), a);
    EXPECT_EQ(list.FindByName(kDbKindInformix, "alpha"), nullptr);
    EXPECT_EQ(list.GetAt(1, kDbKindSybase)->GetKind(), kDbKindSybase);
    EXPECT_EQ(list.GetAt(2, kDbKindSybase), nullptr);
  }
  // The list's destructor released the three records it still held.
  EXPECT_EQ(g_deleted, 4);
}

}  // namespace
